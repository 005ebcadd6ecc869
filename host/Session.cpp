/*
 * Runs one plug-in from loading to unloading around a command's body. The state options are
 * applied while the plug-in is still switched off, the body runs between the two effMainsChanged
 * calls, and the state is shown and saved only after a body that returned kExitOk. The first
 * failure gives the exit code and skips the later steps, except that a loaded plug-in is still
 * unloaded.
 */
#include "host/Session.h"

#include <cstdio>

#include "host/ExitCodes.h"
#include "host/PluginState.h"

namespace {

int report(const StateResult& result) {
  std::fprintf(stderr, "velgate-host: %s\n", result.error.c_str());
  return result.exitCode;
}

// Goes from the widest option to the narrowest, so that a later one edits what an earlier one
// loaded instead of being overwritten by it. Stops at the first failure and undoes nothing applied
// before it.
int loadState(const HostOptions& o, const PluginState& state) {
  if (!o.loadBank.empty()) {
    if (const StateResult r = state.loadBank(o.loadBank); !r.ok) return report(r);
  }
  if (o.selectProgram) {
    if (const StateResult r = state.selectProgram(*o.selectProgram); !r.ok) return report(r);
  }
  if (!o.loadProgram.empty()) {
    if (const StateResult r = state.loadProgram(o.loadProgram); !r.ok) return report(r);
  }
  for (const auto& [index, value] : o.params) {
    if (const StateResult r = state.setParameter(index, value); !r.ok) return report(r);
  }
  if (o.routeEdits.any()) {
    if (const StateResult r = state.editRoutes(o.routeEdits); !r.ok) return report(r);
  }
  return kExitOk;
}

int saveState(const HostOptions& o, const PluginState& state) {
  if (o.showParams) state.printParameters(stdout);
  if (o.showRoutes) {
    if (const StateResult r = state.printRoutes(stdout); !r.ok) return report(r);
  }
  if (!o.saveBank.empty()) {
    if (const StateResult r = state.saveBank(o.saveBank); !r.ok) return report(r);
    std::printf("Saved the bank to %s\n", o.saveBank.c_str());
  }
  if (!o.saveProgram.empty()) {
    if (const StateResult r = state.saveProgram(o.saveProgram); !r.ok) return report(r);
    std::printf("Saved the program to %s\n", o.saveProgram.c_str());
  }
  return kExitOk;
}

}  // namespace

int runSession(const HostOptions& o, const SessionBody& body) {
  HostCallback host(o.host, directoryOf(o.pluginPath));
  PluginLoader plugin(o.host.trace);
  const LoadResult loaded = plugin.load(o.pluginPath, &HostCallback::callback);
  if (loaded.status != LoadStatus::Loaded) {
    std::fprintf(stderr, "velgate-host: %s: %s\n", o.pluginPath.c_str(), loaded.message.c_str());
    return loaded.status == LoadStatus::Refused ? kExitRefused : kExitNotLoadable;
  }
  plugin.dispatch(effOpen);
  plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(o.host.sampleRate));
  plugin.dispatch(effSetBlockSize, 0, o.host.blockSize);

  const PluginState state(plugin);
  int code = loadState(o, state);
  if (code == kExitOk) {
    // Reached only when every state option succeeded. Switching off in the same branch keeps the
    // two calls paired, even when the body or a save fails.
    plugin.dispatch(effMainsChanged, 0, 1);
    code = body(plugin, host);
    if (code == kExitOk) code = saveState(o, state);
    plugin.dispatch(effMainsChanged, 0, 0);
  }
  std::fflush(stdout);
  plugin.unload();
  return code;
}
