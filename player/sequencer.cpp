// The sequencer: walks a song's event lists one tick at a time, hands each tick's messages to
// the synthesizer as one packet, and converts the ticks to the next step into sample frames.
#include "player/sequencer.h"

#include "synth/synth.h"

namespace vesperine {

namespace {

constexpr uint32_t kNoEvent = 0xFFFFFFFF;
constexpr uint32_t kMaxGap = 0xFFFFFFFE;  // kSongEnded is not a gap

}  // namespace

void Sequencer::rewind() {
    ended_ = false;
    now_ = 0;
    nextTime_ = kNoEvent;
    timingIndex_ = 0;
    if (image_.timing.count > 0) {
        nextTimingTime_ = image_.timing.delta(0);
        nextTime_ = nextTimingTime_;
    }
    for (int c = 0; c < 16; ++c) {
        const ChannelSection& ch = image_.channels[c];
        if (ch.noteCount == 0) continue;
        for (int l = 0; l < kListCount; ++l) {
            EventCursor& cursor = cursors_[c][l];
            cursor = {};
            if (ch.lists[l].count == 0) continue;
            cursor.time = ch.lists[l].delta(0);
            if (cursor.time < nextTime_) nextTime_ = cursor.time;
        }
    }
    scaledSamplesPerQuarter_ = static_cast<uint64_t>(sampleRate_) * 5000u;
    remainderAccumulator_ = 0;
    packetFrame_ = 0;
    nextFrame_ = 0;
    if (sampleRate_ != 0) {
        (void)synth_.init(sound_, static_cast<int>(sampleRate_));
    }
}

uint32_t Sequencer::advance() {
    if (ended_) return kSongEnded;
    packetFrame_ = nextFrame_;
    step();
    if (ended_) return kSongEnded;
    const uint32_t gap = gapFrames();
    nextFrame_ += gap;
    return gap;
}

void Sequencer::advanceCursor(EventCursor& cursor, const EventList& list) {
    ++cursor.index;
    if (cursor.index < list.count) {
        const uint32_t delta = list.delta(cursor.index);
        if (delta != 0) cursor.time = now_ + delta;
    }
}

bool Sequencer::writeMessage(uint8_t status, const uint8_t* data, int dataCount) {
    // Room for the longest message and the end byte; a full packet continues in the next step.
    if (packetLength_ + 1 + dataCount + 1 > kPacketSize) return false;
    if (status != packetStatus_) {
        packet_[packetLength_++] = status;
        packetStatus_ = status;
    }
    for (int i = 0; i < dataCount; ++i) packet_[packetLength_++] = data[i];
    return true;
}

bool Sequencer::writeRecord(int channel, int listIndex, uint8_t kind, int planes, int controller) {
    EventCursor& cur = cursors_[channel][listIndex];
    const EventList& list = image_.channels[channel].lists[listIndex];
    uint8_t data[3];
    int count = 0;
    if (controller >= 0) data[count++] = static_cast<uint8_t>(controller);
    for (int plane = 0; plane < planes; ++plane)
        data[count++] = static_cast<uint8_t>(cur.running[plane] + list.byte(3 + plane, cur.index));
    if (!writeMessage(static_cast<uint8_t>(kind + channel), data, count)) return false;
    for (int plane = 0; plane < planes; ++plane) cur.running[plane] = data[count - planes + plane];
    advanceCursor(cur, list);
    return true;
}

void Sequencer::step() {
    now_ = nextTime_;
    nextTime_ = kNoEvent;
    packetLength_ = 0;
    packetStatus_ = 0;

    const uint32_t timingCount = image_.timing.count;
    if (timingIndex_ < timingCount && now_ == nextTimingTime_) {
        scaledSamplesPerQuarter_ =
            static_cast<uint64_t>(sampleRate_ / 100) * image_.tempo(timingIndex_);
        ++timingIndex_;
        if (timingIndex_ < timingCount) {
            const uint32_t delta = image_.timing.delta(timingIndex_);
            if (delta != 0) nextTimingTime_ = now_ + delta;
        }
    }
    // A pending timing record always bounds the next step.
    if (timingIndex_ < timingCount) nextTime_ = nextTimingTime_;

    bool full = false;
    for (int c = 0; c < 16; ++c) {
        const ChannelSection& ch = image_.channels[c];
        if (ch.noteCount == 0) continue;
        auto due = [&](int l) {
            return cursors_[c][l].index < ch.lists[l].count && cursors_[c][l].time == now_;
        };
        auto bound = [&](int l) {
            const EventCursor& cur = cursors_[c][l];
            if (cur.index < ch.lists[l].count && cur.time < nextTime_) nextTime_ = cur.time;
        };
        // Program change, controllers 1..7 and pitch bend write at most one record per step;
        // every note due now goes into this packet.
        if (!full && due(kListProgram)) full = !writeRecord(c, kListProgram, 0xC0, 1, -1);
        bound(kListProgram);
        for (int k = 0; k < 7; ++k) {
            const int l = kListController1 + k;
            if (!full && due(l)) full = !writeRecord(c, l, 0xB0, 1, k + 1);
            bound(l);
        }
        if (!full && due(kListPitchBend)) full = !writeRecord(c, kListPitchBend, 0xE0, 2, -1);
        bound(kListPitchBend);
        while (!full && due(kListNotes)) full = !writeRecord(c, kListNotes, 0x90, 2, -1);
        bound(kListNotes);
    }

    packet_[packetLength_++] = 0xFD;
    synth_.processEvents(packet_, static_cast<size_t>(packetLength_));
    if (nextTime_ == kNoEvent || nextTime_ > image_.endTime) ended_ = true;
}

// Ticks to the next event as frames at the current tempo. The remainders of the division
// carry into the frames only when their 32-bit sum wraps, so most of them are dropped.
uint32_t Sequencer::gapFrames() {
    const uint32_t ticks = nextTime_ - now_;
    const unsigned __int128 product =
        static_cast<unsigned __int128>(ticks) * scaledSamplesPerQuarter_;
    const uint32_t divisor = image_.scaledTicksPerQuarter;
    const unsigned __int128 quotient = product / divisor;
    const uint32_t remainder = static_cast<uint32_t>(product % divisor);
    const uint32_t before = remainderAccumulator_;
    remainderAccumulator_ += remainder;
    const uint32_t carry = remainderAccumulator_ < before ? 1 : 0;
    const unsigned __int128 frames = quotient + carry;
    return frames > kMaxGap ? kMaxGap : static_cast<uint32_t>(frames);
}

}  // namespace vesperine
