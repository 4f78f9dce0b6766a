// A minimal LV2 host on Debian's lilv: loads the plug-in by its URI from LV2_PATH and plays a
// song's events through it.   lv2_host URI EVENTS OUT.raw FRAMES SIZES [--rate HZ]
#include "tests/plugin/host_driver.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace vesperine::plugintest;

namespace {

// Shared by the host and the plug-in, which gets mapUri as a feature, so both sides use the same
// number for a URI. Entries are not removed, so an id stays valid for the whole run.
std::map<std::string, LV2_URID> uridTable;

// Looks the URI up first, so a repeated one gets its earlier id. A new one gets the table's size
// plus one: the first URI is 1, the second 2. Ids start at 1 because LV2 keeps 0 for "no id".
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    const auto found = uridTable.find(uri);
    if (found != uridTable.end()) return found->second;
    const LV2_URID id = static_cast<LV2_URID>(uridTable.size() + 1);
    uridTable[uri] = id;
    return id;
}

// The plug-in's framework asks for a worker when it has a state; these tests give it no work.
LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_ERR_UNKNOWN; }

}  // namespace

int main(int argc, char** argv) {
    double rate = 44100.0;
    if (!readHostArguments(argc, argv, "lv2_host URI EVENTS OUT.raw FRAMES SIZES [--rate HZ]", rate)) return 2;
    LilvWorld* world = lilv_world_new();
    // Scans the installed bundles; the lookup by URI below searches what this found.
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!plugin) {
        std::fprintf(stderr, "lv2_host: no plug-in %s in LV2_PATH\n", argv[1]);
        return 1;
    }

    LV2_URID_Map map{nullptr, mapUri};
    const int32_t maxBlock = static_cast<int32_t>(kMaxHostBuffer);
    const LV2_URID atomInt = mapUri(nullptr, LV2_ATOM__Int);
    // The option points at maxBlock instead of holding its value, and the entry of zeros ends the
    // array.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    // Promises that no run exceeds the maxBlockLength option, so the frames of each run must stay
    // within kMaxHostBuffer, which is also the length of left and right.
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Worker_Schedule worker{nullptr, scheduleWork};
    const LV2_Feature workerFeature{LV2_WORKER__schedule, &worker};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, &workerFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!instance) {
        std::fprintf(stderr, "lv2_host: cannot instantiate %s\n", argv[1]);
        return 1;
    }

    // The ports by their kind: two audio outputs and one atom input for MIDI.
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* outputClass = lilv_new_uri(world, LV2_CORE__OutputPort);
    std::vector<float> left(kMaxHostBuffer), right(kMaxHostBuffer);
    std::vector<uint64_t> sequenceStorage(8192);  // 64 KiB, 8-byte aligned
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequenceStorage.data());
    const uint32_t sequenceCapacity = static_cast<uint32_t>(sequenceStorage.size() * sizeof(uint64_t));
    int audioOutputs = 0;
    // The first audio output goes to left and any later one to right; the count is checked after
    // the loop, so a plug-in with one or three outputs is refused before it runs.
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        if (lilv_port_is_a(plugin, port, audioClass) && lilv_port_is_a(plugin, port, outputClass))
            lilv_instance_connect_port(instance, p, audioOutputs++ == 0 ? left.data() : right.data());
        else if (lilv_port_is_a(plugin, port, atomClass))
            lilv_instance_connect_port(instance, p, sequence);
        else
            lilv_instance_connect_port(instance, p, nullptr);
    }
    if (audioOutputs != 2) {
        std::fprintf(stderr, "lv2_host: %d audio outputs, not 2\n", audioOutputs);
        return 1;
    }

    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence);
    const LV2_URID midiType = mapUri(nullptr, LV2_MIDI__MidiEvent);
    lilv_instance_activate(instance);
    // The callback renders one block: it rebuilds the input sequence, runs the plug-in and copies
    // its output. It returns false when the events do not fit.
    const int status = driveHost(argv[2], argv[3], argv[4], argv[5],
        [&](float* l, float* r, uint32_t frames, const HostMidiEvent* events, uint32_t count) {
            sequence->atom.type = sequenceType;
            // Resets the size to the bare sequence body, which drops the previous block's events.
            lv2_atom_sequence_clear(sequence);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            for (uint32_t i = 0; i < count; ++i) {
                // The append copies header and data as one run of bytes, so the message must
                // directly follow the header.
                struct {
                    LV2_Atom_Event header;
                    uint8_t bytes[8];
                } event{};
                event.header.time.frames = static_cast<int64_t>(events[i].frame);
                event.header.body.size = events[i].size;
                event.header.body.type = midiType;
                std::memcpy(event.bytes, events[i].bytes, events[i].size);
                // The capacity counts only what follows the atom header: 65536 - 8 = 65528 bytes.
                // A 3-byte message takes 16 + 3 = 19 bytes, padded to 24.
                if (!lv2_atom_sequence_append_event(sequence, sequenceCapacity - sizeof(LV2_Atom), &event.header))
                    return false;
            }
            lilv_instance_run(instance, frames);
            // The ports stay connected to left and right, while l and r may differ from call to
            // call.
            std::memcpy(l, left.data(), frames * sizeof(float));
            std::memcpy(r, right.data(), frames * sizeof(float));
            return true;
        });
    // Teardown runs in reverse: the instance is deactivated before it is freed, and the world goes
    // last because the nodes were made from it.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_node_free(outputClass);
    lilv_node_free(atomClass);
    lilv_node_free(audioClass);
    lilv_node_free(uri);
    lilv_world_free(world);
    return status;
}
