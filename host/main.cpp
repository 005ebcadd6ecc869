// velgate-host: a command-line VST 2 host for Linux plug-ins.
#include <cstdio>

#include "host/CommandLine.h"
#include "host/EditorCommand.h"
#include "host/ExitCodes.h"
#include "host/RouteCommand.h"
#include "host/ScanCommand.h"
#include "host/Session.h"

int main(int argc, char** argv) {
  // Line by line, so that what was printed survives a plug-in that crashes the process.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  HostOptions options;
  const ParseResult parsed = parseCommandLine(argc, argv, options);
  if (!parsed.ok) {
    std::fprintf(stderr, "velgate-host: %s\n\n%s", parsed.error.c_str(), usageText());
    return kExitUsage;
  }
  if (options.command == "help") {
    std::fputs(parsed.help.c_str(), stdout);
    return kExitOk;
  }
  if (options.command == "editor") return runEditor(options);
  return runSession(options, [&](const PluginLoader& plugin, HostCallback& host) {
    if (options.command == "scan") return scanPlugin(options.pluginPath, plugin, host);
    if (options.command == "route") return routeMidiFile(options, plugin, host);
    return static_cast<int>(kExitOk);  // preset: the state options do the work
  });
}
