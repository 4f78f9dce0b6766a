// Every input the fuzzers (or targeted inputs) found a fault with, through the fuzzers' entries.
#include "tests/fuzz/fuzz_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Entry = void (*)(const uint8_t*, size_t);

// Runs each file of tests/fuzz/regressions/KIND through the entry; none may throw.
void runAll(const std::string& kind, Entry entry) {
    const fs::path folder = fs::path(VESPERINE_SOURCE_DIR) / "tests/fuzz/regressions" / kind;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    for (const auto& file : fs::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            entry(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            ADD_FAILURE() << file.path() << ": " << e.what();
        }
    }
}

}  // namespace

TEST(FuzzRegressions, SongImages) { runAll("image", vesperine::fuzz::songImage); }
TEST(FuzzRegressions, MidiFiles) { runAll("midi", vesperine::fuzz::midiFile); }
TEST(FuzzRegressions, SongSources) { runAll("source", vesperine::fuzz::songSource); }
