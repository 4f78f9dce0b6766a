// Accept/reject limits of the song image parser and what it records.
#include "player/song_image.h"
#include "synth/little_endian.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Every call parses into a fresh SongImage, so nothing from an earlier parse can make a later one
// pass. The record is handed to `keep` whatever the result, so callers check the returned bool
// before they read it.
bool parses(const std::vector<uint8_t>& image, std::unique_ptr<SongImage>* keep = nullptr) {
    auto out = std::make_unique<SongImage>();
    const bool ok = parseSong(image.data(), image.size(), *out);
    if (keep) *keep = std::move(out);
    return ok;
}

std::vector<uint8_t> withGlobals(size_t size) {
    Song s = baseSong();
    s.globals.assign(size, 7);
    return songwrite::writeSong(s);
}

// The map body of one patch is a 4-byte offset followed by the patch, so a patch padded to size -
// 4 bytes makes the map exactly `size` bytes long.
std::vector<uint8_t> withPatchMapSize(size_t size) {
    Song s = baseSong();
    s.patches[0].resize(size - 4);  // bytes after a patch body are never read
    return songwrite::writeSong(s);
}

// The speech block comes last in an image. The filler goes in behind the zero that ends "hello",
// so the text reads the same at any size large enough to hold it.
std::vector<uint8_t> withSpeechSize(size_t size) {
    Song s = baseSong();
    std::vector<uint8_t> image = songwrite::writeSong(s);
    image.resize(image.size() - 4);  // drop the empty speech block's size
    std::vector<uint8_t> body = songwrite::speechBody({"hello"});
    body.resize(size, 'a');
    songwrite::putU32(image, static_cast<uint32_t>(size));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

}  // namespace

// The limits are inclusive: 16384 and 1048576 bytes pass, one byte more fails. Speech has no
// rejecting row here because a block of 8192 bytes is still accepted, only not read.
TEST(SongImage, SizeLimits) {
    struct Case { const char* what; std::vector<uint8_t> image; bool accepted; };
    const Case cases[] = {
        {"globals 16384", withGlobals(16384), true},
        {"globals 16385", withGlobals(16385), false},
        {"patch map 1048576", withPatchMapSize(1048576), true},
        {"patch map 1048577", withPatchMapSize(1048577), false},
        {"speech 8191", withSpeechSize(8191), true},
    };
    for (const Case& c : cases) EXPECT_EQ(parses(c.image), c.accepted) << c.what;
}

TEST(SongImage, SpeechBlockSizes) {
    std::unique_ptr<SongImage> img;
    ASSERT_TRUE(parses(withSpeechSize(8191), &img));
    EXPECT_STREQ(img->speechTexts[0], "hello");
    EXPECT_EQ(img->speechTexts[1], nullptr);

    // 8192 bytes or more, and 0 bytes: every text is a single space; nothing after is read.
    std::vector<uint8_t> big = songwrite::writeSong(baseSong());
    // Only the size field is replaced and no 8192 bytes follow it, so acceptance shows that the
    // parser does not look for the block's contents.
    big.resize(big.size() - 4);
    songwrite::putU32(big, 8192);
    for (const auto& image : {big, songwrite::writeSong(baseSong())}) {
        ASSERT_TRUE(parses(image, &img));
        for (const char* t : img->speechTexts) EXPECT_STREQ(t, " ");
    }
}

// The song has timing records, notes, a program change, a controller, a pitch bend and speech, so
// the cuts fall inside each of these lists as well as between them. The whole image must parse
// first, or the rejections would prove nothing.
TEST(SongImage, EveryTruncationIsRejected) {
    Song s = baseSong();
    s.timing = {{0, 400000}, {96, 500000}};
    addNote(s, 0, 0, 60, 100, 48);
    s.channels[0].programs.push_back({0, 0});
    s.channels[0].controllers[6].push_back({10, 100});
    s.channels[3].pitchBends.push_back({5, 0, 64});
    addNote(s, 3, 5, 40, 50, 10);
    s.speech = {"!hEH_lOW", "wER_ld"};
    const std::vector<uint8_t> image = songwrite::writeSong(s);
    ASSERT_TRUE(parses(image));
    for (size_t n = 0; n < image.size(); ++n) {
        // A copy of exactly n bytes, so the sanitizers see any read past the end.
        std::vector<uint8_t> part(image.begin(), image.begin() + n);
        part.shrink_to_fit();
        EXPECT_FALSE(parses(part)) << "accepted a truncation to " << n << " bytes";
    }
}

TEST(SongImage, DamagedImagesAreRejected) {
    Song s = baseSong();
    addNote(s, 0, 0, 60, 100, 48);
    const std::vector<uint8_t> good = songwrite::writeSong(s);
    // Where the patch map's size field lies.
    const size_t patchMapAt = 12 + (4 + 10 + 4 + 4 + 7 * 4) + 15 * 4 + 4 + kGlobalParamCount;
    // Checks the sum above before anything is damaged: the byte there must be the low byte of the
    // map's size, one 4-byte offset plus a bare patch header. The sum counts 10 bytes for channel
    // 0's two note events and 4 for each of the 15 empty channels, so a change of layout fails
    // here instead of damaging some other field.
    ASSERT_EQ(good[patchMapAt], 4 + kPatchHeaderSize);

    struct Case { const char* what; size_t offset; uint32_t value; };
    // Each row overwrites one little-endian 32-bit field: offset 0 is the ticks per quarter, 8 the
    // timing count, 12 channel 0's note count. 2^28 is a wrapping case: with the factor of 10000
    // that turns 96 into 960000, it gives 625 x 2^32, whose low 32 bits are 0. A patch offset of 8
    // instead of 4 leaves the header 4 bytes short.
    const Case cases[] = {
        {"ticks per quarter 0", 0, 0},
        {"ticks per quarter 2^28", 0, 1u << 28},
        {"timing count past the end", 8, 1000},
        {"note count past the end", 12, 0x40000000},
        {"patch offset past the map", patchMapAt + 4, 200},
        {"patch body past the map", patchMapAt + 4, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        writeU32Le(&image[c.offset], c.value);
        EXPECT_FALSE(parses(image)) << c.what;
    }

    std::vector<uint8_t> manyMods = good;
    // The two fours skip the map's size field and its single offset. The map ends right after the
    // header, so even one entry runs past it.
    manyMods[patchMapAt + 4 + 4 + kPatchModCount] = 1;  // one entry, but no bytes for it
    EXPECT_FALSE(parses(manyMods));
}

namespace {

// An image whose speech block is exactly `body`.
std::vector<uint8_t> imageWithSpeech(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> image = songwrite::writeSong(baseSong());
    image.resize(image.size() - 4);
    songwrite::putU32(image, static_cast<uint32_t>(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// An image whose patch map body is exactly `body`.
std::vector<uint8_t> imageWithPatchMap(const std::vector<uint8_t>& body) {
    const Song s = baseSong();
    std::vector<uint8_t> image = songwrite::writeSong(s);
    const size_t mapSize = songwrite::patchMapBody(s.patches).size();
    image.resize(image.size() - 4 - mapSize - 4);  // speech size, map, map size
    songwrite::putU32(image, static_cast<uint32_t>(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    // The empty speech block was cut off together with the map and has to be put back, or the
    // image would be rejected as truncated whatever the map holds.
    songwrite::putU32(image, 0);
    return image;
}

// Writes the values as little-endian words, then pads with zeros or cuts to `size`: 0x636261
// becomes "abc" with its zero, and four words cut to 15 bytes lose the last byte.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values, size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t v : values) songwrite::putU32(out, v);
    out.resize(size, 0);
    return out;
}

}  // namespace

TEST(SongImage, SpeechTextsAreBoundedAtTheEdge) {
    // Rows at each limit: a block of 12 bytes holds bytes 0..11; N texts need 4 + 4N bytes.
    struct Case { const char* what; std::vector<uint8_t> body; bool accepted; const char* text0; };
    // Offsets count from the block's start and may point into the offset table itself. In the row
    // with 2 texts, offset 8 lands on the second offset, whose bytes 0x0b, 0 read as a
    // one-character text. With 3 texts in 16 bytes, offset 13 hits a zero byte of the last offset,
    // hence the empty text.
    const Case cases[] = {
        {"offset 8 of 12", words({1, 8, 0x636261}, 12), true, "abc"},
        {"offset 11 of 12: empty", words({1, 11, 0x636261}, 12), true, ""},
        {"offset 12 of 12", words({1, 12, 0x636261}, 12), false, nullptr},
        {"offset 200 of 12", words({1, 200, 0x636261}, 12), false, nullptr},
        {"2 texts in 12 bytes", words({2, 8, 11}, 12), true, "\x0b"},
        {"3 texts in 15 bytes", words({3, 12, 12, 12}, 15), false, nullptr},
        {"3 texts in 16 bytes", words({3, 13, 13, 13}, 16), true, ""},
        {"4 bytes, no texts", words({0}, 4), true, nullptr},
        {"3 bytes", words({}, 3), false, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SongImage> img;
        ASSERT_EQ(parses(imageWithSpeech(c.body), &img), c.accepted) << c.what;
        if (!c.accepted) continue;
        if (c.text0) {
            EXPECT_STREQ(img->speechTexts[0], c.text0) << c.what;
        } else {
            EXPECT_EQ(img->speechTexts[0], nullptr) << c.what;
        }
    }

    // A text without its zero ends at the block's end.
    std::vector<uint8_t> body = songwrite::speechBody({"abc"});
    body.pop_back();
    std::unique_ptr<SongImage> img;
    ASSERT_TRUE(parses(imageWithSpeech(body), &img));
    EXPECT_STREQ(img->speechTexts[0], "abc");

    // There are 256 slots: texts beyond them are dropped without rejecting the image, and the
    // count stops at 256. Index 255 is the last one kept.
    std::vector<std::string> texts(300, "x");
    texts[255] = "last";
    ASSERT_TRUE(parses(imageWithSpeech(songwrite::speechBody(texts)), &img));
    EXPECT_STREQ(img->speechTexts[255], "last");
    EXPECT_EQ(img->speechTextCount, 256u);
}

TEST(SongImage, PatchesAreBoundedAtTheEdge) {
    // A patch needs its header and the bytes of its modulation entries inside the map.
    constexpr uint32_t header = kPatchHeaderSize, entry = kModEntrySize;
    // Builds a map body from its offset table, zero fill up to `size`, and then single bytes set
    // by position, which must lie below `size`.
    auto map = [](std::vector<uint32_t> offsets, size_t size, std::vector<std::pair<size_t, uint8_t>> bytes = {}) {
        std::vector<uint8_t> body;
        for (uint32_t o : offsets) songwrite::putU32(body, o);
        body.resize(size, 0);
        for (auto [at, v] : bytes) body[at] = v;
        return body;
    };
    struct Case { const char* what; std::vector<uint8_t> body; bool accepted; uint32_t count; };
    // The map stores no patch count; the first offset gives it, as the table ends where the first
    // patch begins: 4 means one patch, 8 means two. An offset of 12 claims three entries, which do
    // not fit in 8 bytes. A map too short for one offset is valid and empty.
    const Case cases[] = {
        {"3 bytes: no patches", map({}, 3), true, 0},
        {"header fits exactly", map({4}, 4 + header), true, 1},
        {"header one byte short", map({4}, 4 + header - 1), false, 0},
        {"second patch ends at the end", map({8, 8 + header}, 8 + 2 * header), true, 2},
        {"second patch one byte over", map({8, 8 + header + 1}, 8 + 2 * header), false, 0},
        {"offset table past the map", map({12}, 8), false, 0},
        {"4 bytes: a table without its patch", map({4}, 4), false, 0},
        {"two entries fit exactly", map({4}, 4 + header + 2 * entry, {{4 + kPatchModCount, 2}}), true, 1},
        {"two entries one byte short", map({4}, 4 + header + 2 * entry - 1, {{4 + kPatchModCount, 2}}), false, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SongImage> img;
        ASSERT_EQ(parses(imageWithPatchMap(c.body), &img), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(img->patchMap.count, c.count) << c.what;
        }
    }
}

TEST(SongImage, RecordsWhatThePlayerNeeds) {
    Song s = baseSong();
    s.globals = {1, 2, 3};  // shorter than the global parameters: the rest reads as 0
    s.patches.push_back(silentPatch(3, {{0, 127, kEnvelope1Params[kEnvAmount]}}));
    addNote(s, 2, 0, 60, 100, 48);  // channels 0 and 1 are 4 bytes each
    std::unique_ptr<SongImage> img;
    const std::vector<uint8_t> image = songwrite::writeSong(s);  // the record points into it
    ASSERT_TRUE(parses(image, &img));
    EXPECT_EQ(img->scaledTicksPerQuarter, 960000u);
    EXPECT_EQ(img->globals[2], 3);
    for (int i = 3; i < kGlobalParamCount; ++i) EXPECT_EQ(img->globals[i], 0) << i;
    EXPECT_EQ(img->patchMap.count, 2u);
    ASSERT_NE(img->patchMap.patch(1), nullptr);
    EXPECT_EQ(img->patchMap.patch(1)[kPatchPolyphony], 3);
    // An index equal to the count gives null, not a pointer past the last patch.
    EXPECT_EQ(img->patchMap.patch(2), nullptr);
    EXPECT_EQ(img->channels[0].noteCount, 0u);
    // One note with a length is stored as two events, its start and its release.
    EXPECT_EQ(img->channels[2].noteCount, 2u);
    // The 3 picks the byte within an event and the 0 the event: the list has only two events, and
    // the key follows three other bytes.
    EXPECT_EQ(img->channels[2].lists[kListNotes].byte(3, 0), 60);
}
