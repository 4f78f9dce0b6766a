// What a window program plays and shows: its attached song with its names, or the built-in song.
#include "app/window_controls.h"
#include "app/window_song.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vesperine;

namespace {

// A file that is no program this code knows: only a trailer tells where a song starts.
struct MemoryFile final : FileReader {
    std::vector<uint8_t> bytes;
    uint64_t size() const override { return bytes.size(); }
    bool read(uint64_t offset, void* to, size_t count) override {
        if (offset > bytes.size() || bytes.size() - offset < count) return false;
        std::memcpy(to, bytes.data() + offset, count);
        return true;
    }
};

const uint8_t kBuiltin[] = {9, 9, 9};

}  // namespace

TEST(WindowSong, AttachedSongOrBuiltInOrOneLine) {
    MemoryFile plain;
    plain.bytes.assign(200, 1);
    WindowSong song;
    std::string problem;
    ASSERT_TRUE(loadWindowSong(&plain, kBuiltin, sizeof kBuiltin, song, problem));
    EXPECT_EQ(song.image, kBuiltin);
    EXPECT_EQ(song.title, "Vesperine - Dorvalin");
    EXPECT_EQ(song.label, kMakersAddress);
    EXPECT_EQ(song.waveFile, "Vesperine - Dorvalin.wav");

    MemoryFile player = plain;
    const std::vector<uint8_t> image = {4, 5, 6, 7};
    const std::vector<uint8_t> tail = attachmentBytes(image, {"Night Drive", "Ana"}, player.bytes.size());
    player.bytes.insert(player.bytes.end(), tail.begin(), tail.end());
    WindowSong attached;
    ASSERT_TRUE(loadWindowSong(&player, kBuiltin, sizeof kBuiltin, attached, problem));
    EXPECT_EQ(std::vector<uint8_t>(attached.image, attached.image + attached.size), image);
    EXPECT_EQ(attached.title, "Night Drive - Ana");
    EXPECT_EQ(attached.label, "Night Drive - Ana");
    EXPECT_EQ(attached.waveFile, "Night Drive - Ana.wav");

    player.bytes[205] ^= 1;  // inside the image: the checksum no longer matches
    WindowSong damaged;
    EXPECT_FALSE(loadWindowSong(&player, kBuiltin, sizeof kBuiltin, damaged, problem));
    EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);

    EXPECT_FALSE(loadWindowSong(nullptr, kBuiltin, sizeof kBuiltin, damaged, problem));
    EXPECT_FALSE(problem.empty());
}
