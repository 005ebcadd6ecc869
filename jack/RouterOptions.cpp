/*
 * Turns argv into a ParsedOptions with CLI11. Options are bound to fields of the result, so
 * parsing writes straight into them and an option not given keeps its default from RouterOptions.
 * Help and errors do not end the process here: they come back as exit with an exit code, which the
 * caller has to check before using the options. Ports and files are taken as plain text, without a
 * look at whether they exist.
 */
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
  // expected(1) makes each flag take one value, not a run of words, and TakeAll gathers the
  // repeats: --connect-in a --connect-in b gives {a, b}.
  app.add_option("--connect-in", o.connectIn,
                 "connect this MIDI output port to our input, once it exists and again when it comes\n"
                 "back; may be repeated")
      ->type_name("PORT")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--connect-out", o.connectOut,
                 "connect our output to this MIDI input port, once it exists and again when it comes\n"
                 "back; may be repeated")
      ->type_name("PORT")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--preset", o.preset,
                 "seed the state from a program (.fxp) or a bank (.fxb): where there is no state yet, or\n"
                 "where the preset is not what the state was last seeded from (the state replaced is kept\n"
                 "aside as STATE.replaced-DATE)")
      ->type_name("FILE");
  app.add_option("--state", o.state,
                 "the state file that keeps the bank (default $XDG_CONFIG_HOME/velgate-router/NAME.fxb, or\n"
                 "NAME@SERVER.fxb on a server other than the default one)")
      ->type_name("FILE");
  app.add_flag("--no-gui", o.noGui, "run without the editor window");
  app.add_flag("--exit-on-server-loss", o.exitOnServerLoss,
               "end (exit code 3) when the JACK server goes away, instead of waiting for it to come back");
  app.footer(
      "Under a session manager (NSM_URL set) the client name and the state file come from the manager.\n"
      "Exit codes: 0 ended by the user, 1 a bad command line, 2 bad input (a preset, a port, a name,\n"
      "the state path), 3 no JACK server, 4 any other failure (the state could not be saved at exit).");
  // A null or empty argv[0] keeps the default.
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != 0) o.executable = argv[0];
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    parsed.exit = true;
    // app.exit prints the help or the error and returns 0 for --help; CLI11's various nonzero
    // codes become 1, because 2 to 4 mean other things here.
    parsed.exitCode = app.exit(error) == 0 ? kRouterOk : kRouterUsage;
    return parsed;
  }
  // Only an explicitly empty --name gets here, as the default is not empty.
  if (o.name.empty()) {
    std::fprintf(stderr, "velgate-router-jack: --name must not be empty\n");
    parsed.exit = true;
    parsed.exitCode = kRouterUsage;
  }
  return parsed;
}
