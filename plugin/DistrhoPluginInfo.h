// What the plug-in framework builds: a stereo instrument with MIDI input, no audio input, no
// parameters but its meters' outputs (nothing a host automates changes the sound), its song
// source as its state, and a window drawn with the framework's toolkit (NanoVG on OpenGL) that
// reaches the instance directly for the compiler's messages. The framework looks for this file
// by its name.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Vesperine"
#define DISTRHO_PLUGIN_NAME "Vesperine"
#define DISTRHO_PLUGIN_URI "urn:vesperine:instrument"
#define DISTRHO_PLUGIN_CLAP_ID "org.vesperine.instrument"

#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_UI_DEFAULT_WIDTH 460
#define DISTRHO_UI_DEFAULT_HEIGHT 220
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 0
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Synth|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "synthesizer", "stereo"
