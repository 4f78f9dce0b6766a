// A minimal CLAP host on the CLAP headers that the plug-in framework ships: loads the plug-in
// module and plays a song's events through it as raw MIDI events.
//   clap_host PLUGIN.clap EVENTS OUT.raw FRAMES SIZES [--rate HZ] [--load-state FILE]
//             [--read-chunk N] [--after-activate] [--wait-for-source] [--save-state FILE]
//             [--window SECONDS]
// A state is loaded before activation (or after it, before the first process call), read N
// bytes at a time at most (the stream may return fewer than asked, as CLAP allows), and saved
// after the last process call. --wait-for-source polls the plug-in's saved state until it
// holds a song source's text (one the plug-in reads from the file that a state names) before
// the first process call. --window shows the plug-in's window (floating, on X11) before the
// first process call and keeps it for SECONDS after the last, calling its timer as a host does.
#include "tests/plugin/host_driver.h"
#include "tests/plugin/plugin_module.h"

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vesperine::plugintest;

namespace {

void noRequest(const clap_host_t*) {}

// What a window needs of its host: size requests (refused: the window keeps its size) and one
// timer, which the host's loop calls.
bool refuseResize(const clap_host_t*, uint32_t, uint32_t) { return false; }
bool acceptRequest(const clap_host_t*) { return true; }
void windowClosed(const clap_host_t*, bool) {}
const clap_host_gui_t kHostGui{noRequest, refuseResize, acceptRequest, acceptRequest, windowClosed};
bool gTimerRegistered = false;
bool registerTimer(const clap_host_t*, uint32_t, clap_id* id) {
    *id = 1;
    gTimerRegistered = true;
    return true;
}
bool unregisterTimer(const clap_host_t*, clap_id) {
    gTimerRegistered = false;
    return true;
}
const clap_host_timer_support_t kHostTimer{registerTimer, unregisterTimer};

const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kHostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kHostTimer;
    return nullptr;
}

struct InputEvents {
    std::vector<clap_event_midi_t> events;
    clap_input_events_t list{this, size, get};

    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->events.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        return &static_cast<const InputEvents*>(list->ctx)->events[index].header;
    }
};

bool dropOutput(const clap_output_events_t*, const clap_event_header_t*) { return true; }

struct StateBytes {
    std::vector<char> bytes;
    size_t at = 0;
    uint64_t chunk = 0;  // the most one read returns; 0: what is asked

    static int64_t read(const clap_istream_t* stream, void* buffer, uint64_t size) {
        auto* state = static_cast<StateBytes*>(stream->ctx);
        uint64_t n = state->bytes.size() - state->at;
        if (size < n) n = size;
        if (state->chunk != 0 && state->chunk < n) n = state->chunk;
        std::memcpy(buffer, state->bytes.data() + state->at, n);
        state->at += n;
        return static_cast<int64_t>(n);
    }
    static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
        auto* state = static_cast<StateBytes*>(stream->ctx);
        state->bytes.insert(state->bytes.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + size);
        return static_cast<int64_t>(size);
    }
};

bool readFile(const char* name, std::vector<char>& bytes) {
    std::FILE* in = std::fopen(name, "rb");
    if (!in) return false;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<char>(c));
    return std::fclose(in) == 0;
}

// The plug-in's state as it would save it now; empty if it does not save.
std::vector<char> savedState(const clap_plugin_t* plugin, const clap_plugin_state_t* extension) {
    StateBytes saved;
    const clap_ostream_t stream{&saved, StateBytes::write};
    if (!extension->save(plugin, &stream)) return {};
    return saved.bytes;
}

// A state saved with a "source" key whose value is not empty.
bool holdsSource(const std::vector<char>& state) {
    static const char kKey[] = "\0source\0";
    const auto at = std::search(state.begin(), state.end(), kKey, kKey + sizeof kKey - 1);
    return at != state.end() && at + sizeof kKey - 1 != state.end() && *(at + sizeof kKey - 1) != '\0';
}

bool writeFile(const char* name, const std::vector<char>& bytes) {
    std::FILE* out = std::fopen(name, "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    double rate = 44100.0;
    const char* loadState = nullptr;
    const char* saveState = nullptr;
    bool afterActivate = false, waitForSource = false;
    double windowSeconds = -1;
    StateBytes state;
    bool argsOk = argc >= 6;
    for (int i = 6; argsOk && i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--after-activate" || option == "--wait-for-source") {
            (option == "--after-activate" ? afterActivate : waitForSource) = true;
            --i;
            continue;
        }
        argsOk = i + 1 < argc;
        if (!argsOk) break;
        if (option == "--rate") rate = std::atof(argv[i + 1]);
        else if (option == "--load-state") loadState = argv[i + 1];
        else if (option == "--save-state") saveState = argv[i + 1];
        else if (option == "--window") windowSeconds = std::atof(argv[i + 1]);
        else if (option == "--read-chunk") state.chunk = std::strtoull(argv[i + 1], nullptr, 10);
        else argsOk = false;
    }
    if (!argsOk) {
        std::fprintf(stderr, "usage: clap_host PLUGIN.clap EVENTS OUT.raw FRAMES SIZES [--rate HZ] "
                             "[--load-state FILE] [--read-chunk N] [--after-activate] [--wait-for-source] "
                             "[--save-state FILE] [--window SECONDS]\n");
        return 2;
    }
    const PluginModule module(argv[1]);
    const auto* entry = module.symbol<const clap_plugin_entry_t*>("clap_entry");
    if (!entry || !entry->init(argv[1])) {
        std::fprintf(stderr, "clap_host: %s is not a CLAP module: %s\n", argv[1],
                     module.loaded() ? "no clap_entry" : module.error().c_str());
        return 1;
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* descriptor =
        factory && factory->get_plugin_count(factory) == 1 ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    const clap_host_t host{CLAP_VERSION, nullptr, "test host", "Vesperine", "", "1", hostExtension,
                           noRequest, noRequest, noRequest};
    const clap_plugin_t* plugin = descriptor ? factory->create_plugin(factory, &host, descriptor->id) : nullptr;
    if (!plugin || !plugin->init(plugin)) {
        std::fprintf(stderr, "clap_host: cannot create and initialise the plug-in\n");
        return 1;
    }
    // As a host opening a project: the state first, then activation; or as a host whose user
    // loads a preset into an active plug-in that has not played yet.
    const auto* stateExtension = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    if ((loadState || saveState) && !stateExtension) {
        std::fprintf(stderr, "clap_host: the plug-in has no state extension\n");
        return 1;
    }
    const auto load = [&] {
        const clap_istream_t stream{&state, StateBytes::read};
        if (!readFile(loadState, state.bytes) || !stateExtension->load(plugin, &stream)) {
            std::fprintf(stderr, "clap_host: the plug-in did not load the state %s\n", loadState);
            return false;
        }
        return true;
    };
    if (loadState && !afterActivate && !load()) return 1;
    if (!plugin->activate(plugin, rate, 1, kMaxHostBuffer) || !plugin->start_processing(plugin)) {
        std::fprintf(stderr, "clap_host: cannot activate the plug-in\n");
        return 1;
    }
    if (loadState && afterActivate && !load()) return 1;
    if (waitForSource) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!holdsSource(savedState(plugin, stateExtension))) {
            if (std::chrono::steady_clock::now() > end) {
                std::fprintf(stderr, "clap_host: the plug-in's state holds no source after ten seconds\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (windowSeconds >= 0) {
        if (!gui || !timer || !gui->create(plugin, CLAP_WINDOW_API_X11, true) || !gui->show(plugin)) {
            std::fprintf(stderr, "clap_host: the plug-in shows no window\n");
            return 1;
        }
        gui->suggest_title(plugin, "Vesperine test window");
    }

    InputEvents input;
    const clap_output_events_t output{nullptr, dropOutput};
    int64_t steadyTime = 0;
    const int status = driveHost(argv[2], argv[3], argv[4], argv[5],
        [&](float* left, float* right, uint32_t frames, const HostMidiEvent* events, uint32_t count) {
            input.events.clear();
            for (uint32_t i = 0; i < count; ++i) {
                clap_event_midi_t event{};
                event.header = {sizeof(clap_event_midi_t), static_cast<uint32_t>(events[i].frame),
                                CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
                event.port_index = 0;
                for (int b = 0; b < events[i].size; ++b) event.data[b] = events[i].bytes[b];
                input.events.push_back(event);
            }
            float* channels[2] = {left, right};
            clap_audio_buffer_t out{channels, nullptr, 2, 0, 0};
            const clap_process_t process{steadyTime, frames, nullptr, nullptr, &out, 0, 1, &input.list, &output};
            steadyTime += frames;
            return plugin->process(plugin, &process) != CLAP_PROCESS_ERROR;
        });
    if (status == 0 && saveState) {
        const std::vector<char> saved = savedState(plugin, stateExtension);
        if (saved.empty() || !writeFile(saveState, saved)) {
            std::fprintf(stderr, "clap_host: the plug-in did not save its state\n");
            return 1;
        }
    }
    if (windowSeconds >= 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowSeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (gTimerRegistered) timer->on_timer(plugin, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        gui->hide(plugin);
        gui->destroy(plugin);
    }
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    return status;
}
