// Vesperine: the window that plays its song (the one attached to it, or the built-in song) or
// renders it to a WAV file.
#include "app/window_song.h"
#include "app/x11/escape_key.h"
#include "app/x11/main_window.h"
#include "app/own_file.h"
#include "audio/audio_stream.h"
#include "data/builtin_song.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using namespace vesperine;

namespace {

// Handles what the window system has for the window; when nothing is waiting, watches for the end
// of the song and sleeps 15 ms. Ends on Escape, read from the whole keyboard, or when the window
// is gone (closed through the window manager).
void runLoop(MainWindow& window, EscapeKey& escape) {
    WindowControls& controls = window.controls();
    bool playClickPosted = false;
    for (;;) {
        if (playClickPosted) {
            // The song ended while the button read "Stop": the same as a click on it.
            playClickPosted = false;
            controls.clickPlay();
        } else if (Fl::ready()) {
            Fl::check();
        } else {
            if (controls.songEnded()) playClickPosted = true;
            Fl::flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        if (escape.pressed() || !window.shown()) break;
    }
}

}  // namespace

int main() {
    // A damaged attachment is said plainly and nothing is played: never a guess.
    WindowSong song;
    {
        OwnFile own;
        std::string problem;
        if (!loadWindowSong(own.open() ? &own : nullptr, kBuiltinSong, kBuiltinSongSize, song, problem)) {
            std::fprintf(stderr, "vesperine: %s\n", problem.c_str());
            return 1;
        }
    }

    // The toolkit would end the program with a message of its own; say plainly what is missing.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        if (name == nullptr || *name == 0)
            std::fprintf(stderr, "vesperine: no X display (DISPLAY is not set); the window needs one\n");
        else
            std::fprintf(stderr, "vesperine: cannot open the X display \"%s\"; the window needs it\n", name);
        return 1;
    }
    fl_open_display(display);
    EscapeKey escape;
    escape.open(DisplayString(display));

    // The one stream lives as long as the program; it is opened after the window exists.
    auto stream = std::make_unique<AudioStream>();
    auto window = std::make_unique<MainWindow>(*stream, song);
    // Without a sound device the window still works and still renders the file.
    (void)stream->open(song.image, song.size, 0);
    window->showOnTop();

    runLoop(*window, escape);

    window->hide();
    window.reset();
    stream->close();
    escape.close();
    fl_close_display();
    return 0;
}
