// Vesperine: the window that plays its song (the one attached to it, or the built-in song) or
// renders it to a WAV file (Windows).
#include "app/window_song.h"
#include "app/win32/main_window.h"
#include "app/own_file.h"
#include "audio/audio_stream.h"
#include "data/builtin_song.h"

#include <windows.h>

#include <memory>
#include <string>

using namespace vesperine;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // A damaged attachment is said plainly and nothing is played: never a guess.
    WindowSong song;
    {
        OwnFile own;
        std::string problem;
        if (!loadWindowSong(own.open() ? &own : nullptr, kBuiltinSong, kBuiltinSongSize, song, problem)) {
            MessageBoxA(nullptr, ("This program cannot play: " + problem + ".").c_str(), "Vesperine",
                        MB_OK | MB_ICONERROR);
            return 1;
        }
    }
    // The one stream lives as long as the program; it is opened once the window exists.
    auto stream = std::make_unique<AudioStream>();
    auto window = std::make_unique<MainWindow>(*stream, song);
    if (!window->create(instance)) return 1;
    // Without a sound device the window still works and still renders the file.
    (void)stream->open(song.image, song.size, 0, window->handle());
    window->show();

    window->runLoop();

    window->destroy();
    stream->close();
    return 0;
}
