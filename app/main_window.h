// The program's only window: Play/Stop, Render Wave, the makers' address and a progress bar.
#pragma once

#include <FL/Fl_Window.H>

class Fl_Box;
class Fl_Button;
class Fl_Progress;

namespace vesperine {

class AudioStream;

inline constexpr const char* kWindowTitle = "Vesperine - Dorvalin";
inline constexpr const char* kWaveFileName = "Vesperine - Dorvalin.wav";
inline constexpr int kWindowWidth = 280;
inline constexpr int kWindowHeight = 66;

// A small window without a title bar, kept above the others and centred on the screen. Every
// command runs on the window's thread; the stream is reached only through its facade.
class MainWindow : public Fl_Window {
public:
    // Creates the window, centred on the screen, with its four controls; shows nothing yet.
    explicit MainWindow(AudioStream& stream);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window and asks the window manager to keep it above the others.
    void showOnTop();

    // A click on Play: starts the song from the beginning, or stops it at once.
    void clickPlay();
    // A click on Render Wave: writes the whole song to kWaveFileName, blocking this thread while
    // the progress bar advances. Does nothing while the song plays.
    void clickRender();

    // True while the Play button reads "Stop".
    bool playing() const { return playing_; }

    // Dragging the body of the window moves it.
    int handle(int event) override;

private:
    static void onPlay(Fl_Widget*, void* self);
    static void onRender(Fl_Widget*, void* self);
    static void onProgress(float fraction, void* self);

    AudioStream& stream_;
    Fl_Button* playButton_;
    Fl_Box* label_;
    Fl_Button* renderButton_;
    Fl_Progress* progressBar_;
    bool playing_ = false;
    int dragX_ = 0, dragY_ = 0;  // pointer position within the window when the drag began
};

}  // namespace vesperine
