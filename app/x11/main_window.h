// The program's only window on X11 (FLTK): Play/Stop, Render Wave, the song's label and a
// progress bar.
#pragma once

#include "app/window_controls.h"
#include "app/window_song.h"

#include <FL/Fl_Window.H>

class Fl_Box;
class Fl_Button;
class Fl_Progress;

namespace vesperine {

// A small window without a title bar, kept above the others and centred on the screen. What its
// buttons do is the controls' business; this class draws it.
class MainWindow : public Fl_Window, private WindowControls::View {
public:
    // Creates the window, centred on the screen, with its four controls, named after the song
    // (which must outlive it); shows nothing yet.
    MainWindow(AudioStream& stream, const WindowSong& song);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window and asks the window manager to keep it above the others.
    void showOnTop();

    WindowControls& controls() { return controls_; }

    // Dragging the body of the window moves it.
    int handle(int event) override;

private:
    static void onPlay(Fl_Widget*, void* self);
    static void onRender(Fl_Widget*, void* self);
    void showPlayText(const char* text) override;
    void showRenderText(const char* text) override;
    void showProgress(int percent) override;

    WindowControls controls_;
    Fl_Button* playButton_;
    Fl_Box* label_;
    Fl_Button* renderButton_;
    Fl_Progress* progressBar_;
    int dragX_ = 0, dragY_ = 0;  // pointer position within the window when the drag began
};

}  // namespace vesperine
