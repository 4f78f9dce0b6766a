// The song player: sequencer, transport and WAV rendering around one synthesizer instance.
#include "player/song_player.h"

#include "player/pcm.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace vesperine {

namespace {

constexpr uint32_t kNoEvent = 0xFFFFFFFF;
constexpr uint32_t kMaxGap = 0xFFFFFFFE;  // 0xFFFFFFFF means "the song has ended"

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SongPlayer::SongPlayer() : synth_(new Synth) {}

SongPlayer::~SongPlayer() { delete synth_; }

// ---------------------------------------------------------------------------------------------
// Sequencer

void SongPlayer::rewind() {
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
    if (sampleRate_ != 0) {
        synth_->init(image_.patchMap, static_cast<int>(sampleRate_));
        synth_->applyGlobalParams(image_.globals);
        synth_->speechState().setTexts(image_.speechTexts);
    }
}

void SongPlayer::advanceCursor(EventCursor& cursor, const EventList& list) {
    ++cursor.index;
    if (cursor.index < list.count) {
        const uint32_t delta = list.delta(cursor.index);
        if (delta != 0) cursor.time = now_ + delta;
    }
}

bool SongPlayer::writeMessage(uint8_t status, const uint8_t* data, int dataCount) {
    // Room for the longest message and the end byte; a full packet continues in the next step.
    if (packetLength_ + 1 + dataCount + 1 > kPacketSize) return false;
    if (status != packetStatus_) {
        packet_[packetLength_++] = status;
        packetStatus_ = status;
    }
    for (int i = 0; i < dataCount; ++i) packet_[packetLength_++] = data[i];
    return true;
}

bool SongPlayer::writeRecord(int channel, int listIndex, uint8_t kind, int planes, int controller) {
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

void SongPlayer::beginSteps() {
    state_ = PlayerState::Playing;
    samplesToNext_ = 0;
    remainderAccumulator_ = 0;
}

void SongPlayer::step() {
    if (state_ != PlayerState::Playing) return;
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
    synth_->processEvents(packet_, static_cast<size_t>(packetLength_));
    if (nextTime_ == kNoEvent || nextTime_ > image_.endTime) state_ = PlayerState::Ended;
}

uint32_t SongPlayer::gapFrames() {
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

// ---------------------------------------------------------------------------------------------
// Transport

bool SongPlayer::open(const uint8_t* song, size_t size, uint32_t sampleRate) {
    if (ready_) {
        state_ = PlayerState::Stopped;
        ready_ = false;
    }
    sampleRate_ = sampleRate;
    if (!parseSong(song, size, image_)) return false;
    rewind();
    synth_->setMeterMode(1);
    measureLength();
    ready_ = true;
    return true;
}

void SongPlayer::measureLength() {
    lengthMs_ = 0;
    lengthFrames_ = 0;
    ready_ = false;
    beginSteps();
    uint64_t total = 0;  // under 2^32 ticks of under 2^28 frames each: 64 bits hold any song
    while (state_ == PlayerState::Playing) {
        step();
        samplesToNext_ = state_ == PlayerState::Playing ? gapFrames() : 0;
        total += samplesToNext_;
    }
    lengthFrames_ = total;
    lengthMs_ = sampleRate_ ? total / sampleRate_ * 1000u : 0;
    ready_ = true;
    samplesToNext_ = 0;
    remainderAccumulator_ = 0;
    state_ = PlayerState::Stopped;
}

void SongPlayer::close() {
    if (!ready_) return;
    state_ = PlayerState::Stopped;
    ready_ = false;
}

void SongPlayer::playFrom(int32_t positionMs) {
    if (!ready_ || sampleRate_ == 0) return;
    state_ = PlayerState::Stopped;
    rewind();
    ready_ = false;
    const uint32_t target =
        static_cast<uint32_t>(static_cast<int64_t>(positionMs) * sampleRate_ / 1000);
    beginSteps();
    uint32_t skipped = 0;
    if (target != 0) {
        while (state_ == PlayerState::Playing) {
            skipped += samplesToNext_;
            step();
            samplesToNext_ = state_ == PlayerState::Playing ? gapFrames() : kNoEvent;
            if (static_cast<uint32_t>(skipped + samplesToNext_) >= target) break;
        }
    }
    fadeGain_ = 1.0f;
    samplesToNext_ = samplesToNext_ + skipped - target;
    fadeStep_ = 0.0f;
    ready_ = true;
}

void SongPlayer::stop(int32_t fadeMs) {
    if (!ready_) return;
    if (fadeMs == 0) {
        state_ = PlayerState::Stopped;
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(fadeMs) * sampleRate_ / 1000);
    fadeStep_ = fadeGain_.load() / static_cast<float>(frames);
}

bool SongPlayer::isPlaying() const { return ready_ && state_ == PlayerState::Playing; }

void SongPlayer::render(float* buffer, uint32_t frames, bool mix) {
    if (!buffer) return;
    const bool ready = ready_;
    const PlayerState state = state_;
    if (ready && state == PlayerState::Playing) {
        float* out = buffer;
        uint32_t remaining = frames;
        while (remaining != 0) {
            const uint32_t n = remaining < samplesToNext_ ? remaining : samplesToNext_;
            if (n != 0) {
                synth_->render(out, static_cast<int>(n), nullptr, mix);
                samplesToNext_ -= n;
                remaining -= n;
                out += 2 * static_cast<size_t>(n);
            }
            if (samplesToNext_ == 0) {
                step();
                samplesToNext_ = state_ == PlayerState::Playing ? gapFrames() : kNoEvent;
            }
        }
    } else if (ready && state == PlayerState::Ended) {
        synth_->render(buffer, static_cast<int>(frames), nullptr, mix);
    } else if (!mix) {
        std::memset(buffer, 0, sizeof(float) * 2 * frames);
    }
    const float fadeStep = fadeStep_.load(std::memory_order_relaxed);
    if (fadeStep != 0.0f) {
        float gain = fadeGain_.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i) {
            buffer[2 * i] *= gain;
            buffer[2 * i + 1] *= gain;
            gain -= fadeStep;
            if (gain < 0.0f) gain = 0.0f;
        }
        fadeGain_.store(gain, std::memory_order_relaxed);
        if (gain == 0.0f && ready_) state_ = PlayerState::Stopped;
    }
}

// ---------------------------------------------------------------------------------------------
// WAV file

bool SongPlayer::renderToWave(const char* fileName, ProgressCallback progress, void* context) {
    if (!ready_ || sampleRate_ == 0 || !fileName || lengthFrames_ > kMaxWaveFrames) return false;
    state_ = PlayerState::Stopped;
    rewind();
    fadeGain_ = 1.0f;
    fadeStep_ = 0.0f;
    samplesToNext_ = 0;
    remainderAccumulator_ = 0;
    ready_ = false;
    state_ = PlayerState::Playing;

    auto giveUp = [&](std::FILE* file) {
        if (file) {
            std::fclose(file);
            std::remove(fileName);
        }
        rewind();
        state_ = PlayerState::Stopped;
        ready_ = true;
        return false;
    };

    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) return giveUp(nullptr);

    const uint32_t maxBlock = sampleRate_ >> 3;
    std::unique_ptr<float[]> floats(new (std::nothrow) float[2 * static_cast<size_t>(maxBlock)]);
    std::unique_ptr<int16_t[]> pcm(new (std::nothrow) int16_t[2 * static_cast<size_t>(maxBlock)]);
    if (!floats || !pcm) return giveUp(file);

    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                          4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    putU32(header + 4, 40036);
    putU32(header + 40, 40000);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return giveUp(file);

    uint32_t dataSize = 0;
    const double lengthFrames = static_cast<double>(lengthMs_) * 4.0 * sampleRate_;
    while (state_ == PlayerState::Playing) {
        const uint32_t n = samplesToNext_ < maxBlock ? samplesToNext_ : maxBlock;
        if (n != 0) {
            synth_->render(floats.get(), static_cast<int>(n), nullptr, 0);
            for (uint32_t i = 0; i < 2 * n; ++i)
                pcm[i] = floatToPcm16(floats[i], 32767.0f, 32767.0f);
            const size_t bytes = 4 * static_cast<size_t>(n);
            if (std::fwrite(pcm.get(), 1, bytes, file) != bytes) return giveUp(file);
            dataSize += static_cast<uint32_t>(bytes);
            if (progress) {
                const float fraction = lengthMs_ == 0
                    ? 1.0f
                    : static_cast<float>(static_cast<double>(dataSize) * 1000.0 / lengthFrames);
                progress(fraction, context);
            }
            samplesToNext_ -= n;
        }
        if (samplesToNext_ == 0) {
            step();
            samplesToNext_ = state_ == PlayerState::Playing ? gapFrames() : kNoEvent;
        }
    }
    floats.reset();
    pcm.reset();

    uint8_t size[4];
    putU32(size, dataSize);
    bool ok = std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    putU32(size, dataSize + 36);
    ok = ok && std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(fileName);
        return giveUp(nullptr);
    }
    rewind();
    ready_ = true;
    return true;
}

}  // namespace vesperine
