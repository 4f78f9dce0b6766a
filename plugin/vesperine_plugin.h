// The plug-in: the framework's calls mapped onto the instrument. The same code is every format
// (CLAP, VST3, LV2); the framework's entry file for each is compiled beside it. The window
// reaches the instance directly for what it shows of the source.
#pragma once

#include "DistrhoPlugin.hpp"

#include "plugin/instrument.h"
#include "plugin/source_follower.h"

#include <atomic>
#include <cstring>
#include <string>

START_NAMESPACE_DISTRHO

// The state: the song source's file and the text of the sound that plays, so that a project
// sounds the same on a machine without the file. Setting the file loads it, and it is loaded
// again whenever it is saved; a restore compiles the saved text and only watches the file. An
// empty text is the built-in song's sound.
enum StateIndex : uint32_t { kStateFile, kStateSource, kStateCount };

class VesperinePlugin final : public Plugin {
public:
    VesperinePlugin()
        : Plugin(vesperine::Instrument::kLevelCount, 0, kStateCount), instrument_(getSampleRate()),
          follower_(instrument_) {}

    // For the window, on the host's main thread: the file followed and the compiler's last
    // message.
    std::string sourceFile() const { return follower_.path(); }
    std::string lastMessage() const { return instrument_.lastMessage(); }

protected:
    const char* getLabel() const override { return "Vesperine"; }
    const char* getDescription() const override {
        return "The synthesizer of the song player: 16 MIDI channels, channel 16 the speech generator";
    }
    const char* getMaker() const override { return "Vesperine"; }
    const char* getLicense() const override { return "MIT"; }
    uint32_t getVersion() const override {
        return d_version(VESPERINE_VERSION_MAJOR, VESPERINE_VERSION_MINOR, VESPERINE_VERSION_PATCH);
    }
    int64_t getUniqueId() const override { return d_cconst('V', 's', 'p', 'r'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        port.groupId = kPortGroupStereo;
        Plugin::initAudioPort(input, index, port);
    }

    // The meters, for the window: output parameters, which every format carries from the audio
    // thread to a window that may run in another process (LV2's control output ports), and which
    // a host neither automates nor saves. Channels 1 to 16, then the master; 0..1, full scale 1.
    void initParameter(uint32_t index, Parameter& parameter) override {
        parameter.hints = kParameterIsOutput;
        parameter.ranges = ParameterRanges(0.0f, 0.0f, 1.0f);
        if (index < vesperine::kChannelCount) {
            parameter.name = String("Channel ") + String(index + 1) + String(" level");
            parameter.symbol = String("level") + String(index + 1);
        } else {
            parameter.name = "Master level";
            parameter.symbol = "master";
        }
        parameter.unit = "";
    }
    float getParameterValue(uint32_t index) const override {
        return index < vesperine::Instrument::kLevelCount ? levels_[index].load(std::memory_order_relaxed) : 0.0f;
    }
    void setParameterValue(uint32_t, float) override {}  // outputs alone

    void initState(uint32_t index, State& state) override {
        state.key = index == kStateFile ? "file" : "source";
        state.label = index == kStateFile ? "Song source file" : "Song source";
        state.hints = kStateIsOnlyForDSP;
    }

    // The host's main thread (or a worker's), possibly while run() plays: the new sound is
    // handed over without a lock. The framework restores the keys in their order, the file
    // first: the saved text, loaded after it, overtakes the file's read.
    void setState(const char* key, const char* value) override {
        if (std::strcmp(key, "file") == 0) {
            follower_.follow(value);
        } else if (std::strcmp(key, "source") == 0) {
            const std::string file = follower_.path();
            if (!instrument_.load(value, file.empty() ? "song source" : file))
                d_stderr2("Vesperine: %s", instrument_.lastMessage().c_str());
        }
    }

    // What a host saves: the file followed and the text of the sound that plays, which the
    // follower may have loaded since the host last set it.
    String getState(const char* key) const override {
        if (std::strcmp(key, "file") == 0) return String(follower_.path().c_str());
        if (std::strcmp(key, "source") == 0) return String(instrument_.sourceText().c_str());
        return String();
    }

    void activate() override { instrument_.activate(getSampleRate()); }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t eventCount) override {
        instrument_.run(outputs[0], outputs[1], frames, events, eventCount);
        float levels[vesperine::Instrument::kLevelCount];
        instrument_.levels(levels);
        for (int i = 0; i < vesperine::Instrument::kLevelCount; ++i) levels_[i].store(levels[i], std::memory_order_relaxed);
    }

private:
    vesperine::Instrument instrument_;
    vesperine::SourceFollower follower_;  // after the instrument: its thread stops first
    std::atomic<float> levels_[vesperine::Instrument::kLevelCount] = {};  // written by run()
};

END_NAMESPACE_DISTRHO
