// The program's only window on Windows (Win32): Play/Stop, Render Wave, the song's label and a
// progress bar.
#pragma once

#include "app/window_controls.h"
#include "app/window_song.h"

#include <windows.h>

namespace vesperine {

// A small popup without a title bar, topmost and centred on the screen. What its buttons do is
// the controls' business; this class draws it and runs its message loop.
class MainWindow final : private WindowControls::View {
public:
    // Named after the song, which must outlive the window.
    MainWindow(AudioStream& stream, const WindowSong& song)
        : controls_(stream, *this, song.waveFile.c_str()), song_(song) {}
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the window class, initialises the common controls and creates the window with
    // its four controls. False when Windows refuses any of it.
    bool create(HINSTANCE instance);
    HWND handle() const { return window_; }
    // Shows and paints the window.
    void show();
    // Polls the window's messages, sleeping 15 ms when there are none, and clicks Play when the
    // song has ended under a "Stop" button. Ends when Escape is down or was pressed since the
    // last pass (whichever window has the focus), or when the window is gone.
    void runLoop();
    // Destroys the window if it still exists.
    void destroy();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void showPlayText(const char* text) override;
    void showRenderText(const char* text) override;
    void showProgress(int percent) override;

    WindowControls controls_;
    const WindowSong& song_;
    HWND window_ = nullptr;
    HWND playButton_ = nullptr;
    HWND label_ = nullptr;
    HWND renderButton_ = nullptr;
    HWND progressBar_ = nullptr;
};

}  // namespace vesperine
