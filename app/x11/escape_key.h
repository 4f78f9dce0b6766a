// The Escape key read from the whole keyboard, whichever window has the focus.
#pragma once

typedef struct _XDisplay Display;

namespace vesperine {

// Watches Escape through a connection of its own to the X server, so that the toolkit never sees
// (or swallows) its events: the keymap query tells whether the key is down now, and XInput2 raw
// key presses on the root window catch a tap that falls between two queries.
class EscapeKey {
public:
    EscapeKey() = default;
    ~EscapeKey();
    EscapeKey(const EscapeKey&) = delete;
    EscapeKey& operator=(const EscapeKey&) = delete;

    // Connects to the display the program shows its window on (null: $DISPLAY). Without
    // XInput 2 only the keymap is queried. False when the display cannot be opened.
    bool open(const char* displayName);
    // True when Escape is down now or was pressed since the last call.
    bool pressed();
    void close();

private:
    Display* display_ = nullptr;
    int escapeKeycode_ = 0;
    int xinputOpcode_ = -1;  // -1: no raw key events
};

}  // namespace vesperine
