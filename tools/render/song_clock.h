// Where a song's ticks lie in frames and in bars: the sequencer's own frame for every step, and
// the bars of the meters that the timing records set.
#pragma once

#include "player/song_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesperine {

class Sequencer;

struct BarBeat {
    uint32_t bar = 1;   // from 1
    double beat = 1.0;  // from 1, in the meter's beat (the denominator's note value)
};

class SongClock {
public:
    // Walks the sequencer through the whole song once; that moves the sequencer's position,
    // which its next rewind sets again. The clock keeps nothing of the image.
    SongClock(const SongImage& image, Sequencer& sequencer);

    // Frame of a tick as the render places it: exact at the song's steps, linear between them,
    // at the last step's frame after the song's end.
    double frameOfTick(double tick) const;
    double tickOfFrame(double frame) const;

    // Both read bars and beats through one map of meters, counted as the song source counts
    // them: a bar and its beats belong to the meter in force where the bar begins, so the first
    // bar of a meter set on a bar line counts that meter's beats. A meter that starts off a bar
    // line begins a bar that keeps the number of the bar it cut short; that number, given to
    // tickOfBarBeat, means the bar it cut short.
    BarBeat barBeatOfTick(double tick) const;
    double tickOfBarBeat(const BarBeat& at) const;

    // Frames from the first event to the last: the length of the full render.
    uint64_t lengthFrames() const { return steps_.empty() ? 0 : steps_.back().frame; }
    uint32_t ticksPerQuarter() const { return ticksPerQuarter_; }
    // Frames per second of the sequencer walked.
    uint32_t sampleRate() const { return sampleRate_; }

private:
    struct Step {
        uint32_t tick;
        uint64_t frame;
    };
    struct Meter {
        uint32_t tick;
        uint32_t startBar;
        double barTicks, beatTicks;
        bool onBarLine;  // it starts where a bar of the meter before it would have begun
    };
    const Meter& meterOfTick(double tick) const;
    const Meter& meterOfBar(uint32_t bar) const;

    void readMeters(const SongImage& image);

    uint32_t ticksPerQuarter_;
    uint32_t sampleRate_;
    std::vector<Step> steps_;
    std::vector<Meter> meters_;
};

// TIME as a frame of the full render at the clock's rate: BAR:BEAT (both from 1, the beat may have a
// fraction, such as 5:2.5) or seconds (12.5 or 12.5s). False, with `error` saying why in one
// line, for anything else.
bool parseSongTime(const std::string& text, const SongClock& clock, double& frame, std::string& error);

// A frame of a render at `sampleRate` as minutes, seconds and tenths: "1:05.3".
std::string clockText(double frame, uint32_t sampleRate = 44100);

}  // namespace vesperine
