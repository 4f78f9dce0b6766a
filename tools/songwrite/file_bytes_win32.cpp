// The file calls of readFileBytes on Windows.
#include "tools/songwrite/file_bytes_os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vesperine::songwrite::os {

// Windows has no FIFOs to wait on: a plain binary open, not inherited by child processes.
int openForReading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

// Windows refuses to open a folder at all (EACCES), where other systems open it and fstat tells.
bool isFolder(const std::string& path) {
    struct _stat64 info {};
    return ::_stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

bool statusOf(int fd, bool& regular, uint64_t& size) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) return false;
    regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

long readSome(int fd, uint8_t* to, size_t count) {
    return ::_read(fd, to, static_cast<unsigned>(std::min<size_t>(count, INT_MAX)));
}

void closeFile(int fd) { ::_close(fd); }

bool makeRunnable(const std::string&) { return true; }  // a program runs by its name

bool replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = EACCES;
    return false;
}

}  // namespace vesperine::songwrite::os
