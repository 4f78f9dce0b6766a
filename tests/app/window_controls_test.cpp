// The window's controls apart from any platform: Play/Stop, Render Wave with its progress, the
// end-of-song watch, and where the window goes.
#include "app/window_controls.h"
#include "audio/audio_stream.h"
#include "audio/simulated_device.h"
#include "player/song_player.h"
#include "tests/test_songs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vesperine;
using namespace vesperine::testing;

namespace {

// Records what the window would show, in order.
struct RecordingView : WindowControls::View {
    std::vector<std::string> shown;
    std::vector<int> progress;
    void showPlayText(const char* text) override { shown.push_back(std::string("play:") + text); }
    void showRenderText(const char* text) override { shown.push_back(std::string("render:") + text); }
    void showProgress(int percent) override { progress.push_back(percent); }
};

// A stream on a silent device whose cursor only the test moves, playing a one-second song.
struct Shell {
    std::vector<uint8_t> image;
    SimulatedDevice device{SimulatedDevice::Pace::Manual};
    std::unique_ptr<AudioStream> stream = std::make_unique<AudioStream>();
    RecordingView view;
    std::string wave = ::testing::TempDir() + "controls-" + std::to_string(::getpid()) + ".wav";
    std::unique_ptr<WindowControls> controls;

    Shell() {
        Song s = baseSong();
        s.globals = neutralGlobals();
        s.patches = {songwrite::patchBody(steadyParams(), 8, {})};
        addNote(s, 0, 0, 69, 100, 192);
        s.endTime = 192;  // one second at 96 ticks per quarter, 120 per minute
        image = songwrite::writeSong(s);
        EXPECT_TRUE(stream->open(image.data(), image.size(), 0, device));
        controls = std::make_unique<WindowControls>(*stream, view, wave.c_str());
    }
    ~Shell() {
        stream->close();
        std::remove(wave.c_str());
    }
};

}  // namespace

TEST(WindowControls, PlayTurnsIntoStopAndBack) {
    Shell shell;
    shell.controls->clickPlay();
    EXPECT_TRUE(shell.controls->playing());
    EXPECT_TRUE(shell.stream->isPlaying());
    EXPECT_FALSE(shell.controls->songEnded());
    shell.controls->clickPlay();
    EXPECT_FALSE(shell.controls->playing());
    EXPECT_FALSE(shell.stream->isPlaying());
    EXPECT_EQ(shell.view.shown, (std::vector<std::string>{"play:Stop", "play:Play"}));
}

TEST(WindowControls, RenderWhilePlayingDoesNothing) {
    Shell shell;
    shell.controls->clickPlay();
    shell.controls->clickRender();
    EXPECT_TRUE(shell.stream->isPlaying());
    EXPECT_FALSE(std::ifstream(shell.wave).good());
    EXPECT_EQ(shell.view.shown, (std::vector<std::string>{"play:Stop"}));
}

// The button reads "Wait..." for the render alone; the bar climbs to 100; the file is the song.
TEST(WindowControls, RenderWritesTheSongWithItsProgress) {
    Shell shell;
    shell.controls->clickRender();
    EXPECT_EQ(shell.view.shown, (std::vector<std::string>{"render:Wait...", "render:Render Wave"}));
    ASSERT_FALSE(shell.view.progress.empty());
    for (size_t i = 1; i < shell.view.progress.size(); ++i)
        EXPECT_LE(shell.view.progress[i - 1], shell.view.progress[i]);
    EXPECT_EQ(shell.view.progress.back(), 100);
    std::ifstream file(shell.wave, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(file.tellg()), 44 + 44100 * 4);
    EXPECT_FALSE(shell.stream->isPlaying());
}

// The song ends under a "Stop" button: the window is told to click Play, which reads "Play"
// again. A render after playback leaves the button alone.
TEST(WindowControls, TheEndOfTheSongIsSeen) {
    Shell shell;
    shell.controls->clickPlay();
    // The device never moves, so the worker renders nothing: the test plays the song through.
    float buffer[2 * 4410];
    shell.stream->lock();
    for (int i = 0; i < 11 && shell.stream->isPlaying(); ++i)
        shell.stream->player()->render(buffer, 4410, false);
    shell.stream->unlock();
    EXPECT_TRUE(shell.controls->songEnded());
    shell.controls->clickPlay();
    EXPECT_FALSE(shell.controls->songEnded());
    EXPECT_EQ(shell.view.shown.back(), "play:Play");
    shell.controls->clickRender();
    EXPECT_EQ(shell.view.shown.back(), "render:Render Wave");
    EXPECT_FALSE(shell.controls->playing());
}

TEST(WindowControls, ProgressIsWholePercentTruncatedWithinTheBar) {
    struct Case { float fraction; int percent; };
    const Case cases[] = {{0.0f, 0}, {0.0099f, 0}, {0.01f, 1}, {0.499f, 49}, {0.9999f, 99},
                          {1.0f, 100}, {1.004f, 100}, {-0.2f, 0}};
    for (auto c : cases) EXPECT_EQ(WindowControls::progressPercent(c.fraction), c.percent) << c.fraction;
}

TEST(WindowControls, WindowIsCentred) {
    struct Case { int width, height, x, y; };
    const Case cases[] = {{1024, 768, 372, 351}, {1920, 1080, 820, 507}, {281, 67, 0, 0}};
    for (auto c : cases) {
        const WindowOrigin o = centredOrigin(c.width, c.height);
        EXPECT_EQ(o.x, c.x) << c.width;
        EXPECT_EQ(o.y, c.y) << c.height;
    }
}
