// The file watcher, with inotify and by polling: saves in place and by renaming are seen, other
// files in the same folder are not.
#include "tools/watch/file_watcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using vesperine::FileWatcher;

namespace {

// Waits (up to about 30 s on a loaded machine) for the watcher to report a change.
bool changeSeen(FileWatcher& w) {
    for (int i = 0; i < 300; ++i)
        if (w.wait(100)) return true;
    return false;
}

}  // namespace

TEST(FileWatcher, SeesSavesOfItsFilesOnly) {
    const std::string dir = ::testing::TempDir() + "file-watcher-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string a = dir + "a.yaml", b = dir + "b.mid", other = dir + "other.txt";
    std::ofstream(a) << "one";
    std::ofstream(b) << "one";
    for (const FileWatcher::Mode mode : {FileWatcher::Mode::Notify, FileWatcher::Mode::Poll}) {
        const char* name = mode == FileWatcher::Mode::Poll ? "polling" : "inotify";
        FileWatcher w(mode);
        w.watch({a, b});
        EXPECT_EQ(w.notified(), mode == FileWatcher::Mode::Notify) << name;
        EXPECT_FALSE(w.wait(50)) << name;

        std::ofstream(other) << "not watched " << name;
        EXPECT_FALSE(w.wait(300)) << name;

        std::ofstream(a) << "written in place by " << name;
        EXPECT_TRUE(changeSeen(w)) << name;
        while (w.wait(100)) {}

        std::ofstream(dir + "b.new") << "renamed onto it by " << name;
        ASSERT_EQ(std::rename((dir + "b.new").c_str(), b.c_str()), 0);
        EXPECT_TRUE(changeSeen(w)) << name;
        while (w.wait(100)) {}

        std::filesystem::remove(a);
        EXPECT_TRUE(changeSeen(w)) << name;
        std::ofstream(a) << "back";
        EXPECT_TRUE(changeSeen(w)) << name;
    }
    std::filesystem::remove_all(dir);
}
