// The file calls of readFileBytes on POSIX systems.
#include "tools/songwrite/file_bytes_os.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesperine::songwrite::os {

// Non-blocking, so that opening a FIFO does not wait for a writer; the checks come first.
int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool isFolder(const std::string&) { return false; }  // opened, and refused after fstat

bool statusOf(int fd, bool& regular, uint64_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    regular = S_ISREG(info.st_mode);
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

long readSome(int fd, uint8_t* to, size_t count) { return static_cast<long>(::read(fd, to, count)); }

void closeFile(int fd) { ::close(fd); }

bool makeRunnable(const std::string& path) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::chmod(path.c_str(), 0777 & ~mask) == 0;
}

bool replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace vesperine::songwrite::os
