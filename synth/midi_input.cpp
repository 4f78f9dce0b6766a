// MIDI input: a packet of channel messages with running status, and what each message does to
// the voices, the channels' programs and controllers, and the speech generator.
#include "synth/synth.h"

#include "synth/fp_mode.h"

namespace vesperine {

void Synth::processEvents(const uint8_t* packet, size_t size) {
    if (!packet) return;
    ScopedSynthFpMode fpMode;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t byte = packet[pos];
        if (byte & 0x80) {
            if (byte == 0xFD) return;
            runningStatus = byte;
            ++pos;
            if (byte >= 0xF0) {
                if (byte == 0xFF) reset();
                continue;  // system messages carry no data
            }
        } else if (!(runningStatus & 0x80)) {
            return;  // data before any status since init
        } else if (runningStatus >= 0xF0) {
            ++pos;  // a stray data byte after a system status is skipped
            continue;
        }
        const int kind = runningStatus & 0xF0;
        const int channel = runningStatus & 0x0F;
        const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (size - pos < dataBytes) return;  // incomplete message at the end
        const uint8_t a = packet[pos];
        const uint8_t b = dataBytes == 2 ? packet[pos + 1] : 0;
        pos += dataBytes;
        switch (kind) {
            case 0x80: noteOff(channel, a); break;
            case 0x90: b ? noteOn(channel, a, b) : noteOff(channel, a); break;
            case 0xB0: controlChange(channel, a, b); break;
            case 0xC0: programChange(channel, a & 0x7F); break;
            default: break;  // poly pressure, channel pressure, pitch bend: ignored
        }
    }
}

void Synth::noteOff(int channel, int note) {
    if (channel == kSpeechChannel) speech.noteOff();
    for (int v = 0; v < kVoiceCount; ++v) {
        if (allocator.owns(channel, v) && voices[v].note == note && voices[v].gate) {
            voices[v].release();
            return;
        }
    }
}

void Synth::noteOn(int channel, int note, int velocity) {
    if (channel == kSpeechChannel) speech.noteOn();
    const uint8_t* patch = patchMap.patch(controls[channel].program);
    if (!patch || patch[kPatchPolyphony] == 0) return;  // nothing to play it with
    const int v = allocator.choose(channel, patch[kPatchPolyphony], voices);
    allocator.take(v, channel);
    voiceModulation[v].load(patch, 0);
    buildVoiceParams(v);
    voices[v].setParams(voiceParams[v], rate);
    voices[v].noteOn(note, velocity, rate);
}

void Synth::controlChange(int channel, int controller, int value) {
    if (controller >= 1 && controller <= 7) {
        controls[channel].controllers[controller - 1] = static_cast<uint8_t>(value);
        if (channel == kSpeechChannel) speech.controller(controller, value);
    } else if (controller == 120) {
        for (int v = 0; v < kVoiceCount; ++v) {
            if (!allocator.owns(channel, v)) continue;
            voices[v].reset(seeds);
            allocator.release(v);
        }
    } else if (controller >= 123) {
        if (channel == kSpeechChannel) speech.noteOff();
        for (int v = 0; v < kVoiceCount; ++v)
            if (allocator.owns(channel, v)) voices[v].release();
    }
}

void Synth::programChange(int channel, int program) {
    if (program != controls[channel].program) {
        controls[channel].program = static_cast<uint8_t>(program);
        loadProgramModulation(channel);
        for (int v = 0; v < kVoiceCount; ++v)
            if (allocator.owns(channel, v)) allocator.release(v);
    }
    for (int k = 0; k < 6; ++k) controls[channel].controllers[k] = 0;
}

}  // namespace vesperine
