// The plug-in: the framework's calls mapped onto the instrument. The same code is every format
// (CLAP, VST3, LV2); the framework's entry file for each is compiled beside it.
#include "DistrhoPlugin.hpp"

#include "plugin/instrument.h"

START_NAMESPACE_DISTRHO

class VesperinePlugin final : public Plugin {
public:
    VesperinePlugin() : Plugin(0, 0, 0), instrument_(getSampleRate()) {}

protected:
    const char* getLabel() const override { return "Vesperine"; }
    const char* getDescription() const override {
        return "The synthesizer of the song player: 16 MIDI channels, channel 16 the speech generator";
    }
    const char* getMaker() const override { return "Vesperine"; }
    const char* getLicense() const override { return "All rights reserved"; }
    uint32_t getVersion() const override {
        return d_version(VESPERINE_VERSION_MAJOR, VESPERINE_VERSION_MINOR, VESPERINE_VERSION_PATCH);
    }
    int64_t getUniqueId() const override { return d_cconst('V', 's', 'p', 'r'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        port.groupId = kPortGroupStereo;
        Plugin::initAudioPort(input, index, port);
    }

    void activate() override { instrument_.activate(getSampleRate()); }

    void run(const float**, float** outputs, uint32_t frames, const MidiEvent* events, uint32_t eventCount) override {
        instrument_.run(outputs[0], outputs[1], frames, events, eventCount);
    }

private:
    vesperine::Instrument instrument_;
};

Plugin* createPlugin() { return new VesperinePlugin(); }

END_NAMESPACE_DISTRHO
