// The instrument's set-up and its MIDI messages.
#include "plugin/instrument.h"

#include "data/builtin_song.h"
#include "plugin/midi_message.h"
#include "plugin/source_sound.h"
#include "player/song_image.h"
#include "synth/units/synth_math.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vesperine {

namespace {

SoundSet builtinSound() {
    SongImage image;
    if (!parseSong(kBuiltinSong, kBuiltinSongSize, image)) return {};
    return soundSetOf(image);
}

}  // namespace

Instrument::Instrument(double sampleRate) : newest_(builtinSound()), synth_(std::make_unique<Synth>()) {
    activate(sampleRate);
}

bool Instrument::activate(double sampleRate) {
    const std::lock_guard<std::mutex> lock(control_);
    exchange_.collect();
    // The synthesizer is set up on this copy rather than on newest_, which a later load overwrites
    // while the audio thread may be rendering.
    activated_ = std::make_unique<const SoundSet>(newest_);
    rendered_ = false;
    const double rate = std::nearbyint(sampleRate);
    // Rounded first, then clamped: 44100.4 plays at 44100 and counts as a success, while a rate
    // outside the range plays at the nearer limit and returns false.
    const int hz = rate > kMaxSampleRate ? kMaxSampleRate : rate < kMinSampleRate ? kMinSampleRate : static_cast<int>(rate);
    return synth_->init(*activated_, hz) && rate == hz;
}

// The caller holds control_. An equal ticket passes: with taken_ at 5, request 4 is refused, while
// 5 and 6 go through.
bool Instrument::takes(uint64_t ticket) {
    if (ticket < taken_) return false;
    taken_ = ticket;
    return true;
}

bool Instrument::load(const std::string& text, const std::string& fileName, uint64_t ticket) {
    std::optional<SoundSet> sound;
    std::string message;
    if (text.empty()) {
        sound = builtinSound();
    } else {
        sound = compileSourceSound(text, fileName, message);
    }
    const std::lock_guard<std::mutex> lock(control_);
    // The ticket is taken before the result is looked at, so a newer request that failed to
    // compile still shuts out an older one that succeeded.
    if (!takes(ticket)) return false;
    lastMessage_ = std::move(message);
    if (!sound) return false;
    // Copied before the move below empties it. Posting under the same lock keeps the order of the
    // posts that of newest_ and sourceText_.
    newest_ = *sound;
    sourceText_ = text;
    exchange_.post(std::make_unique<const SoundSet>(std::move(*sound)));
    return true;
}

bool Instrument::overtaken(uint64_t ticket) const {
    const std::lock_guard<std::mutex> lock(control_);
    return ticket < taken_;
}

void Instrument::report(const std::string& message, uint64_t ticket) {
    const std::lock_guard<std::mutex> lock(control_);
    if (takes(ticket)) lastMessage_ = message;
}

std::string Instrument::sourceText() const {
    const std::lock_guard<std::mutex> lock(control_);
    return sourceText_;
}

std::string Instrument::lastMessage() const {
    const std::lock_guard<std::mutex> lock(control_);
    return lastMessage_;
}

void Instrument::levels(float out[kLevelCount]) const {
    float left = 0, right = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        synth_->getChannelLevels(c, &left, &right);
        out[c] = std::max(left, right);
    }
    synth_->getMasterLevels(&left, &right);
    out[kChannelCount] = std::max(left, right);
}

void Instrument::render(float* left, float* right, uint32_t frames) {
    synth_->render(left, static_cast<int>(frames), right, 0);
}

void Instrument::message(const uint8_t* data, uint32_t size) {
    if (!data || size == 0) return;
    const int length = midiMessageLength(data[0]);
    if (length == 0 || size < static_cast<uint32_t>(length)) return;
    uint8_t packet[4];
    packet[0] = data[0];
    for (int i = 1; i < length; ++i) {
        // Inside a packet such a byte could pass for a status or, as 0xFD, for the packet's end.
        if (data[i] & 0x80) return;
        packet[i] = data[i];
    }
    // Three message bytes at most, so the end mark fits in packet[3]: 90 3C 64 goes out as 90 3C
    // 64 FD, a reset as FF FD.
    packet[length] = 0xFD;
    synth_->processEvents(packet, static_cast<size_t>(length) + 1);
}

}  // namespace vesperine
