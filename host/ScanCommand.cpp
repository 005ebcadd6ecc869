/*
 * Prints what a plug-in says about itself to standard output, from identity to parameters, with
 * the LV2 description for an LV2 plug-in only; the exit code is kExitOk whatever was printed.
 */
#include "host/ScanCommand.h"

#include <cstdio>

#include "host/ExitCodes.h"
#include "host/Lv2Effect.h"
#include "host/PluginScanner.h"
#include "host/PluginState.h"

int scanPlugin(const std::string& path, const PluginLoader& plugin, HostCallback& host) {
  const PluginScanner scanner(plugin);
  std::printf("Plug-in:         %s\n", path.c_str());
  scanner.printIdentity(stdout);
  if (plugin.isLv2()) lv2host::PrintLv2Description(plugin.effect(), stdout);
  std::printf("Wants MIDI:      %s\n", host.wantsMidi() ? "yes" : "no");
  scanner.printCanDos(stdout);
  scanner.printPrograms(stdout);
  PluginState(plugin).printParameters(stdout);
  return kExitOk;
}
