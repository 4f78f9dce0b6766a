// The running program's own file, read at offsets: where a player carries its song.
#include "app/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesperine {

// Reads byte ranges of the running executable through one descriptor, which open() must obtain
// before read() and the destructor closes.
OwnFile::~OwnFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool OwnFile::open() {
    fd_ = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size_ = static_cast<uint64_t>(status.st_size);
    return true;
}

bool OwnFile::read(uint64_t offset, void* bytes, size_t count) {
    auto* to = static_cast<char*>(bytes);
    while (count != 0) {
        // A short read continues where it stopped: 60 of 100 bytes leaves 40 at offset + 60.
        const ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(offset));
        // Zero is end of file, so a range running past it fails with its leading bytes already
        // stored.
        if (got <= 0) return false;
        to += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace vesperine
