// What the window's controls do, whatever draws them: Play/Stop, Render Wave with its progress,
// and the watch for the end of the song.
#include "app/window_controls.h"

#include "audio/audio_stream.h"

#include <cmath>

namespace vesperine {

WindowControls::WindowControls(AudioStream& stream, View& view, const char* waveFileName)
    : stream_(stream), view_(view), waveFileName_(waveFileName) {}

void WindowControls::clickPlay() {
    if (playing_) {
        playing_ = false;
        stream_.stop(0);
        view_.showPlayText("Play");
    } else {
        playing_ = true;
        stream_.playFrom(0);
        stream_.setVolume(1.0f);
        view_.showPlayText("Stop");
    }
}

void WindowControls::clickRender() {
    if (stream_.isPlaying()) return;
    view_.showRenderText("Wait...");
    stream_.renderToWave(waveFileName_, &WindowControls::onProgress, this);
    stream_.stop(0);
    view_.showRenderText("Render Wave");
}

bool WindowControls::songEnded() const { return playing_ && !stream_.isPlaying(); }

int WindowControls::progressPercent(float fraction) {
    const float percent = std::trunc(fraction * 100.0f);
    if (!(percent > 0.0f)) return 0;  // NaN too
    return percent >= 100.0f ? 100 : static_cast<int>(percent);  // already whole
}

void WindowControls::onProgress(float fraction, void* self) {
    auto* controls = static_cast<WindowControls*>(self);
    controls->view_.showProgress(progressPercent(fraction));
}

}  // namespace vesperine
