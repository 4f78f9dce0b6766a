// A minimal VST3 host on the C headers of VST3's interfaces that the plug-in framework ships:
// loads the plug-in module and plays a song's events through it as a VST3 host delivers MIDI.
//   vst3_host PLUGIN.so EVENTS OUT.raw FRAMES SIZES [--rate HZ]
// Notes go as note events (a note-on of velocity 0 as a note-off), controllers, channel
// pressure and pitch bends as changes of the parameters that the plug-in's MIDI mapping names,
// all at their frames. VST3 has no event for a program change or a reset: a song that holds one
// is refused.
#include "tests/plugin/host_driver.h"
#include "tests/plugin/plugin_module.h"

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

using namespace vesperine::plugintest;

namespace {

// The host's objects are handed over as a pointer to their first member, the pointer to their
// table of functions; each function gets that pointer back as `self`.
v3_result V3_API noInterface(void*, const v3_tuid, void** object) {
    *object = nullptr;
    return V3_NO_INTERFACE;
}
uint32_t V3_API oneReference(void*) { return 1; }

struct EventList {
    const v3_event_list_cpp* table = &kTable;
    std::vector<v3_event> events;

    static uint32_t V3_API count(void* self) { return static_cast<uint32_t>(static_cast<EventList*>(self)->events.size()); }
    static v3_result V3_API get(void* self, int32_t index, v3_event* event) {
        const auto& events = static_cast<EventList*>(self)->events;
        if (index < 0 || static_cast<size_t>(index) >= events.size()) return V3_INVALID_ARG;
        *event = events[static_cast<size_t>(index)];
        return V3_OK;
    }
    static v3_result V3_API add(void*, v3_event*) { return V3_NOT_IMPLEMENTED; }
    static constexpr v3_event_list_cpp kTable{{noInterface, oneReference, oneReference}, {count, get, add}};
};

// The changes of one parameter in one process call: (frame, normalized value) in frame order.
struct ParamQueue {
    const v3_param_value_queue_cpp* table = &kTable;
    v3_param_id id = 0;
    std::vector<std::pair<int32_t, double>> points;

    static v3_param_id V3_API paramId(void* self) { return static_cast<ParamQueue*>(self)->id; }
    static int32_t V3_API count(void* self) { return static_cast<int32_t>(static_cast<ParamQueue*>(self)->points.size()); }
    static v3_result V3_API get(void* self, int32_t index, int32_t* frame, double* value) {
        const auto& points = static_cast<ParamQueue*>(self)->points;
        if (index < 0 || static_cast<size_t>(index) >= points.size()) return V3_INVALID_ARG;
        *frame = points[static_cast<size_t>(index)].first;
        *value = points[static_cast<size_t>(index)].second;
        return V3_OK;
    }
    static v3_result V3_API add(void* self, int32_t frame, double value, int32_t* index) {
        auto& points = static_cast<ParamQueue*>(self)->points;
        if (index) *index = static_cast<int32_t>(points.size());
        points.emplace_back(frame, value);
        return V3_OK;
    }
    static constexpr v3_param_value_queue_cpp kTable{{noInterface, oneReference, oneReference},
                                                     {paramId, count, get, add}};
};

// Every parameter changed in one process call, one queue each: the host's input, and where the
// plug-in reports its own changes (which this host drops).
struct ParamChanges {
    const v3_param_changes_cpp* table = &kTable;
    std::deque<ParamQueue> queues;  // a queue stays where it is while others are added

    ParamQueue& queue(v3_param_id id, int32_t* index = nullptr) {
        for (size_t i = 0; i < queues.size(); ++i) {
            if (queues[i].id != id) continue;
            if (index) *index = static_cast<int32_t>(i);
            return queues[i];
        }
        if (index) *index = static_cast<int32_t>(queues.size());
        queues.emplace_back().id = id;
        return queues.back();
    }
    static int32_t V3_API count(void* self) { return static_cast<int32_t>(static_cast<ParamChanges*>(self)->queues.size()); }
    static v3_param_value_queue** V3_API get(void* self, int32_t index) {
        auto& queues = static_cast<ParamChanges*>(self)->queues;
        if (index < 0 || static_cast<size_t>(index) >= queues.size()) return nullptr;
        return reinterpret_cast<v3_param_value_queue**>(&queues[static_cast<size_t>(index)]);
    }
    static v3_param_value_queue** V3_API add(void* self, v3_param_id* id, int32_t* index) {
        return reinterpret_cast<v3_param_value_queue**>(&static_cast<ParamChanges*>(self)->queue(*id, index));
    }
    static constexpr v3_param_changes_cpp kTable{{noInterface, oneReference, oneReference}, {count, get, add}};
};

// What VST3 makes of one MIDI message: a note event, or a point on the parameter that the MIDI
// mapping gives for its controller (128: channel pressure, 129: pitch bend). False for a
// message that VST3 cannot carry.
bool deliver(const HostMidiEvent& midi, v3_midi_mapping** mapping, EventList& events, ParamChanges& params) {
    const int kind = midi.bytes[0] & 0xF0;
    const int16_t channel = midi.bytes[0] & 0x0F;
    const int32_t frame = static_cast<int32_t>(midi.frame);
    if (kind == 0x80 || kind == 0x90 || kind == 0xA0) {
        v3_event event{};
        event.sample_offset = frame;
        const float velocity = midi.bytes[2] / 127.0f;
        if (kind == 0x90 && midi.bytes[2] != 0) {
            event.type = V3_EVENT_NOTE_ON;
            event.note_on = {channel, midi.bytes[1], 0.0f, velocity, 0, -1};
        } else if (kind == 0xA0) {
            event.type = V3_EVENT_POLY_PRESSURE;
            event.poly_pressure = {channel, midi.bytes[1], velocity, -1};
        } else {
            event.type = V3_EVENT_NOTE_OFF;
            event.note_off = {channel, midi.bytes[1], velocity, -1, 0.0f};
        }
        events.events.push_back(event);
        return true;
    }
    int16_t controller;
    double value;
    if (kind == 0xB0) {
        controller = midi.bytes[1];
        value = midi.bytes[2] / 127.0;
    } else if (kind == 0xD0) {
        controller = 128;
        value = midi.bytes[1] / 127.0;
    } else if (kind == 0xE0) {
        controller = 129;
        value = (midi.bytes[1] | midi.bytes[2] << 7) / 16384.0;
    } else {
        return false;
    }
    v3_param_id id = 0;
    if (v3_cpp_obj(mapping)->get_midi_controller_assignment(mapping, 0, channel, controller, &id) != V3_TRUE)
        return false;
    params.queue(id).points.emplace_back(frame, value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double rate = 44100.0;
    if (!readHostArguments(argc, argv, "vst3_host PLUGIN.so EVENTS OUT.raw FRAMES SIZES [--rate HZ]", rate)) return 2;
    const PluginModule module(argv[1]);
    using GetPluginFactory = v3_plugin_factory** (*)();
    const auto getFactory = module.symbol<GetPluginFactory>("GetPluginFactory");
    // A module's entry and exit: InitDll and ExitDll on Windows, ModuleEntry and ModuleExit
    // (with the module's handle) elsewhere.
#ifdef _WIN32
    const auto entry = module.symbol<bool (*)()>("InitDll");
    const auto moduleExit = module.symbol<bool (*)()>("ExitDll");
    const bool entered = entry && entry();
#else
    const auto entry = module.symbol<bool (*)(void*)>("ModuleEntry");
    const auto moduleExit = module.symbol<bool (*)()>("ModuleExit");
    const bool entered = entry && entry(module.handle());
#endif
    if (!entered || !moduleExit || !getFactory) {
        std::fprintf(stderr, "vst3_host: %s is not a VST3 module: %s\n", argv[1],
                     module.loaded() ? "no entry points" : module.error().c_str());
        return 1;
    }

    // The first class of the factory is the audio processor's component.
    v3_plugin_factory** factory = getFactory();
    v3_class_info info{};
    v3_component** component = nullptr;
    if (!factory || v3_cpp_obj(factory)->num_classes(factory) < 1 ||
        v3_cpp_obj(factory)->get_class_info(factory, 0, &info) != V3_OK ||
        std::strcmp(info.category, "Audio Module Class") != 0 ||
        v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&component)) != V3_OK ||
        v3_cpp_obj_initialize(component, nullptr) != V3_OK) {
        std::fprintf(stderr, "vst3_host: cannot create and initialise the plug-in's component\n");
        return 1;
    }
    v3_audio_processor** processor = nullptr;
    v3_midi_mapping** mapping = nullptr;
    if (v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor) != V3_OK ||
        v3_cpp_obj_query_interface(component, v3_midi_mapping_iid, &mapping) != V3_OK) {
        std::fprintf(stderr, "vst3_host: the plug-in has no audio processor or no MIDI mapping\n");
        return 1;
    }

    // As a host starts a plug-in: its buses, the processing set-up, then active and processing.
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, static_cast<int32_t>(kMaxHostBuffer), rate};
    if (v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, V3_OUTPUT) != 1 ||
        v3_cpp_obj(component)->activate_bus(component, V3_AUDIO, V3_OUTPUT, 0, true) != V3_OK ||
        v3_cpp_obj(component)->activate_bus(component, V3_EVENT, V3_INPUT, 0, true) != V3_OK ||
        v3_cpp_obj(processor)->setup_processing(processor, &setup) != V3_OK ||
        v3_cpp_obj(component)->set_active(component, true) != V3_OK ||
        v3_cpp_obj(processor)->set_processing(processor, true) != V3_OK) {
        std::fprintf(stderr, "vst3_host: cannot start the plug-in\n");
        return 1;
    }

    EventList events;
    ParamChanges input, output;
    const int status = driveHost(argv[2], argv[3], argv[4], argv[5],
        [&](float* left, float* right, uint32_t frames, const HostMidiEvent* midi, uint32_t count) {
            events.events.clear();
            input.queues.clear();
            output.queues.clear();
            for (uint32_t i = 0; i < count; ++i) {
                if (!deliver(midi[i], mapping, events, input)) {
                    std::fprintf(stderr, "vst3_host: VST3 cannot deliver the message %02X\n", midi[i].bytes[0]);
                    return false;
                }
            }
            float* channels[2] = {left, right};
            v3_audio_bus_buffers out{};
            out.num_channels = 2;
            out.channel_buffers_32 = channels;
            v3_process_data data{V3_REALTIME, V3_SAMPLE_32, static_cast<int32_t>(frames), 0, 1, nullptr, &out,
                                 reinterpret_cast<v3_param_changes**>(&input),
                                 reinterpret_cast<v3_param_changes**>(&output),
                                 reinterpret_cast<v3_event_list**>(&events), nullptr, nullptr};
            return v3_cpp_obj(processor)->process(processor, &data) == V3_OK;
        });
    v3_cpp_obj(processor)->set_processing(processor, false);
    v3_cpp_obj(component)->set_active(component, false);
    v3_cpp_obj_unref(processor);
    v3_cpp_obj_terminate(component);
    v3_cpp_obj_unref(component);
    v3_cpp_obj_unref(factory);
    moduleExit();
    return status;
}
