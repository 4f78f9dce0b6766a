// Whole files in and out, as the tools read and write them: a file read is a regular file within
// the size limit of its kind, and a file written is complete or not there at all.
#include "tools/songwrite/file_bytes.h"

#include "tools/songwrite/source_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vesperine::songwrite {

namespace {

#ifdef _WIN32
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
#else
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
#endif

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind) {
    const size_t limit = kind == FileKind::SongImage ? kMaxSongImageBytes
                       : kind == FileKind::Midi      ? kMaxMidiBytes
                                                     : kMaxSourceBytes;
    const char* what = kind == FileKind::SongImage ? "a song image"
                     : kind == FileKind::Midi      ? "a MIDI file"
                                                   : "a song source";
    const auto notRegular = [&] {
        return SourceError(path + ": not a regular file; " + what + " is read only from a regular file");
    };
    const int fd = openForReading(path);
    if (fd < 0) {
        const int error = errno;
        if (isFolder(path)) throw notRegular();
        throw SourceError(path + ": " + std::strerror(error));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { closeFile(fd); }
    } closer{fd};
    bool regular = false;
    uint64_t size = 0;
    if (!statusOf(fd, regular, size)) throw SourceError(path + ": " + std::strerror(errno));
    if (!regular) throw notRegular();
    const auto tooLarge = [&] {
        return SourceError(path + ": larger than " + std::to_string(limit >> 20) + " MiB, the most " + what +
                           " may hold");
    };
    if (size > limit) throw tooLarge();
    // The file may grow while it is read: never more than the limit.
    std::vector<uint8_t> out(static_cast<size_t>(size));
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (out.size() > limit) throw tooLarge();
            out.resize(std::min(limit + 1, out.size() + 65536));
        }
        const long n = readSome(fd, out.data() + used, out.size() - used);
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
