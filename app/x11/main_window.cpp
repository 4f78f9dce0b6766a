// The program's only window on X11 (FLTK): Play/Stop, Render Wave, the makers' address and a
// progress bar.
#include "app/x11/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/x.H>

namespace vesperine {

namespace {

constexpr Fl_Color kBarColor = 0x00008000;  // navy, the classic selection colour

// Flat buttons: a one-pixel frame on the window's colour, a darker face while held down.
Fl_Button* flatButton(int x, int y, int w, int h, const char* text) {
    auto* button = new Fl_Button(x, y, w, h, text);
    button->box(FL_BORDER_BOX);
    button->down_box(FL_BORDER_BOX);
    button->color(FL_BACKGROUND_COLOR);
    button->selection_color(fl_darker(FL_BACKGROUND_COLOR));
    button->visible_focus(0);
    return button;
}

// Adds (or removes) a state of the window through an EWMH window manager. The request must
// follow the map request on the same connection.
void changeState(Fl_Window* window, const char* state, bool add) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = fl_xid(window);
    event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, state, False));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

MainWindow::MainWindow(AudioStream& stream, const WindowSong& song)
    : Fl_Window(kWindowWidth, kWindowHeight, song.title.c_str()),
      controls_(stream, *this, song.waveFile.c_str()) {
    // Centred on the primary screen.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    const WindowOrigin origin = centredOrigin(sw, sh);
    position(sx + origin.x, sy + origin.y);
    border(0);  // no title bar: the window manager adds no frame
    box(FL_BORDER_BOX);
    color(FL_BACKGROUND_COLOR);
    xclass("vesperine");

    playButton_ = flatButton(10, 9, 100, 21, "Play");
    playButton_->callback(&MainWindow::onPlay, this);

    label_ = new Fl_Box(118, 10, 149, 17, song.label.c_str());
    label_->box(FL_NO_BOX);
    label_->labelfont(FL_HELVETICA);  // variable pitch
    label_->labelsize(12);
    label_->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
    label_->deactivate();  // greyed, takes no input

    renderButton_ = flatButton(10, 33, 100, 21, "Render Wave");
    renderButton_->callback(&MainWindow::onRender, this);

    progressBar_ = new Fl_Progress(118, 37, 150, 12);
    progressBar_->box(FL_THIN_DOWN_BOX);
    progressBar_->color(FL_BACKGROUND_COLOR);
    progressBar_->selection_color(kBarColor);
    progressBar_->minimum(0);
    progressBar_->maximum(100);
    progressBar_->value(0);

    end();
}

void MainWindow::showOnTop() {
    show();
    Fl::flush();
    changeState(this, "_NET_WM_STATE_ABOVE", true);
    // The toolkit keeps windows without a border out of task lists; this one is the program.
    changeState(this, "_NET_WM_STATE_SKIP_TASKBAR", false);
    XFlush(fl_display);
}

void MainWindow::showPlayText(const char* text) {
    playButton_->label(text);
    playButton_->redraw();
}

void MainWindow::showRenderText(const char* text) {
    // A render blocks this thread: nothing is redrawn meanwhile unless flushed by hand.
    renderButton_->label(text);
    renderButton_->redraw();
    Fl::flush();
}

void MainWindow::showProgress(int percent) {
    if (static_cast<float>(percent) == progressBar_->value()) return;
    progressBar_->value(static_cast<float>(percent));
    Fl::flush();
}

void MainWindow::onPlay(Fl_Widget*, void* self) {
    static_cast<MainWindow*>(self)->controls_.clickPlay();
}

void MainWindow::onRender(Fl_Widget*, void* self) {
    static_cast<MainWindow*>(self)->controls_.clickRender();
}

int MainWindow::handle(int event) {
    switch (event) {
    case FL_PUSH:
        if (Fl_Window::handle(event)) return 1;  // a button took it
        if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
        dragX_ = Fl::event_x_root() - x();
        dragY_ = Fl::event_y_root() - y();
        return 1;
    case FL_DRAG:
        position(Fl::event_x_root() - dragX_, Fl::event_y_root() - dragY_);
        return 1;
    default:
        return Fl_Window::handle(event);
    }
}

}  // namespace vesperine
