// Whole files in and out, as the tools read and write them: a file read is a regular file within
// the size limit of its kind, and a file written is complete or not there at all.
#include "tools/songwrite/file_bytes.h"

#include "tools/songwrite/source_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Not every system has these flags (Windows has none of the first two and needs the third).
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace vesperine::songwrite {

std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind) {
    const size_t limit = kind == FileKind::SongImage ? kMaxSongImageBytes
                       : kind == FileKind::Midi      ? kMaxMidiBytes
                                                     : kMaxSourceBytes;
    const char* what = kind == FileKind::SongImage ? "a song image"
                     : kind == FileKind::Midi      ? "a MIDI file"
                                                   : "a song source";
    // Non-blocking, so that opening a FIFO does not wait for a writer; the checks come first.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_BINARY);
    if (fd < 0) throw SourceError(path + ": " + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw SourceError(path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw SourceError(path + ": not a regular file; " + what + " is read only from a regular file");
    const auto tooLarge = [&] {
        return SourceError(path + ": larger than " + std::to_string(limit >> 20) + " MiB, the most " + what +
                           " may hold");
    };
    if (static_cast<uint64_t>(info.st_size) > limit) throw tooLarge();
    // The file may grow while it is read: never more than the limit.
    std::vector<uint8_t> out(static_cast<size_t>(info.st_size));
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (out.size() > limit) throw tooLarge();
            out.resize(std::min(limit + 1, out.size() + 65536));
        }
        const auto n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SourceError(path + ": " + std::strerror(errno));
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > limit) throw tooLarge();
    out.resize(used);
    return out;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) {
        const int why = errno;
        std::remove(path.c_str());
        errno = why;
        return false;
    }
    return true;
}

}  // namespace vesperine::songwrite
