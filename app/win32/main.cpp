// Vesperine: the window that plays the built-in song or renders it to a WAV file (Windows).
#include "app/win32/main_window.h"
#include "audio/audio_stream.h"
#include "data/builtin_song.h"

#include <windows.h>

#include <memory>

using namespace vesperine;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The one stream lives as long as the program; it is opened once the window exists.
    auto stream = std::make_unique<AudioStream>();
    auto window = std::make_unique<MainWindow>(*stream);
    if (!window->create(instance)) return 1;
    // Without a sound device the window still works and still renders the file.
    (void)stream->open(kBuiltinSong, kBuiltinSongSize, 0, window->handle());
    window->show();

    window->runLoop();

    window->destroy();
    stream->close();
    return 0;
}
