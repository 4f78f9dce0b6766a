// The messages of one sequencer packet, decoded: what the inspection tools list and the web
// page draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vesperine {

struct PacketMessage {
    uint8_t status;  // kind in the high nibble, channel (0..15) in the low one
    uint8_t data1;
    uint8_t data2;  // 0 for a program change
    int kind() const { return status >> 4; }
    int channel() const { return status & 15; }
};

// Calls visit(PacketMessage) for each message of `packet` (running status, closed by 0xFD), in
// order; a message cut short by the packet's end is dropped.
template <class Visit>
void forEachMessage(std::span<const uint8_t> packet, Visit&& visit) {
    uint8_t status = 0;
    for (size_t i = 0; i < packet.size() && packet[i] != 0xFD;) {
        if (packet[i] & 0x80) status = packet[i++];
        const size_t count = status >> 4 == 0xC ? 1 : 2;
        if (i + count > packet.size()) break;
        visit(PacketMessage{status, packet[i], count == 2 ? packet[i + 1] : uint8_t(0)});
        i += count;
    }
}

}  // namespace vesperine
