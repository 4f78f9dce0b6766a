// AudioStream on the simulated device: fill arithmetic, conversion, position, faults, real-time playback.
#include "audio/audio_stream.h"
#include "audio/simulated_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <vector>

// Allocations made by the current thread, to show that the worker's cycle makes none.
namespace {
thread_local uint64_t tAllocations = 0;
}

// GCC pairs new-expressions with the free inside these replacements once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++tAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vesperine {
namespace {

// Frame n of a source carries n + 1 on the left and -(n + 1) on the right, scaled so that
// each lands on an exact 16-bit value: what arrives where in the ring can be read back.
struct CountingSource {
    uint32_t framesRendered = 0;
    uint32_t calls = 0;
    uint32_t lastFrames = 0;

    static void render(void* context, float* buffer, uint32_t frames) {
        auto* self = static_cast<CountingSource*>(context);
        for (uint32_t i = 0; i < frames; ++i) {
            float v = float((self->framesRendered + i) % 30000 + 1) / 32768.0f;
            buffer[2 * i] = v;
            buffer[2 * i + 1] = -v;
        }
        self->framesRendered += frames;
        self->lastFrames = frames;
        ++self->calls;
    }
};

// Every sample the same value.
struct ConstantSource {
    float value = 0.0f;
    static void render(void* context, float* buffer, uint32_t frames) {
        float v = static_cast<ConstantSource*>(context)->value;
        for (uint32_t i = 0; i < 2 * frames; ++i) buffer[i] = v;
    }
};

class ManualStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stream.open(device, &CountingSource::render, &source,
                                AudioStream::Worker::None));
    }
    // The ring sample at a byte offset.
    int16_t ringAt(uint32_t byteOffset) const { return device.ring()[byteOffset / 2]; }

    SimulatedDevice device{SimulatedDevice::Pace::Manual};
    CountingSource source;
    AudioStream stream;
};

TEST_F(ManualStream, OpenPrefillsSilenceAndStartsTheRing) {
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.isPlaying());
    SimulatedDevice::LockCall whole = device.lastLock();
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(whole.bytes, kRingBytes);
    EXPECT_EQ(device.unlockCount(), 1);
    stream.fill();  // the cursor has not moved: nothing to do
    EXPECT_EQ(source.calls, 0u);
    EXPECT_EQ(device.lockCount(), 1);
    stream.close();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(ManualStream, FirstFillRoundsTheCursorDownToEightFrames) {
    device.advance(925);  // cursor 3700 bytes
    stream.fill();
    SimulatedDevice::LockCall call = device.lastLock();
    EXPECT_EQ(call.offset, 0u);
    EXPECT_EQ(call.bytes, 3680u);
    EXPECT_EQ(call.regions.firstBytes, 3680u);
    EXPECT_EQ(call.regions.second, nullptr);
    EXPECT_EQ(source.calls, 1u);
    EXPECT_EQ(source.lastFrames, 920u);
    EXPECT_EQ(ringAt(0), 1);
    EXPECT_EQ(ringAt(2), -1);
    EXPECT_EQ(ringAt(3676), 920);
    EXPECT_EQ(ringAt(3680), 0);  // the five frames past the rounded cursor wait for the next fill

    device.advance(3);  // cursor 3712: the next fill starts where this one ended
    stream.fill();
    EXPECT_EQ(device.lastLock().offset, 3680u);
    EXPECT_EQ(device.lastLock().bytes, 32u);
    EXPECT_EQ(ringAt(3680), 921);
}

TEST_F(ManualStream, FillAcrossTheEndOfTheRingUsesTwoRegions) {
    device.advance(16360);  // cursor 65440
    stream.fill();
    ASSERT_EQ(source.lastFrames, 16360u);
    device.advance(48);  // wrapped: cursor 96
    stream.fill();
    SimulatedDevice::LockCall call = device.lastLock();
    EXPECT_EQ(call.offset, 65440u);
    EXPECT_EQ(call.bytes, 192u);
    EXPECT_EQ(call.regions.first, device.ring() + 65440 / 2);
    EXPECT_EQ(call.regions.firstBytes, 96u);
    EXPECT_EQ(call.regions.second, device.ring());
    EXPECT_EQ(call.regions.secondBytes, 96u);
    EXPECT_EQ(source.lastFrames, 48u);
    // Frames 16361..16384 end the ring, 16385..16408 begin it.
    EXPECT_EQ(ringAt(65440), 16361);
    EXPECT_EQ(ringAt(65532), 16384);
    EXPECT_EQ(ringAt(0), 16385);
    EXPECT_EQ(ringAt(92), 16408);
    EXPECT_EQ(ringAt(96), 96 / 4 + 1);  // still the frame the first fill wrote there
}

TEST_F(ManualStream, LargestFillIsOneRingLessEightFrames) {
    device.advance(kRingFrames - 1);
    stream.fill();
    EXPECT_EQ(source.lastFrames, kRingFrames - 8);
    EXPECT_EQ(device.lastLock().bytes, kRingBytes - 32);
}

TEST(AudioStreamConversion, ScalesRoundsToEvenAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float volume;
        float sample;
        int16_t expected;
    };
    const Case kCases[] = {
        {1.0f, 1.0f, 32600},           {1.0f, -1.0f, -32600},
        {1.0f, 0.5f, 16384},           {0.5f, 1.0f, 16384},
        {1.0f, 32600.0f / 32768.0f, 32600},
        {1.0f, 32601.0f / 32768.0f, 32600},
        {1.0f, 2.5f / 32768.0f, 2},    {1.0f, 3.5f / 32768.0f, 4},  // ties to even
        {1.0f, -2.5f / 32768.0f, -2},  {1.0f, 0.75f / 32768.0f, 1},
        {1.0f, 1e30f, 32600},          {1.0f, -1e30f, -32600},  // limited before rounding
        {1.0f, inf, 32600},            {1.0f, nan, 0},
        {0.0f, 1.0f, 0},               {2.0f, 0.4f, 26214},
    };
    SimulatedDevice device(SimulatedDevice::Pace::Manual);
    ConstantSource source;
    AudioStream stream;
    ASSERT_TRUE(stream.open(device, &ConstantSource::render, &source, AudioStream::Worker::None));
    uint32_t offset = 0;
    for (const Case& c : kCases) {
        source.value = c.sample;
        stream.setVolume(c.volume);
        device.advance(8);
        stream.fill();
        for (uint32_t b = offset; b < offset + 32; b += 2)
            EXPECT_EQ(device.ring()[b / 2], c.expected) << c.volume << " x " << c.sample;
        offset += 32;
    }
}

TEST_F(ManualStream, PositionCountsBytesHeardFromOpen) {
    EXPECT_EQ(stream.position(), -65536);
    device.advance(100);
    EXPECT_EQ(stream.position(), -65536 + 400);  // ahead of the fills
    stream.fill();
    EXPECT_EQ(stream.position(), -65536 + 400);  // 384 written, 16 past the rounded cursor
    device.advance(4000);
    EXPECT_EQ(stream.position(), -65536 + 400 + 16000);
    // 16384 bytes or more past the last fill: the last result stands.
    device.advance(100);
    EXPECT_EQ(stream.position(), -65536 + 400 + 16000);
    stream.fill();
    EXPECT_EQ(stream.position(), -65536 + 16800);
}

TEST(AudioStreamPosition, KeepsCountingPastTheSignedRange) {
    SimulatedDevice device(SimulatedDevice::Pace::Manual);
    AudioStream stream;
    auto nothing = [](void*, float*, uint32_t) {};
    ASSERT_TRUE(stream.open(device, nothing, nullptr, AudioStream::Worker::None));
    // About 3 h 23 min of 16-bit stereo: just over 2^31 bytes heard. The lock fails on purpose
    // so that the fills only count.
    device.failLock(std::numeric_limits<int>::max());
    const uint32_t step = kRingFrames - 8;  // frames per fill, the most one fill takes
    const uint64_t fills = ((uint64_t(1) << 31) + 2 * 65536) / (step * 4);
    int32_t last = stream.position();
    for (uint64_t i = 0; i < fills; ++i) {
        device.advance(step);
        stream.fill();
    }
    int32_t now = stream.position();
    EXPECT_EQ(uint32_t(now) - uint32_t(last), uint32_t(fills * step * 4));
    EXPECT_LT(now, 0);  // wrapped, as a signed 32-bit byte count does
}

TEST_F(ManualStream, LostRingIsRestoredAndTheCycleStartsOver) {
    device.advance(64);
    device.loseOnCursor(2);
    stream.fill();
    EXPECT_EQ(device.restoreCount(), 2);
    EXPECT_EQ(source.lastFrames, 64u);
    EXPECT_EQ(device.lastLock().bytes, 256u);

    // Lost at the lock: the region counts as written, but nothing is rendered for it.
    device.advance(64);
    device.loseOnLock(1);
    int32_t before = stream.position();
    stream.fill();
    EXPECT_EQ(device.restoreCount(), 3);
    EXPECT_EQ(source.calls, 1u);
    EXPECT_EQ(stream.position(), before);
    device.advance(8);
    stream.fill();
    EXPECT_EQ(device.lastLock().offset, 512u);
    EXPECT_EQ(source.lastFrames, 8u);
    EXPECT_EQ(ringAt(512), 65);  // the player moved on by 64 + 8 frames, not 64 + 64 + 8
}

TEST_F(ManualStream, FailedLockStillRendersButWritesNothing) {
    device.advance(16);
    device.failLock(1);
    stream.fill();
    EXPECT_EQ(source.lastFrames, 16u);
    EXPECT_EQ(device.unlockCount(), 1);  // only the prefill's
    EXPECT_EQ(ringAt(0), 0);
    device.advance(8);
    stream.fill();
    EXPECT_EQ(device.lastLock().offset, 64u);
    EXPECT_EQ(ringAt(64), 17);
}

TEST(AudioStreamOpen, FailsAndReleasesWhenTheDeviceFails) {
    SimulatedDevice missing(SimulatedDevice::Pace::Manual);
    missing.failOpen(true);
    CountingSource source;
    AudioStream stream;
    EXPECT_FALSE(stream.open(missing, &CountingSource::render, &source));
    EXPECT_FALSE(missing.isOpen());

    SimulatedDevice noLock(SimulatedDevice::Pace::Manual);
    noLock.failLock(1);
    EXPECT_FALSE(stream.open(noLock, &CountingSource::render, &source));
    EXPECT_FALSE(noLock.isOpen());
    stream.fill();  // a failed stream has nothing to fill
    EXPECT_EQ(source.calls, 0u);
}

// A signal with loud peaks and NaNs, rendered in whatever slices the worker asks for.
struct TestSignal {
    static float at(uint32_t frame, int channel) {
        if (frame % 5000 == 4999) return std::numeric_limits<float>::quiet_NaN();
        float t = float(frame) / 44100.0f;
        float tone = std::sin(6.2831855f * (channel ? 660.0f : 440.0f) * t);
        return (frame / 22050) % 3 == 2 ? 1.3f * tone : 0.45f * tone;
    }
    // The stream's conversion, computed on its own: scale by 32768, round half to even, clamp.
    static int16_t expected(uint32_t frame, int channel) {
        double v = double(at(frame, channel)) * 32768.0;
        if (std::isnan(v)) return 0;
        v = std::nearbyint(v);
        return int16_t(v > 32600 ? 32600 : v < -32600 ? -32600 : v);
    }
};

struct SignalSource {
    std::atomic<bool> stopped{false};
    uint32_t framesRendered = 0;  // under the stream's lock
    uint32_t calls = 0;
    uint64_t allocationsAtFirstCall = 0;
    uint64_t allocationsSinceFirstCall = 0;

    static void render(void* context, float* buffer, uint32_t frames) {
        auto* self = static_cast<SignalSource*>(context);
        if (self->calls++ == 0) self->allocationsAtFirstCall = tAllocations;
        self->allocationsSinceFirstCall = tAllocations - self->allocationsAtFirstCall;
        for (uint32_t i = 0; i < frames; ++i) {
            bool on = !self->stopped.load(std::memory_order_relaxed);
            buffer[2 * i] = on ? TestSignal::at(self->framesRendered + i, 0) : 0.0f;
            buffer[2 * i + 1] = on ? TestSignal::at(self->framesRendered + i, 1) : 0.0f;
        }
        if (!self->stopped.load()) self->framesRendered += frames;
    }
};

TEST(AudioStreamRealTime, PlaysTheRenderOneRingLaterAndStopsAfterWhatTheRingHeld) {
    using namespace std::chrono_literals;
    SimulatedDevice device(SimulatedDevice::Pace::Clock);
    const uint32_t kRecord = 3 * 44100;
    device.startRecording(kRecord);
    SignalSource source;
    AudioStream stream;
    ASSERT_TRUE(stream.open(device, &SignalSource::render, &source));

    std::this_thread::sleep_for(1500ms);
    stream.lock();  // between two fills
    source.stopped = true;
    uint32_t heardBeforeStop = source.framesRendered;
    stream.unlock();
    std::this_thread::sleep_for(1600ms);
    stream.close();
    EXPECT_FALSE(device.isOpen());

    ASSERT_EQ(device.recordedFrames(), kRecord);
    ASSERT_GT(heardBeforeStop, 44100u);
    ASSERT_LT(heardBeforeStop + kRingFrames, kRecord - 8000);
    const std::vector<int16_t>& rec = device.recording();
    uint32_t mismatches = 0, firstMismatch = 0;
    for (uint32_t f = 0; f < kRecord; ++f) {
        for (int ch = 0; ch < 2; ++ch) {
            int16_t want = 0;
            if (f >= kRingFrames && f < kRingFrames + heardBeforeStop)
                want = TestSignal::expected(f - kRingFrames, ch);
            if (rec[2 * f + ch] != want && mismatches++ == 0) firstMismatch = f;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch;
    EXPECT_GT(source.calls, 100u);  // the worker cycled about every 21 ms
    EXPECT_EQ(source.allocationsSinceFirstCall, 0u) << "the worker's cycle allocated";
}

TEST(AudioStreamClose, ReleasesNothingUnderALateWorker) {
    using namespace std::chrono_literals;
    struct Blocking {
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        static void render(void* context, float* buffer, uint32_t frames) {
            auto* self = static_cast<Blocking*>(context);
            self->inside = true;
            while (!self->release) std::this_thread::sleep_for(1ms);
            for (uint32_t i = 0; i < 2 * frames; ++i) buffer[i] = 0.0f;
        }
    } source;
    SimulatedDevice device(SimulatedDevice::Pace::Clock);
    {
        AudioStream stream;
        ASSERT_TRUE(stream.open(device, &Blocking::render, &source));
        while (!source.inside) std::this_thread::sleep_for(1ms);
        auto start = std::chrono::steady_clock::now();
        stream.close();
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, 900ms);
        EXPECT_LT(waited, 5000ms);
        EXPECT_TRUE(device.isOpen());  // still in use by the worker
        source.release = true;
    }  // the stream waits for its worker before it goes
    EXPECT_FALSE(device.isOpen());
}

}  // namespace
}  // namespace vesperine
