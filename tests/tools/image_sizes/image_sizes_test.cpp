// songtool info --sizes: the sections add up to the file, as text and as JSON.
#include "tests/test_songs.h"
#include "tests/tools/shell.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// The bytes of every section in `info --sizes --json`: each "name" is followed by its "bytes".
uint64_t jsonSum(const std::string& json) {
    uint64_t sum = 0;
    const std::string key = "{\"name\": \"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const size_t bytes = json.find("\"bytes\": ", at);
        sum += std::stoull(json.substr(bytes + 9));
    }
    return sum;
}

// The same from the table of `info --sizes`: a section's line starts with its name.
uint64_t textSum(const std::string& text) {
    uint64_t sum = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, number;
        words >> name;
        if (name == "channel") words >> name;
        else if (name != "header" && name != "timing" && name != "globals" && name != "patches" &&
                 name != "speech" && name != "trailing")
            continue;
        words >> number;
        sum += std::stoull(number);
    }
    return sum;
}

}  // namespace

TEST(ImageSizes, SectionsAddUpToTheFileSize) {
    const std::string dir = ::testing::TempDir() + "image-sizes-" + std::to_string(getpid()) + "/";
    const std::string tool = shellQuote(VESPERINE_SONGTOOL);
    ASSERT_EQ(run("mkdir -p " + shellQuote(dir)).status, 0);
    ASSERT_EQ(run(tool + " builtin " + shellQuote(dir + "builtin.song")).status, 0);
    Song small = baseSong();
    addNote(small, 3, 0, 60, 90, 96);
    small.channels[3].controllers[6].push_back({0, 100});
    small.channels[3].pitchBends.push_back({48, 0, 80});
    small.timing = {{0, 400000}, {96, 500000}};
    small.speech = {"hEH", "lOW"};
    auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
        return bytes.size();
    };
    std::vector<uint8_t> image = songwrite::writeSong(small);
    const size_t smallSize = write("small.song", image);
    image.insert(image.end(), {1, 2, 3});  // bytes after the speech block are read by nobody
    const size_t trailingSize = write("trailing.song", image);
    // A speech block declared larger than allowed is read as no speech block at all.
    Song mute = baseSong();
    addNote(mute, 0, 0, 60, 90, 96);
    image = songwrite::writeSong(mute);
    ASSERT_EQ(image.back(), 0);  // the size field of an empty speech block ends the image
    image[image.size() - 3] = 0x20;  // 8192
    const size_t unreadSize = write("unread-speech.song", image);

    // `channel`: a channel's split that the JSON shows (a count of 4 bytes before each list).
    struct Case { std::string name; uint64_t size; std::string channel; };
    const Case cases[] = {
        {"builtin.song", 0, ""},
        {"small.song", smallSize,
         R"({"name": "channel 4", "bytes": 59, "notes": 14, "programs": 4, "bends": 9, "controllers": 32})"},
        {"trailing.song", trailingSize, ""},
        {"unread-speech.song", unreadSize, ""},
    };
    for (const Case& c : cases) {
        const std::string file = dir + c.name;
        const uint64_t size = c.size ? c.size : std::stoull(run("stat -c %s " + shellQuote(file)).out);
        const Result json = run(tool + " info " + shellQuote(file) + " --sizes --json");
        ASSERT_EQ(json.status, 0) << c.name;
        EXPECT_EQ(jsonSum(json.out), size) << c.name << ": " << json.out;
        EXPECT_NE(json.out.find("\"bytes\": " + std::to_string(size) + ", \"sections\""), std::string::npos);
        EXPECT_NE(json.out.find(c.channel), std::string::npos) << c.name << ": " << json.out;
        const Result text = run(tool + " info --sizes " + shellQuote(file));
        ASSERT_EQ(text.status, 0) << c.name;
        EXPECT_EQ(textSum(text.out), size) << c.name << ": " << text.out;
        EXPECT_NE(text.out.find("\ntotal "), std::string::npos);
    }
    // The real song packs to a fraction of its size (where this build has xz).
    const std::string builtin = run(tool + " info --sizes --json " + shellQuote(dir + "builtin.song")).out;
    const std::string xz = "\"method\": \"xz -9e\", \"bytes\": ";
    const size_t packed = builtin.find(xz);
    if (packed != std::string::npos) {
        EXPECT_LT(std::stoull(builtin.substr(packed + xz.size())),
                  std::stoull(run("stat -c %s " + shellQuote(dir + "builtin.song")).out) / 4);
    }
    const std::string trailing = run(tool + " info " + shellQuote(dir + "trailing.song") + " --sizes").out;
    const size_t trailingLine = trailing.find("\ntrailing ");
    ASSERT_NE(trailingLine, std::string::npos) << trailing;
    EXPECT_EQ(textSum(trailing.substr(trailingLine)), 3u) << trailing;
    EXPECT_NE(run(tool + " info " + shellQuote(dir + "small.song") + " --json 2>&1").status, 0);  // --json needs --sizes
    run("rm -rf " + shellQuote(dir));
}
