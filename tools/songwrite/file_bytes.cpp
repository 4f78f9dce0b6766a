// Whole files in and out, as the tools read and write them: a file read is a regular file within
// the size limit of its kind, and a file written is complete or not there at all.
#include "tools/songwrite/file_bytes.h"

#include "tools/songwrite/file_bytes_os.h"
#include "tools/songwrite/source_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vesperine::songwrite {

std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind) {
    const size_t limit = kind == FileKind::SongImage ? kMaxSongImageBytes
                       : kind == FileKind::Midi      ? kMaxMidiBytes
                       : kind == FileKind::Program   ? kMaxProgramBytes
                                                     : kMaxSourceBytes;
    const char* what = kind == FileKind::SongImage ? "a song image"
                     : kind == FileKind::Midi      ? "a MIDI file"
                     : kind == FileKind::Program   ? "a program"
                                                   : "a song source";
    const auto notRegular = [&] {
        return SourceError(path + ": not a regular file; " + what + " is read only from a regular file");
    };
    const int fd = os::openForReading(path);
    if (fd < 0) {
        const int error = errno;
        if (os::isFolder(path)) throw notRegular();
        throw SourceError(path + ": " + std::strerror(error));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { os::closeFile(fd); }
    } closer{fd};
    bool regular = false;
    uint64_t size = 0;
    if (!os::statusOf(fd, regular, size)) throw SourceError(path + ": " + std::strerror(errno));
    if (!regular) throw notRegular();
    const auto tooLarge = [&] {
        return SourceError(path + ": larger than " + std::to_string(limit >> 20) + " MiB, the most " + what +
                           " may hold");
    };
    if (size > limit) throw tooLarge();
    // The file may grow while it is read: never more than the limit. Room for the first step
    // past the size it had, so that reading to the end does not move what was read.
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(size + 65536, uint64_t{limit} + 1)));
    out.resize(static_cast<size_t>(size));
    size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (out.size() > limit) throw tooLarge();
            out.resize(std::min(limit + 1, out.size() + 65536));
        }
        const long n = os::readSome(fd, out.data() + used, out.size() - used);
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

bool replaceFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool program) {
    const std::string partial = path + ".partial";
    if (!writeFileBytes(partial, bytes)) return false;
    if ((program && !os::makeRunnable(partial)) || !os::replaceFile(partial, path)) {
        const int why = errno;
        std::remove(partial.c_str());
        errno = why;
        return false;
    }
    return true;
}

}  // namespace vesperine::songwrite
