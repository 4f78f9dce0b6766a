// Lane fields: every field of a unit record that lanes hold comes back out of its lane as it went in.
#include "synth/fx/bass_boost.h"
#include "synth/units/dc_blocker.h"
#include "synth/units/distortion.h"
#include "synth/units/filter.h"
#include "synth/units/lanes.h"
#include "synth/units/oscillator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

using namespace vesperine;

namespace {

// The fields of each record that stay out of the lanes by design: what the whole group shares
// and its render takes as an argument (modes, waveform, ring flag), set-up inputs and memos,
// and the state of the stereo form. Every other field must move.
template <class Unit>
struct OutOfLanes {
    static constexpr auto members = std::make_tuple();
};
template <>
struct OutOfLanes<Oscillator> {
    static constexpr auto members =
        std::make_tuple(&Oscillator::waveform, &Oscillator::ringMod, &Oscillator::note,
                        &Oscillator::pitchOffset, &Oscillator::noiseSeed, &Oscillator::setup);
};
template <>
struct OutOfLanes<Filter> {
    static constexpr auto members = std::make_tuple(&Filter::mode, &Filter::stride, &Filter::setup);
};
template <>
struct OutOfLanes<Distortion> {
    static constexpr auto members =
        std::make_tuple(&Distortion::mode, &Distortion::heldRight, &Distortion::filterA,
                        &Distortion::filterB, &Distortion::setup);
};
template <>
struct OutOfLanes<BassBoost> {
    // Goes in only, as the lanes' mask of units that are on.
    static constexpr auto members = std::make_tuple(&BassBoost::enabled, &BassBoost::setup);
};

// Every byte of the record from a hash of its offset and the record's number, in 1..126: the
// fields differ from each other, from zero and between records, and every float is normal.
template <class Unit>
void fill(Unit& u, uint32_t record) {
    unsigned char bytes[sizeof(Unit)];
    for (size_t j = 0; j < sizeof bytes; ++j) {
        uint32_t x = (static_cast<uint32_t>(j) + 1u) * 0x9E3779B9u ^ (record + 1u) * 0x85EBCA6Bu;
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        bytes[j] = static_cast<unsigned char>(1u + x % 126u);
    }
    std::memcpy(&u, bytes, sizeof bytes);
}

template <class Unit, class Member>
void copyBytes(const Unit& from, Unit& to, Member Unit::*m) {
    std::memcpy(&(to.*m), &(from.*m), sizeof(from.*m));
}

// The differing bytes as offset ranges, "" where there are none.
std::string differingBytes(const void* a, const void* b, size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    std::string ranges;
    for (size_t j = 0; j < size;) {
        if (x[j] == y[j]) {
            ++j;
            continue;
        }
        size_t end = j;
        while (end < size && x[end] != y[end]) ++end;
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(j) + ".." + std::to_string(end - 1);
        j = end;
    }
    return ranges;
}

// Fills each of the lane struct's `units` slots from its own record, moves each back out into a
// zeroed record, and gives what differs from the record that went in, by slot.
template <class Lanes, class Unit, int units>
std::string roundTrip() {
    static_assert(std::is_trivially_copyable_v<Unit>);
    Unit sources[units];
    Lanes lanes;
    for (int k = 0; k < units; ++k) {
        fill(sources[k], static_cast<uint32_t>(k));
        lanes.move(sources[k], k, true);
    }
    std::string failures;
    for (int k = 0; k < units; ++k) {
        Unit back;
        std::memset(static_cast<void*>(&back), 0, sizeof back);
        lanes.move(back, k, false);
        std::apply([&](auto... m) { (copyBytes(sources[k], back, m), ...); }, OutOfLanes<Unit>::members);
        const std::string bytes = differingBytes(&sources[k], &back, sizeof back);
        if (!bytes.empty()) failures += " slot " + std::to_string(k) + ": bytes " + bytes + ";";
    }
    return failures;
}

struct Kind {
    const char* name;
    std::string (*roundTrip)();
};

const Kind kKinds[] = {
    {"oscillator, 1 lane", roundTrip<OscillatorLanes<float>, Oscillator, 1>},
    {"oscillator, 4 lanes", roundTrip<OscillatorLanes<FloatX4>, Oscillator, 4>},
    {"oscillator, 8 lanes", roundTrip<OscillatorLanes<FloatX8>, Oscillator, 8>},
    {"filter, 1 lane", roundTrip<FilterLanes<float>, Filter, 1>},
    {"filter, 4 lanes", roundTrip<FilterLanes<FloatX4>, Filter, 4>},
    {"filter, 8 lanes", roundTrip<FilterLanes<FloatX8>, Filter, 8>},
    {"distortion, 1 lane", roundTrip<DistortionLanes<float>, Distortion, 1>},
    {"distortion, 4 lanes", roundTrip<DistortionLanes<FloatX4>, Distortion, 4>},
    {"distortion, 8 lanes", roundTrip<DistortionLanes<FloatX8>, Distortion, 8>},
    {"voice DC blocker, 8 lanes", roundTrip<DcPost<FloatX8>, DcBlocker, 8>},
    {"channel DC blockers", roundTrip<DcBlockerLanes, StereoDcBlocker, kDcBlockersSideBySide>},
    {"channel bass boosts", roundTrip<BassBoostLanes, BassBoost, kBassBoostsSideBySide>},
};

}  // namespace

TEST(LaneFields, EveryFieldComesBackOutOfItsLane) {
    for (const Kind& kind : kKinds) EXPECT_EQ(kind.roundTrip(), "") << kind.name;
}
