// A song attached to a window program: the song image and its names after the program's own
// bytes, then a trailer that gives their lengths and checks them. The program reads it from its
// own file; `songtool player` writes it.
#pragma once

#include "player/song_names.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vesperine {

// The bytes every window program carries, by which songtool player knows one.
#define VESPERINE_WINDOW_PROGRAM_MARK "Vesperine window program: a song may follow its end"

// The trailer, the file's last bytes: "VSPRSONG", the format (1), the image's size, the title's
// and the author's, a CRC-32 of the three, and the offset at which the attachment starts (the
// program's end). Little-endian.
inline constexpr size_t kAttachmentTrailerSize = 32;
inline constexpr uint32_t kAttachmentFormat = 1;
inline constexpr uint32_t kMaxAttachedImageSize = 32u << 20;  // as songtool reads song images

// The bytes that follow a program whose own bytes end at `programEnd`.
std::vector<uint8_t> attachmentBytes(std::span<const uint8_t> image, const SongNames& names,
                                     uint64_t programEnd);

// A file read at an offset: false when the file does not hold `count` bytes there.
class FileReader {
public:
    virtual uint64_t size() const = 0;
    virtual bool read(uint64_t offset, void* bytes, size_t count) = 0;

protected:
    ~FileReader() = default;
};

// A file already in memory: what songtool reads whole before it looks at a program's end.
class BytesReader final : public FileReader {
public:
    explicit BytesReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, void* to, size_t count) override {
        if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
        std::memcpy(to, bytes_.data() + offset, count);
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
};

// Where a program's own bytes end, from its headers: a 64-bit little-endian ELF program (its
// segments, sections and section table) or a PE program (its sections, symbols and certificate).
// 0 when the file is neither, or its headers reach past its end.
uint64_t programEnd(FileReader& file);

enum class AttachmentStatus { None, Attached, Damaged };

struct Attachment {
    std::vector<uint8_t> image;
    SongNames names;
};

// The attachment of a program file: None when the file ends where the program does (or, for a
// file that is no program we know, when it has no trailer); Attached, filling `out`; Damaged,
// with `problem` saying what is wrong in a few words, when anything follows the program but an
// attachment that is whole, checks out and carries valid names.
AttachmentStatus readAttachment(FileReader& file, Attachment& out, std::string& problem);

// The IEEE CRC-32 of bytes, continued from `crc` (0 to start).
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace vesperine
