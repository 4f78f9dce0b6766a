// A song attached after a program's own bytes: found whole, or refused as damaged, never guessed.
#include "player/attachment.h"

#include "synth/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

// Builds small ELF and PE programs in memory, appends a song to them intact or damaged, and checks
// what programEnd and readAttachment make of the result. The builders write just enough header
// fields to place the end of each program exactly at the end of its vector. That lets the cases
// pass the vector's size as the attachment's start, and makes whatever follows count as attached
// bytes. MemoryFile stands in for the file on disk, so a case is nothing more than a changed
// vector.
struct MemoryFile final : FileReader {
    std::vector<uint8_t> bytes;
    uint64_t size() const override { return bytes.size(); }
    bool read(uint64_t offset, void* to, size_t count) override {
        // The offset is tested first so that the unsigned subtraction cannot wrap. A read that
        // runs past the end fails whole instead of copying a part: with 100 bytes, offset 90 and
        // count 20 give 10 < 20, so false.
        if (offset > bytes.size() || bytes.size() - offset < count) return false;
        std::memcpy(to, bytes.data() + offset, count);
        return true;
    }
};

void putU64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    writeU32Le(&b[at], static_cast<uint32_t>(v));
    writeU32Le(&b[at + 4], static_cast<uint32_t>(v >> 32));
}
void putU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A 64-bit ELF program of 1000 bytes: a segment over its first 600, then one section of 300,
// and its section table (two entries: the null one and that section) at 936.
std::vector<uint8_t> elfProgram() {
    std::vector<uint8_t> b(1064, 0x90);
    std::memset(b.data(), 0, 64);
    // After the magic, 2 selects the 64-bit class and 1 little-endian, which is the order putU64
    // and putU16 write.
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 2, b[5] = 1;
    putU64(b, 32, 64);   // program headers
    putU64(b, 40, 936);  // section headers
    // Program header entries are 56 bytes and there is one; section header entries are 64 bytes
    // and there are two. The section table therefore ends at 936 + 2 * 64 = 1064, past the
    // segment's end at 600 and the section's at 920, and so decides programEnd.
    putU16(b, 54, 56), putU16(b, 56, 1), putU16(b, 58, 64), putU16(b, 60, 2);
    std::fill(b.begin() + 64, b.begin() + 120, 0);
    putU64(b, 64 + 8, 0), putU64(b, 64 + 32, 600);
    // The 0x90 filler must go before the fields are set, or the null entry and the unset fields
    // would hold garbage offsets and sizes.
    std::fill(b.begin() + 936, b.end(), 0);
    writeU32Le(&b[1000 + 4], 1);  // the second section: 300 bytes at 620
    putU64(b, 1000 + 24, 620), putU64(b, 1000 + 32, 300);
    return b;
}

// A PE program of 1536 bytes: two sections of raw data, the last ending at the file's end.
std::vector<uint8_t> peProgram() {
    std::vector<uint8_t> b(1536, 0xCC);
    std::fill(b.begin(), b.begin() + 512, 0);
    b[0] = 'M', b[1] = 'Z';
    // The DOS header's field at 0x3C points to the PE signature; the offsets below count from
    // there.
    writeU32Le(&b[0x3C], 0x80);
    std::memcpy(&b[0x80], "PE\0\0", 4);
    putU16(b, 0x80 + 6, 2);      // sections
    putU16(b, 0x80 + 20, 240);   // optional header
    putU16(b, 0x80 + 24, 0x20B);
    // The section table follows the signature and file header (24 bytes) and the optional header
    // (240), at 392. Its two 40-byte entries end at 472, inside the zeroed first 512 bytes.
    const size_t table = 0x80 + 24 + 240;
    writeU32Le(&b[table + 16], 512), writeU32Le(&b[table + 20], 512);
    // In each entry, +16 is the raw size and +20 the raw offset: 512 to 1024, then 1024 to 1536.
    writeU32Le(&b[table + 40 + 16], 512), writeU32Le(&b[table + 40 + 20], 1024);
    return b;
}

// The names' lengths matter to the damage cases: 11 and 3 letters plus one byte make the 15 that
// "a byte of the image changed" steps over, after the 32 bytes at the end, to hit the image's last
// byte. Change a name and that offset must follow.
const SongNames kNames{"Night Drive", "Ana"};
const std::vector<uint8_t> kImage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

TEST(Attachment, ProgramsEndWhereTheirHeadersSay) {
    MemoryFile elf, pe, neither;
    elf.bytes = elfProgram();
    pe.bytes = peProgram();
    neither.bytes.assign(500, 7);
    EXPECT_EQ(programEnd(elf), 1064u);
    EXPECT_EQ(programEnd(pe), 1536u);
    EXPECT_EQ(programEnd(neither), 0u);
    // The table's first entry ends at 936 + 64 = 1000, so exactly the second is lost while the
    // header still promises two.
    elf.bytes.resize(1000);  // its section table cut off
    EXPECT_EQ(programEnd(elf), 0u);
}

// Every kind of program, with and without a song, and every way the song can be damaged.
TEST(Attachment, FoundWholeOrRefused) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(std::vector<uint8_t> program)> file;
        AttachmentStatus status;
    };
    auto attached = [](std::vector<uint8_t> p) {
        // The start offset is part of the attachment, so it must be built for this very program,
        // before the insert changes p.size().
        const std::vector<uint8_t> a = attachmentBytes(kImage, kNames, p.size());
        p.insert(p.end(), a.begin(), a.end());
        return p;
    };
    // Flips bits in the byte fromEnd places before the end, where 1 is the last byte. XOR with a
    // nonzero value is sure to change it, whatever it held. The returned lambda copies fromEnd and
    // value because it runs after this call has returned.
    auto changed = [&](size_t fromEnd, uint8_t value) {
        return [=](std::vector<uint8_t> p) {
            p = attached(p);
            p[p.size() - fromEnd] ^= value;
            return p;
        };
    };
    const Case cases[] = {
        {"nothing attached", [](std::vector<uint8_t> p) { return p; }, AttachmentStatus::None},
        {"a song attached", attached, AttachmentStatus::Attached},
        {"cut short by one byte", [&](std::vector<uint8_t> p) { p = attached(p); p.pop_back(); return p; },
         AttachmentStatus::Damaged},
        {"cut inside the song", [&](std::vector<uint8_t> p) { p = attached(p); p.resize(p.size() - 40); return p; },
         AttachmentStatus::Damaged},
        {"bytes that are no song", [](std::vector<uint8_t> p) { p.resize(p.size() + 100, 'x'); return p; },
         AttachmentStatus::Damaged},
        {"a byte of the image changed", changed(32 + 15 + 1, 0x40), AttachmentStatus::Damaged},
        {"the checksum changed", changed(32 - 20, 1), AttachmentStatus::Damaged},
        {"the image's length changed", changed(32 - 12, 1), AttachmentStatus::Damaged},
        {"another format", changed(32 - 8, 2), AttachmentStatus::Damaged},
        {"the start changed", changed(32 - 24, 1), AttachmentStatus::Damaged},
        {"a song and then more", [&](std::vector<uint8_t> p) { p = attached(p); p.push_back(0); return p; },
         AttachmentStatus::Damaged},
        {"a name that is no file name", [](std::vector<uint8_t> p) {
             // Everything but the title is built the regular way, so the refusal must come from
             // the slash and not from a length or checksum.
             const std::vector<uint8_t> a = attachmentBytes(kImage, {"a/b", "Ana"}, p.size());
             p.insert(p.end(), a.begin(), a.end());
             return p;
         }, AttachmentStatus::Damaged},
    };
    for (auto program : {elfProgram(), peProgram()}) {
        for (const Case& c : cases) {
            MemoryFile file;
            file.bytes = c.file(program);
            // Fresh for each case, so that a message left by an earlier case cannot satisfy the
            // check for a problem text.
            Attachment out;
            std::string problem;
            const AttachmentStatus status = readAttachment(file, out, problem);
            EXPECT_EQ(status, c.status) << c.what;
            if (status == AttachmentStatus::Attached) {
                EXPECT_EQ(out.image, kImage);
                EXPECT_EQ(out.names.title, kNames.title);
                EXPECT_EQ(out.names.author, kNames.author);
            }
            if (status == AttachmentStatus::Damaged) {
                EXPECT_FALSE(problem.empty()) << c.what;
            }
        }
    }
}

TEST(Attachment, Crc32IsTheIeeeOne) {
    const std::string check = "123456789";
    // 0xCBF43926 is the published check value of this CRC for the nine ASCII digits.
    EXPECT_EQ(crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
}
