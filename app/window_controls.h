// What the window's controls do, whatever draws them: Play/Stop, Render Wave with its progress,
// and the watch for the end of the song.
#pragma once

namespace vesperine {

class AudioStream;

inline constexpr const char* kMakersAddress = "www.dorvalin.example";  // the built-in song's label
inline constexpr int kWindowWidth = 280;
inline constexpr int kWindowHeight = 66;

struct WindowOrigin {
    int x = 0;
    int y = 0;
};

// The window's top-left corner on a screen of this size: centred, halving with integer division.
constexpr WindowOrigin centredOrigin(int screenWidth, int screenHeight) {
    return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}

// The state of play behind the two buttons. All calls come from the window's thread; the stream
// is reached only through its facade.
class WindowControls {
public:
    // What the platform's window shows. Each call draws at once: during a render the thread is
    // blocked and nothing else redraws.
    class View {
    public:
        virtual void showPlayText(const char* text) = 0;
        virtual void showRenderText(const char* text) = 0;
        virtual void showProgress(int percent) = 0;  // 0..100

    protected:
        ~View() = default;
    };

    // waveFileName: where Render Wave writes (relative names land in the current directory); it
    // must outlive the controls.
    WindowControls(AudioStream& stream, View& view, const char* waveFileName);
    WindowControls(const WindowControls&) = delete;
    WindowControls& operator=(const WindowControls&) = delete;

    // A click on Play: starts the song from the beginning at full volume, or stops it at once.
    void clickPlay();
    // A click on Render Wave: writes the whole song to the file, blocking this thread while the
    // progress advances; the player is stopped afterwards. Does nothing while the song plays.
    void clickRender();

    // True while the Play button reads "Stop".
    bool playing() const { return playing_; }
    // True when the button reads "Stop" but the player has stopped (the song is over, or a
    // render stopped it): the window then clicks Play itself.
    bool songEnded() const;

    // A render's progress as the bar's position: whole percent, truncated, within 0..100.
    static int progressPercent(float fraction);

private:
    static void onProgress(float fraction, void* self);

    AudioStream& stream_;
    View& view_;
    const char* waveFileName_;
    bool playing_ = false;
};

}  // namespace vesperine
