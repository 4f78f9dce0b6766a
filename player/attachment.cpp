// A song attached to a window program: the song image and its names after the program's own
// bytes, then a trailer that gives their lengths and checks them.
#include "player/attachment.h"

#include "synth/little_endian.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vesperine {

namespace {

// Eight characters with no terminating zero, so sizeof kMagic is exactly 8 and the format number
// follows it at trailer offset 8.
constexpr char kMagic[8] = {'V', 'S', 'P', 'R', 'S', 'O', 'N', 'G'};

uint64_t readU64Le(const uint8_t* p) {
    return static_cast<uint64_t>(readU32Le(p)) | static_cast<uint64_t>(readU32Le(p + 4)) << 32;
}

void writeU64Le(uint8_t* p, uint64_t v) {
    writeU32Le(p, static_cast<uint32_t>(v));
    writeU32Le(p + 4, static_cast<uint32_t>(v >> 32));
}

// Reads into a small buffer; the end of the bytes read, or 0 when the file lacks them.
struct Headers {
    FileReader& file;
    // Only grows, so headers and spans may be visited in any order: covers(0, 400) and then
    // at<64>(1000) leave 1064.
    uint64_t end = 0;
    // Once false it stays false: at() then reads nothing more and the walkers below return 0.
    bool ok = true;

    template <size_t N>
    std::array<uint8_t, N> at(uint64_t offset) {
        // Zeros are what a failed read returns, so callers can pick fields out of the result first
        // and test ok later.
        std::array<uint8_t, N> bytes{};
        if (ok && offset <= file.size() && file.size() - offset >= N && file.read(offset, bytes.data(), N))
            end = std::max(end, offset + N);
        else
            ok = false;
        return bytes;
    }
    // A span of the file that must lie within it.
    void covers(uint64_t offset, uint64_t size) {
        // The offset is compared first so that the subtraction cannot wrap below zero; adding
        // offset and size instead could overflow on values taken from a file.
        if (offset > file.size() || file.size() - offset < size) ok = false;
        else end = std::max(end, offset + size);
    }
};

// The end is the furthest byte reached by either table's entries or by what they point to, since
// ELF fixes no order for these in the file.
uint64_t elfEnd(Headers& h, const std::array<uint8_t, 64>& header) {
    if (header[4] != 2 || header[5] != 1) return 0;  // 64-bit, little-endian only
    const uint64_t phoff = readU64Le(&header[32]), shoff = readU64Le(&header[40]);
    const uint32_t phentsize = readU16Le(&header[54]), phnum = readU16Le(&header[56]);
    const uint32_t shentsize = readU16Le(&header[58]), shnum = readU16Le(&header[60]);
    // An entry size smaller than the bytes read per entry is refused, but a table with no entries
    // may give any size. Larger entries work, as the loops step by the stated size.
    if ((phnum && phentsize < 56) || (shnum && shentsize < 64)) return 0;
    for (uint32_t i = 0; i < phnum && h.ok; ++i) {
        const auto segment = h.at<56>(phoff + static_cast<uint64_t>(i) * phentsize);
        // The segment's offset and size in the file; its size in memory may be larger, because
        // zero-filled data has no bytes there.
        h.covers(readU64Le(&segment[8]), readU64Le(&segment[32]));
    }
    for (uint32_t i = 0; i < shnum && h.ok; ++i) {
        const auto section = h.at<64>(shoff + static_cast<uint64_t>(i) * shentsize);
        constexpr uint32_t kNoBits = 8;  // takes no room in the file
        if (readU32Le(&section[4]) != kNoBits) h.covers(readU64Le(&section[24]), readU64Le(&section[32]));
    }
    return h.ok ? h.end : 0;
}

uint64_t peEnd(Headers& h, const std::array<uint8_t, 64>& header) {
    const uint32_t pe = readU32Le(&header[0x3C]);
    // These 24 bytes are the 4-byte signature and the 20-byte COFF header together, so each COFF
    // field is read 4 past its own offset: the section count, at 2, is at 6 here.
    const auto coff = h.at<24>(pe);
    if (!h.ok || std::memcmp(coff.data(), "PE\0\0", 4) != 0) return 0;
    const uint32_t sections = readU16Le(&coff[6]);
    const uint32_t symbols = readU32Le(&coff[12]), symbolCount = readU32Le(&coff[16]);
    const uint32_t optionalSize = readU16Le(&coff[20]);
    // The optional header's data directories: the certificate (entry 4) lies after the sections,
    // addressed by its file offset.
    const uint64_t optional = static_cast<uint64_t>(pe) + 24;
    const auto magic = h.at<2>(optional);
    // 0x20B marks PE32+, whose wider fields push the directories from 96 to 112. If the magic
    // could not be read, 96 is picked but ok is already false, so the result is 0.
    const uint32_t directories = readU16Le(magic.data()) == 0x20B ? 112 : 96;
    // The optional header must reach through entry 4, which takes 112 + 40 = 152 bytes in PE32+; a
    // shorter one has no certificate entry to read.
    if (optionalSize >= directories + 5 * 8) {
        const auto certificate = h.at<8>(optional + directories + 4 * 8);
        const uint32_t offset = readU32Le(&certificate[0]), size = readU32Le(&certificate[4]);
        if (offset != 0) h.covers(offset, size);
    }
    for (uint32_t i = 0; i < sections && h.ok; ++i) {
        // The section table starts right behind the optional header: with pe = 128 and
        // optionalSize = 240, the first entry is at 128 + 24 + 240 = 392.
        const auto section = h.at<40>(optional + optionalSize + static_cast<uint64_t>(i) * 40);
        h.covers(readU32Le(&section[20]), readU32Le(&section[16]));
    }
    if (symbols != 0 && h.ok) {  // the symbol table, and the string table after it
        // A symbol record takes 18 bytes, so 10 symbols at 5000 put the string table at 5180. Its
        // first four bytes give its size, themselves included, which is why the span below starts
        // at the same offset.
        const uint64_t strings = symbols + static_cast<uint64_t>(symbolCount) * 18;
        const auto size = h.at<4>(strings);
        h.covers(strings, readU32Le(size.data()));
    }
    return h.ok ? h.end : 0;
}

}  // namespace

// The inversions on entry and exit cancel between calls, so crc32(b, crc32(a)) equals the CRC of a
// followed by b.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    static constexpr auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // One step per bit, lowest bit first, so each entry holds the effect of eight steps
            // and the loop below can take a whole byte at a time.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    crc = ~crc;
    for (const uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Sizes are not checked here: the image's must fit 32 bits and each name's 16, and readAttachment
// accepts only those within its own limits.
std::vector<uint8_t> attachmentBytes(std::span<const uint8_t> image, const SongNames& names,
                                     uint64_t programEnd) {
    std::vector<uint8_t> out(image.begin(), image.end());
    out.insert(out.end(), names.title.begin(), names.title.end());
    out.insert(out.end(), names.author.begin(), names.author.end());
    uint8_t trailer[kAttachmentTrailerSize] = {};
    std::memcpy(trailer, kMagic, sizeof kMagic);
    writeU32Le(trailer + 8, kAttachmentFormat);
    writeU32Le(trailer + 12, static_cast<uint32_t>(image.size()));
    // Low byte first: a title of 300 bytes (0x012C) is stored as 2C 01.
    trailer[16] = static_cast<uint8_t>(names.title.size());
    trailer[17] = static_cast<uint8_t>(names.title.size() >> 8);
    trailer[18] = static_cast<uint8_t>(names.author.size());
    trailer[19] = static_cast<uint8_t>(names.author.size() >> 8);
    // Taken while out holds just the image and the names; the trailer is appended afterwards and
    // is not part of the checksum.
    writeU32Le(trailer + 20, crc32(out));
    writeU64Le(trailer + 24, programEnd);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    return out;
}

uint64_t programEnd(FileReader& file) {
    Headers h{file};
    // The ELF64 header and the DOS header are both 64 bytes, so one read serves either kind; a
    // shorter file counts as no program.
    const auto header = h.at<64>(0);
    if (!h.ok) return 0;
    if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') return elfEnd(h, header);
    if (header[0] == 'M' && header[1] == 'Z') return peEnd(h, header);
    return 0;
}

// Leaves out alone until the checksum matches. If the names then prove invalid, out already holds
// them but not the image, so use it only on Attached.
AttachmentStatus readAttachment(FileReader& file, Attachment& out, std::string& problem) {
    const uint64_t size = file.size(), end = programEnd(file);
    uint8_t trailer[kAttachmentTrailerSize] = {};
    const bool hasTrailer = size >= kAttachmentTrailerSize &&
                            file.read(size - kAttachmentTrailerSize, trailer, sizeof trailer) &&
                            std::memcmp(trailer, kMagic, sizeof kMagic) == 0;
    // Tested before the trailer counts for anything: a program whose own last bytes happen to look
    // like a trailer still has no attachment.
    if (end != 0 && size == end) return AttachmentStatus::None;
    if (end == 0 && !hasTrailer) return AttachmentStatus::None;
    auto damaged = [&](const char* what) {
        problem = what;
        return AttachmentStatus::Damaged;
    };
    if (!hasTrailer) return damaged("what follows the program is cut short or is no song");
    if (readU32Le(trailer + 8) != kAttachmentFormat) return damaged("its song is in a format this program does not read");
    const uint32_t imageSize = readU32Le(trailer + 12);
    const uint32_t titleSize = readU16Le(trailer + 16), authorSize = readU16Le(trailer + 18);
    const uint64_t start = readU64Le(trailer + 24);
    // Summed in 64 bits, so that a huge image size cannot wrap into a plausible total.
    const uint64_t body = static_cast<uint64_t>(imageSize) + titleSize + authorSize;
    // The three lengths and the trailer must fill the file exactly from start. For a program of
    // 5000 bytes, an image of 1000 and names of 5 and 4, body is 1009 and the file 6041 bytes:
    // 6041 - 5000 = 1009 + 32. The limits also bound the allocation below. With an unknown program
    // (end is 0), the trailer's start is taken without comparison.
    if (imageSize > kMaxAttachedImageSize || titleSize > kMaxSongNameLength ||
        authorSize > kMaxSongNameLength || start > size || size - start != body + kAttachmentTrailerSize ||
        (end != 0 && start != end))
        return damaged("its song's lengths do not fit the file");
    std::vector<uint8_t> bytes(static_cast<size_t>(body));
    if (!file.read(start, bytes.data(), bytes.size())) return damaged("its song cannot be read");
    if (crc32(bytes) != readU32Le(trailer + 20)) return damaged("its song does not match its checksum");
    out.names.title.assign(bytes.begin() + imageSize, bytes.begin() + imageSize + titleSize);
    out.names.author.assign(bytes.begin() + imageSize + titleSize, bytes.end());
    if (!songNameProblem(out.names.title).empty() || !songNameProblem(out.names.author).empty())
        return damaged("its song's names are not valid");
    // Cuts the names off, so that the buffer can be moved out as the image without a copy.
    bytes.resize(imageSize);
    out.image = std::move(bytes);
    return AttachmentStatus::Attached;
}

}  // namespace vesperine
