#include "jack/RouterOptions.h"

#include <CLI/CLI.hpp>
#include <cstdio>

ParsedOptions ParseRouterOptions(int argc, char** argv) {
  ParsedOptions parsed;
  RouterOptions& o = parsed.options;
  CLI::App app{
      "Velgate-Router as a JACK MIDI client: one MIDI input, one MIDI output, the plug-in's routing\n"
      "between them and its editor in a window of its own.",
      "velgate-router-jack"};
  app.add_option("--name", o.name, "JACK client name (default Velgate-Router); a second client of the same name is refused")
      ->type_name("NAME");
  app.add_option("--server", o.server, "JACK server name (default: JACK_DEFAULT_SERVER or the default server)")
      ->type_name("NAME");
  app.add_option("--connect-in", o.connectIn, "connect this MIDI output port to our input at start; may be repeated")
      ->type_name("PORT")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--connect-out", o.connectOut, "connect our output to this MIDI input port at start; may be repeated")
      ->type_name("PORT")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--preset", o.preset, "load a program (.fxp) or a bank (.fxb) at start, over the saved state")
      ->type_name("FILE");
  app.add_option("--state", o.state,
                 "the state file that keeps the bank (default $XDG_CONFIG_HOME/velgate-router/NAME.fxb, or\n"
                 "NAME@SERVER.fxb on a server other than the default one)")
      ->type_name("FILE");
  app.add_flag("--no-gui", o.noGui, "run without the editor window");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    parsed.exit = true;
    parsed.exitCode = app.exit(error) == 0 ? kRouterOk : kRouterUsage;
    return parsed;
  }
  if (o.name.empty()) {
    std::fprintf(stderr, "velgate-router-jack: --name must not be empty\n");
    parsed.exit = true;
    parsed.exitCode = kRouterUsage;
  }
  return parsed;
}
