// The Escape key read from the whole keyboard: keymap queries plus XInput2 raw key presses.
#include "app/x11/escape_key.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace vesperine {

EscapeKey::~EscapeKey() { close(); }

bool EscapeKey::open(const char* displayName) {
    close();
    display_ = XOpenDisplay(displayName);
    if (!display_) return false;
    escapeKeycode_ = XKeysymToKeycode(display_, XK_Escape);

    // Raw events come from the devices themselves: they reach every client that asks for them on
    // the root window, whatever has the focus or a grab.
    int event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(display_, "XInputExtension", &xinputOpcode_, &event, &error) &&
        XIQueryVersion(display_, &major, &minor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof bits;
        mask.mask = bits;
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XFlush(display_);
    } else {
        xinputOpcode_ = -1;
    }
    return true;
}

bool EscapeKey::pressed() {
    if (!display_ || escapeKeycode_ == 0) return false;
    bool tapped = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xinputOpcode_) continue;
        if (!XGetEventData(display_, cookie)) continue;
        if (cookie->evtype == XI_RawKeyPress &&
            static_cast<const XIRawEvent*>(cookie->data)->detail == escapeKeycode_)
            tapped = true;
        XFreeEventData(display_, cookie);
    }
    char keys[32];
    XQueryKeymap(display_, keys);
    const bool down = (keys[escapeKeycode_ / 8] >> (escapeKeycode_ % 8)) & 1;
    return tapped || down;
}

void EscapeKey::close() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    escapeKeycode_ = 0;
    xinputOpcode_ = -1;
}

}  // namespace vesperine
