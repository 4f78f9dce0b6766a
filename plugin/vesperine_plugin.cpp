// The plug-in's entry for the framework.
#include "plugin/vesperine_plugin.h"

START_NAMESPACE_DISTRHO

Plugin* createPlugin() { return new VesperinePlugin(); }

END_NAMESPACE_DISTRHO
