// The program's only window on Windows (Win32): Play/Stop, Render Wave, the makers' address and
// a progress bar.
#include "app/win32/main_window.h"

#include <commctrl.h>

namespace vesperine {

namespace {

// One character: a no-break space in Windows-1252.
constexpr char kClassName[] = "\xA0";
constexpr UINT kLoopSleepMs = 15;

HWND createChild(HWND parent, HINSTANCE instance, const char* className, const char* text,
                 DWORD style, int x, int y, int width, int height) {
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                           parent, nullptr, instance, nullptr);
}

}  // namespace

bool MainWindow::create(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = &MainWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass)) return false;
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&common);

    const WindowOrigin origin =
        centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (!CreateWindowExA(WS_EX_TOPMOST | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, kClassName,
                         song_.title.c_str(), WS_POPUP | WS_BORDER | WS_SYSMENU | WS_VISIBLE, origin.x,
                         origin.y, kWindowWidth, kWindowHeight, nullptr, nullptr, instance, this))
        return false;
    playButton_ = createChild(window_, instance, "Button", "Play", BS_FLAT, 10, 9, 100, 21);
    label_ = createChild(window_, instance, "Static", song_.label.c_str(),
                         WS_DISABLED | WS_GROUP | SS_CENTER, 118, 10, 149, 17);
    renderButton_ =
        createChild(window_, instance, "Button", "Render Wave", BS_FLAT, 10, 33, 100, 21);
    progressBar_ =
        createChild(window_, instance, PROGRESS_CLASSA, "", PBS_SMOOTH, 118, 37, 150, 12);
    if (!playButton_ || !label_ || !renderButton_ || !progressBar_) return false;

    SendMessageA(progressBar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(progressBar_, PBM_SETPOS, 0, 0);
    UpdateWindow(progressBar_);
    // Drawn greyed, since it is disabled; the buttons keep the system font.
    SendMessageA(label_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)),
                 TRUE);
    return true;
}

void MainWindow::show() {
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
}

void MainWindow::runLoop() {
    // Forgets a press of Escape from before the program started (one in another program, even):
    // the "pressed since the last query" bit is shared by every program that asks.
    (void)GetAsyncKeyState(VK_ESCAPE);
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, window_, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);  // not translated: no key is typed into this window
        } else {
            // The same message as a click on Play, handled on the next pass.
            if (controls_.songEnded())
                PostMessageA(window_, WM_COMMAND, 0, reinterpret_cast<LPARAM>(playButton_));
            Sleep(kLoopSleepMs);
        }
        if (GetAsyncKeyState(VK_ESCAPE) != 0 || !IsWindow(window_)) return;
    }
}

void MainWindow::destroy() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The object comes with the creation; from here on every message reaches it.
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        // A press on the body is a press on a caption: the system moves the window.
        SendMessageA(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    case WM_COMMAND: {
        // Recognised by the control alone; the notification code is not looked at.
        const HWND source = reinterpret_cast<HWND>(lParam);
        if (source && source == playButton_) {
            controls_.clickPlay();
            return 0;
        }
        if (source && source == renderButton_) {
            controls_.clickRender();
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void MainWindow::showPlayText(const char* text) { SetWindowTextA(playButton_, text); }

void MainWindow::showRenderText(const char* text) {
    // A render blocks this thread: the button is drawn now or not at all.
    SetWindowTextA(renderButton_, text);
    UpdateWindow(renderButton_);
}

void MainWindow::showProgress(int percent) {
    SendMessageA(progressBar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    UpdateWindow(progressBar_);
}

}  // namespace vesperine
