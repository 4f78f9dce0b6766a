// The plug-in: the framework's calls mapped onto the instrument. The same code is every format
// (CLAP, VST3, LV2); the framework's entry file for each is compiled beside it.
#include "DistrhoPlugin.hpp"

#include "plugin/instrument.h"

#include <string>

START_NAMESPACE_DISTRHO

// The state: the song source's file name (for messages) and its text, so that a project sounds
// the same on a machine without the file. An empty text is the built-in song's sound.
enum StateIndex : uint32_t { kStateFile, kStateSource, kStateCount };

class VesperinePlugin final : public Plugin {
public:
    VesperinePlugin() : Plugin(0, 0, kStateCount), instrument_(getSampleRate()) {}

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

    void initState(uint32_t index, State& state) override {
        state.key = index == kStateFile ? "file" : "source";
        state.label = index == kStateFile ? "Song source file" : "Song source";
        state.hints = kStateIsOnlyForDSP;
    }

    // The host's control thread, possibly while run() plays: the new sound is handed over
    // without a lock. The framework restores the keys in their order: the file's name first.
    void setState(const char* key, const char* value) override {
        if (std::string(key) == "file") {
            fileName_ = value;
        } else if (!instrument_.load(value, fileName_.empty() ? "song source" : fileName_)) {
            d_stderr2("Vesperine: %s", instrument_.lastMessage().c_str());
        }
    }

    void activate() override { instrument_.activate(getSampleRate()); }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t eventCount) override {
        instrument_.run(outputs[0], outputs[1], frames, events, eventCount);
    }

private:
    vesperine::Instrument instrument_;
    std::string fileName_;
};

Plugin* createPlugin() { return new VesperinePlugin(); }

END_NAMESPACE_DISTRHO
