// songtool play --watch on a device without sound: every save is heard from the same bar and
// beat, a faulty save keeps the last good song, and Ctrl-C ends the process cleanly.
#include "tests/tools/temp_dir_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

using namespace vesperine::testing;

namespace {

// Waits are generous: the machines that run the tests may be loaded. Nothing is timed.
constexpr auto kPatience = std::chrono::seconds(90);

std::string source(int bpm, const char* notes) {
    return "tempo:\n  - {bar: 1, bpm: " + std::to_string(bpm) + ", meter: 4/4}\n"
           "patches:\n  - {name: keys, osc1: {waveform: pulse}}\n"
           "tracks:\n  - {channel: 1, patch: keys, play: \"(" + notes + ")*200\"}\n";
}

class PlayWatch : public TempDirTest {
protected:
    std::string song, err;
    pid_t pid = -1;
    std::string seen_;  // standard error as last read

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        song = dir + "song.yaml";
        err = dir + "stderr.txt";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        TempDirTest::TearDown();
    }

    // As an editor saves: a new file renamed onto the old one.
    void save(const std::string& text) {
        std::ofstream(song + ".new") << text;
        ASSERT_EQ(std::rename((song + ".new").c_str(), song.c_str()), 0);
    }

    void start(const std::vector<std::string>& args) {
        std::vector<std::string> all{VESPERINE_SONGTOOL, "play", "--watch", song, "--device", "null"};
        all.insert(all.end(), args.begin(), args.end());
        pid = fork();
        if (pid == 0) {
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    std::string stderrText() {
        std::ifstream in(err);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Waits until standard error holds `text` `count` times; returns what follows the last one
    // up to the end of its line, or "" after the wait.
    std::string waitFor(const std::string& text, size_t count = 1) {
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < giveUp) {
            seen_ = stderrText();
            size_t found = 0, last = 0;
            for (size_t at = seen_.find(text); at != std::string::npos; at = seen_.find(text, at + 1), ++found)
                last = at + text.size();
            if (found >= count) return seen_.substr(last, seen_.find('\n', last) - last);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no " << count << " x '" << text << "' in:\n" << seen_;
        return "";
    }

    // Ctrl-C; the exit status, or -1 when the process does not end by itself.
    int interrupt() {
        kill(pid, SIGINT);
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
};

// Seconds from the song's start to a bar and beat of 4/4 at a steady tempo.
double secondsAt(double bar, double beat, int bpm) { return ((bar - 1) * 4 + beat - 1) * 60.0 / bpm; }

// "from bar B beat b (m:ss.s)", as the watch reports where it goes on.
struct Position {
    double bar = 0, beat = 0, seconds = -1;
};
Position positionIn(const std::string& text) {
    Position p;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(text.c_str(), " bar %lf beat %lf (%d:%lf)", &p.bar, &p.beat, &minutes, &seconds) == 4)
        p.seconds = minutes * 60 + seconds;
    return p;
}

}  // namespace

TEST_F(PlayWatch, EverySaveIsHeardFromWhereTheSongWas) {
    save(source(120, "c4 e g c5"));
    start({});
    EXPECT_EQ(waitFor("songtool: playing " + song + " from"), " bar 1 beat 1.00 (0:00.0); watching for changes with inotify (Ctrl-C ends)");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // lets it play on a little

    // Half the tempo: the new song goes on from the same bar and beat, which now lie later.
    const std::string changed = "song.yaml changed: playing the new song from";
    save(source(60, "c4 e g d5"));
    const Position first = positionIn(waitFor(changed));
    ASSERT_GE(first.seconds, 0.0);
    EXPECT_GT(secondsAt(first.bar, first.beat, 120), 0.0);  // not from the start
    EXPECT_NEAR(first.seconds, secondsAt(first.bar, first.beat, 60), 0.11);

    // A faulty save: the compiler's message with file and line, and the old song plays on.
    save(source(60, "c4 e g d5") + "  - {channel: 2, play: [\n");
    const std::string error = waitFor("songtool: " + song + ":");
    EXPECT_NE(error.find_first_of("0123456789"), std::string::npos) << error;  // the line
    waitFor("songtool: keeping the last good song");
    EXPECT_EQ(kill(pid, 0), 0);

    save(source(60, "c4 e g e5"));
    const Position second = positionIn(waitFor(changed, 2));
    ASSERT_GE(second.seconds, 0.0);
    EXPECT_GE(second.seconds, first.seconds - 0.011);

    EXPECT_EQ(interrupt(), 130);
    const std::string text = stderrText();
    EXPECT_NE(text.find("songtool: stopped\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

TEST_F(PlayWatch, LoopGoesBackToFromAfterEverySave) {
    save(source(120, "c4 e g c5"));
    start({"--from", "3:1", "--loop"});
    EXPECT_EQ(waitFor("songtool: playing " + song + " from"),
              " bar 3 beat 1.00 (0:04.0); watching for changes with inotify, in a loop (Ctrl-C ends)");
    save(source(60, "c4 e g d5"));
    EXPECT_EQ(waitFor("changed: playing the new song from"), " bar 3 beat 1.00 (0:08.0)");
    EXPECT_EQ(interrupt(), 130);
}

TEST_F(PlayWatch, BadStartsFailInOneLine) {
    save(source(120, "c4 e g c5"));
    const std::string tool = shellQuote(VESPERINE_SONGTOOL);
    const std::string cases[] = {
        "play --watch " + shellQuote(dir + "missing.yaml") + " --device null",
        "play --watch " + shellQuote(song) + " --device speakers",
        "play --watch " + shellQuote(song) + " --from 0:1 --device null",
        "play --watch " + shellQuote(song) + " --from 900:1 --device null",  // after the end
        "play " + shellQuote(song) + " --loop",
    };
    for (const std::string& args : cases) {
        const Result r = run(tool + " " + args + " 2>&1");
        EXPECT_NE(r.status, 0) << args;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
    }
}
