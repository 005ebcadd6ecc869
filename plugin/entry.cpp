// The shared object's exported entry points and its load and unload sequence.
#include "plugin/PluginEntry.h"
#include "plugin/ProcessObjects.h"

namespace {

const ProcessLifetime lifetime;

}  // namespace

// 64-bit hosts look for this name first; older hosts call main.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  return CreatePluginEffect(host);
}

// The historical entry point of Linux VST 2 plug-ins: a function called main that takes
// the host callback. It is never the process's own main.
extern "C" __attribute__((visibility("default"))) AEffect* main_plugin(audioMasterCallback host) asm("main");
extern "C" AEffect* main_plugin(audioMasterCallback host) { return CreatePluginEffect(host); }
