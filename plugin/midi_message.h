// The length of a MIDI message as its status byte gives it.
#pragma once

#include <cstdint>

namespace vesperine {

// 3 for notes, controllers and pitch bends, 2 for program changes and channel pressure, 1 for
// the reset (0xFF). 0 for what the synthesizer does not take: data bytes, system exclusive and
// common messages, the other real-time bytes and the packet end (0xFD).
inline int midiMessageLength(uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;  // note off, note on, poly pressure, controller
    if (status < 0xE0) return 2;  // program change, channel pressure
    if (status < 0xF0) return 3;  // pitch bend
    return status == 0xFF ? 1 : 0;
}

}  // namespace vesperine
