/*
 * Turns argv into a HostOptions and reports success, an error text or a help text through
 * ParseResult. The first word is checked by hand, then CLI11 parses the rest for the chosen
 * sub-command, storing plain values straight into the HostOptions and the texts that need more
 * checks into a RawOptions. finish then parses those texts, appends the results to the lists in
 * the HostOptions and tests the conditions that span several options. A failure leaves the
 * HostOptions partly filled, so its contents count only when ok is true.
 */
#include "host/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// Written by hand and separate from the descriptions given to CLI11 below, so a changed option has
// to be edited in both. Defaults are repeated too: the 2 of --tail-blocks stands here, in the
// option's description and as the initial value in HostOptions. The exit codes appear again in the
// footer of each sub-command.
constexpr const char* kUsage = R"(Usage: velgate-host <command> <plugin.so> [options]

Commands:
  scan <plugin.so>     print the plug-in's identity, capabilities, programs and parameters
  route <plugin.so> --in IN.mid --out OUT.mid
                       send a Standard MIDI File through the plug-in, block by block, and
                       write what it sends back
  preset <plugin.so>   only load, change, show and save the plug-in's state (options below)
  editor <plugin.so>   open the plug-in's editor in an X window on $DISPLAY
  help                 print this text

Host identity (also from VELGATE_HOST_PRODUCT, VELGATE_HOST_VENDOR, VELGATE_HOST_VENDOR_VERSION,
VELGATE_HOST_VERSION, VELGATE_HOST_SIZE_WINDOW):
  --host-product TEXT         product string the host reports (default "velgate-host")
  --host-vendor TEXT          vendor string (default "Velgate")
  --host-vendor-version N     vendor version (default 100)
  --host-version N            answer to audioMasterVersion (default 2400; 0 makes plug-ins refuse)
  --size-window yes|no        whether the host can do "sizeWindow" (default yes)
  --trace                     print every request between host and plug-in on standard error

State (any command; loaded in this order before it runs, shown and saved after it):
  --bank FILE.fxb             load a bank
  --set-program N             select program N (from 0)
  --program FILE.fxp          load a program into the current program
  --param I=V                 set parameter I to V (0 to 1); may be repeated
  --show-params               print every parameter's name, display and label
  --save-bank FILE.fxb        save all programs as a bank
  --save-program FILE.fxp     save the current program

Routes of the current program (Velgate-Router only; after the parameters, in this order):
  --clear-routes              remove every route
  --identity-routes           every controller to itself on the input's channel (the default)
  --unroute IN:OUT            remove the route from controller IN to controller OUT; may be repeated
  --route IN:OUT              route controller IN (0 to 127) to OUT on the input's channel
  --route IN:OUT@CH[,CH...]   ... on the listed output channels (1 to 16); may be repeated
  --unmap IN:OUT              remove the value map of a route; may be repeated
  --map IN:OUT=IL-IH:OL-OH[,curve=C][,drop][,switch]
                              map the route's values: input range IL-IH (0 to 127) onto the
                              output range OL-OH (OL above OH inverts); curve=C bends it (-3
                              to 3); drop sends nothing outside the input range (else the
                              nearest end); switch sends OH from the middle of the input range
                              up and OL below it, only when that side changes; may be repeated
  --name TEXT                 rename the current program
  --show-routes               print the routes that differ from the identity routing, with their maps
Processing:
  --rate R                    sample rate in Hz (default 44100)
  --block N                   block size in samples (default 256)

route:
  --in FILE.mid               Standard MIDI File to send (format 0 or 1)
  --out FILE.mid              where to write the events the plug-in sends back
  --table                     print input and output events side by side, block by block
  --tail-blocks N             blocks to run after the last input event (default 2)

editor:
  --seconds S                 how long to keep the editor open (default 1)
  --cycles N                  load, open, close and unload the plug-in N times (default 1)
  --screenshot FILE.png       save the editor window as a picture before it closes
  --events forward|idle       forward: hand over the display and forward the X events of the
                              plug-in's windows through _XEventProc, and call idle; idle: hand
                              over no display and only call idle, every 66 ms (default forward)
  --action STEP               a step run while the editor is open, in order; may be repeated:
                                wait MS | click X Y [left|middle|right] [shift|control|alt]...
                                press X Y [BUTTON] | move X Y | release [BUTTON]
                                param I=V | program N | pixel X Y [R G B] | screenshot FILE.png
                                close | open | drag X1 Y1 X2 Y2 N MS | idle on|off | cursor
                                cc C V [CH] | key NAME
                              (X Y in pixels of the editor window; pixel prints the colour there,
                              after waiting up to 3 s for R G B when they are given; drag presses,
                              makes N motions MS ms apart without idle calls and releases; idle
                              off makes no idle calls and answers no callback until idle on;
                              cursor prints the cursor the server shows; cc plays a block with
                              controller C at value V on channel CH (default 1) into the plug-in;
                              key presses and releases a key by its X name, such as Escape)
  --log-calls                 print the plug-in's callbacks (but its audio requests) per step,
                              with the thread each came on (host, audio or other)
  --blocking-calls            callbacks from other threads wait for the host's thread to answer
  --audio                     an audio thread processes blocks with controller events meanwhile
  --stream N                  an audio thread plays N controllers a second, one block each,
                              sweeping controllers 0 to 127 on channel 1

Each command prints its options with --help, e.g. velgate-host preset --help.

Exit codes: 0 success, 1 usage error, 2 the plug-in refused to load, 3 not a loadable plug-in,
4 a preset or MIDI file that cannot be read or written, is invalid or was refused,
5 any other failure.
)";

// The braces fill ParseResult by position (ok, error, help), so reordering its fields would break
// this and the other returns.
ParseResult failure(std::string error) { return {false, std::move(error), {}}; }

// Splits at the first "=" and accepts the pair only if both halves are numbers to their last
// character. "7=0.5" gives {7, 0.5}; "1=2=3" fails because strtod stops at the second "=". Whether
// the plug-in has a parameter with that index is not checked here. `out` is written only on
// success.
bool parseParam(const std::string& text, std::pair<int, float>& out) {
  const std::size_t eq = text.find('=');
  // An empty half has to be refused here: strtoll and strtod turn empty text into 0 with `end` on
  // the terminator, which the later tests would accept, so "=0.5" would set parameter 0.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  const std::string index = text.substr(0, eq);
  const std::string value = text.substr(eq + 1);
  // Cleared because the conversions set errno on overflow but do not reset it on success. One
  // reset serves both, since a nonzero errno after strtoll returns before strtod runs.
  errno = 0;
  char* end = nullptr;
  const long long i = std::strtoll(index.c_str(), &end, 10);
  // The upper bound is the largest 32-bit int, so the cast below cannot change the number:
  // 2147483648 is refused rather than wrapped to a negative index.
  if (errno != 0 || *end != '\0' || i < 0 || i > 0x7fffffff) return false;
  const double v = std::strtod(value.c_str(), &end);
  // isfinite is needed beside the range test because NaN, which strtod reads from "nan", compares
  // false with both bounds and would pass.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  out = {static_cast<int>(i), static_cast<float>(v)};
  return true;
}

// One value each time the option is given, all of them kept in order.
CLI::Option* repeatable(CLI::Option* option) {
  // TakeAll is what permits repetition: under CLI11's default policy a second use would exceed
  // expected(1) and be an error. The order is kept within one option, not between different
  // options. The option is returned so that callers can go on chaining.
  return option->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The raw texts of the options whose values are checked after parsing.
struct RawOptions {
  // The -1 does not reach HostOptions: finish copies this value only when the option was given,
  // and otherwise the optional there stays empty.
  int selectProgram = -1;
  std::vector<std::string> params;
  std::vector<std::string> routes;
  std::vector<std::string> unroutes;
  std::vector<std::string> unmaps;
  std::vector<std::string> maps;
  std::string name;
};

// What every command takes: the plug-in, the host's identity, the state, the processing.
void addCommon(CLI::App& command, HostOptions& o, RawOptions& raw) {
  // Not marked as required, so CLI11 accepts a command line without it and finish reports the
  // missing plug-in in its own words.
  command.add_option("plugin", o.pluginPath, "the plug-in's shared object")->type_name("PLUGIN.so");

  // Attaches an environment variable to the option. CLI11 consults it only when the option is
  // absent from the command line, and with neither the field keeps its initial value. The generic
  // `value` lets one helper bind fields of different types.
  const auto identity = [&](const char* name, auto& value, const char* env, const char* what) {
    return command.add_option(name, value, what)->envname(env)->group("Host identity");
  };
  identity("--host-product", o.host.product, "VELGATE_HOST_PRODUCT", "product string the host reports")
      ->type_name("TEXT");
  identity("--host-vendor", o.host.vendor, "VELGATE_HOST_VENDOR", "vendor string")->type_name("TEXT");
  // The field is as wide as a pointer, but the range keeps it to the non-negative values of a
  // 32-bit int.
  identity("--host-vendor-version", o.host.vendorVersion, "VELGATE_HOST_VENDOR_VERSION", "vendor version")
      ->check(CLI::Range(VstIntPtr{0}, VstIntPtr{0x7fffffff}));
  identity("--host-version", o.host.hostVersion, "VELGATE_HOST_VERSION",
           "answer to audioMasterVersion (0 makes plug-ins refuse)")
      ->check(CLI::Range(VstIntPtr{0}, VstIntPtr{0x7fffffff}));
  identity("--size-window", o.host.canSizeWindow, "VELGATE_HOST_SIZE_WINDOW", "whether the host can do sizeWindow")
      ->type_name("yes|no");
  command.add_flag("--trace", o.host.trace, "print every request between host and plug-in on standard error")
      ->group("Host identity");

  // CLI11 groups options by this exact text and prints it as their heading in --help, so the
  // options share one variable.
  const char* state = "State (loaded in this order before the command, shown and saved after it)";
  command.add_option("--bank", o.loadBank, "load a bank")->type_name("FILE.fxb")->group(state);
  command.add_option("--set-program", raw.selectProgram, "select program N (from 0)")
      ->check(CLI::NonNegativeNumber)->type_name("N")->group(state);
  command.add_option("--program", o.loadProgram, "load a program into the current program")
      ->type_name("FILE.fxp")->group(state);
  repeatable(command.add_option("--param", raw.params, "set parameter I to V (0 to 1); may be repeated"))
      ->type_name("I=V")->group(state);
  command.add_flag("--show-params", o.showParams, "print every parameter's name, display and label")->group(state);
  command.add_option("--save-bank", o.saveBank, "save all programs as a bank")->type_name("FILE.fxb")->group(state);
  command.add_option("--save-program", o.saveProgram, "save the current program")->type_name("FILE.fxp")->group(state);

  const char* routes = "Routes of the current program (Velgate-Router only; applied after the parameters, in this order)";
  command.add_flag("--clear-routes", o.routeEdits.clear, "remove every route")->group(routes);
  // excludes looks the other option up by name at once and throws if it does not exist yet, so
  // --clear-routes has to be added first. Giving both flags is then a parse error.
  command.add_flag("--identity-routes", o.routeEdits.identity,
                   "every controller to itself on the input's channel (the default routing)")
      ->group(routes)->excludes("--clear-routes");
  repeatable(command.add_option("--unroute", raw.unroutes, "remove a route; may be repeated"))
      ->type_name("IN:OUT")->group(routes);
  repeatable(command.add_option("--route", raw.routes,
                                "route controller IN (0 to 127) to OUT, on the input's channel or on the listed "
                                "output channels (1 to 16); may be repeated"))
      ->type_name("IN:OUT[@CH,...]")->group(routes);
  repeatable(command.add_option("--unmap", raw.unmaps, "remove the value map of a route; may be repeated"))
      ->type_name("IN:OUT")->group(routes);
  repeatable(command.add_option("--map", raw.maps,
                                "map the route's values from the input range IL-IH onto the output range OL-OH "
                                "(OL above OH inverts), bent by curve=C (-3 to 3); drop: nothing outside the input "
                                "range (else its nearest end); switch: OH from the middle of the input range up, OL "
                                "below, sent when the side changes; may be repeated"))
      ->type_name("IN:OUT=IL-IH:OL-OH[,curve=C][,drop][,switch]")->group(routes);
  command.add_option("--name", raw.name, "rename the current program")->type_name("TEXT")->group(routes);
  command.add_flag("--show-routes", o.showRoutes, "print the routes that differ from the identity routing, with their maps")
      ->group(routes);

  command.add_option("--rate", o.host.sampleRate, "sample rate in Hz (default 44100)")
      ->check(CLI::Range(1000.0, 1536000.0))->group("Processing");
  command.add_option("--block", o.host.blockSize, "block size in samples (default 256)")
      ->check(CLI::Range(1, 65536))->group("Processing");
}

// The checks CLI11 cannot make: the parameter pairs and the route texts.
ParseResult finish(const CLI::App& command, HostOptions& o, const RawOptions& raw) {
  // Catches both a missing plug-in argument and one given as empty text.
  if (o.pluginPath.empty()) return failure("no plug-in given");
  // Asks whether the option was given rather than looking at the number, as program 0 is a valid
  // choice.
  if (command.count("--set-program") > 0) o.selectProgram = raw.selectProgram;
  for (const std::string& text : raw.params) {
    std::pair<int, float> param;
    if (!parseParam(text, param)) {
      return failure("--param: INDEX=VALUE with a value from 0 to 1 expected, got \"" + text + "\"");
    }
    // Repeated indexes are kept: "3=0.2" followed by "3=0.8" leaves two entries in command-line
    // order.
    o.params.push_back(param);
  }
  std::string error;
  // Each row ties the raw texts to the option name for messages and to the list that receives the
  // results. The rows must have one tuple type, so the three lists share an element type. Errors
  // are found in row order: a bad --unroute is reported before a bad --route, wherever they stood
  // on the command line.
  for (const auto& [texts, option, list] : {std::tuple{&raw.unroutes, "--unroute", &o.routeEdits.unroutes},
                                            std::tuple{&raw.routes, "--route", &o.routeEdits.routes},
                                            std::tuple{&raw.unmaps, "--unmap", &o.routeEdits.unmaps}}) {
    for (const std::string& text : *texts) {
      RouteArgument route;
      // The comparison of addresses is true for --route alone, the one of the three whose usage
      // text has a channel list.
      if (!parseRouteArgument(option, text, list == &o.routeEdits.routes, route, error)) return failure(error);
      list->push_back(route);
    }
  }
  // Kept out of the loop above because maps have their own parser and result type.
  for (const std::string& text : raw.maps) {
    MapArgument map;
    if (!parseMapArgument(text, map, error)) return failure(error);
    o.routeEdits.maps.push_back(map);
  }
  // Decided by whether the option was given, not by the text, so an empty name also goes through
  // checkProgramName instead of passing for no rename.
  if (command.count("--name") > 0) {
    if (!checkProgramName(raw.name, error)) return failure(error);
    o.routeEdits.rename = true;
    o.routeEdits.name = raw.name;
  }
  // Depends on o.command being set before finish is called. It comes last, so a malformed
  // parameter or route is reported before missing files.
  if (o.command == "route" && (o.inPath.empty() || o.outPath.empty())) return failure("route needs --in and --out");
  return {true, {}, {}};
}

}  // namespace

// The text is a constant that lives as long as the program; callers must not free it.
const char* usageText() { return kUsage; }

// Expects a fresh HostOptions: finish appends to its lists, so entries from an earlier call would
// remain in a reused one.
ParseResult parseCommandLine(int argc, const char* const* argv, HostOptions& o) {
  if (argc < 2) return failure("no command given");
  const std::string_view first = argv[1];
  // Handled before CLI11, which has no sub-command called help; this gives the full handwritten
  // text. Further words after it are ignored.
  if (first == "help" || first == "--help" || first == "-h") {
    o.command = "help";
    return {true, {}, kUsage};
  }
  // The command has to be the first argument, so "--trace scan x.so" fails here with "--trace" as
  // the unknown command. A new command needs its name both in this test and among the sub-commands
  // below.
  if (first != "scan" && first != "route" && first != "preset" && first != "editor") {
    return failure("unknown command \"" + std::string(first) + "\"");
  }

  CLI::App app("velgate-host: a command-line VST 2 host for Linux plug-ins", "velgate-host");
  // Exactly one sub-command, which is what makes taking the first parsed one after app.parse
  // valid.
  app.require_subcommand(1, 1);
  // The options hold references to the fields of `raw` and `o` and write them during app.parse, so
  // both must outlive that call.
  RawOptions raw;
  CLI::App* const scan = app.add_subcommand("scan", "print the plug-in's identity, capabilities, programs and parameters");
  CLI::App* const route = app.add_subcommand("route", "send a Standard MIDI File through the plug-in and write what it sends back");
  CLI::App* const preset = app.add_subcommand("preset", "only load, change, show and save the plug-in's state");
  CLI::App* const editor = app.add_subcommand("editor", "open the plug-in's editor in an X window on $DISPLAY");
  // Each sub-command gets its own copies of the common options, all bound to the same variables.
  for (CLI::App* command : {scan, route, preset, editor}) {
    addCommon(*command, o, raw);
    command->footer("Exit codes: 0 success, 1 usage error, 2 the plug-in refused to load, 3 not a loadable plug-in,\n"
                    "4 a preset or MIDI file that cannot be read or written, is invalid or was refused, 5 any other failure.");
  }

  route->add_option("--in", o.inPath, "Standard MIDI File to send (format 0 or 1)")->type_name("FILE.mid");
  route->add_option("--out", o.outPath, "where to write the events the plug-in sends back")->type_name("FILE.mid");
  route->add_flag("--table", o.table, "print input and output events side by side, block by block");
  route->add_option("--tail-blocks", o.tailBlocks, "blocks to run after the last input event (default 2)")
      ->check(CLI::Range(0, 100000));

  // With 0 the editor still gets one idle pass while idle calls are on, because EditorRun::idleFor
  // checks the time after the pass.
  editor->add_option("--seconds", o.seconds, "how long to keep the editor open (default 1)")
      ->check(CLI::Range(0.0, 86400.0));
  // The lower bound matters: with 0 the loop in runEditor would open nothing and still report
  // success.
  editor->add_option("--cycles", o.cycles, "load, open, close and unload the plug-in N times (default 1)")
      ->check(CLI::Range(1, 100000));
  editor->add_option("--screenshot", o.screenshot, "save the editor window as a picture before it closes")
      ->type_name("FILE.png");
  // EditorRun compares this text in several places, so a third word would get a mixture: the 20 ms
  // pace of "forward" but no display and no forwarded events.
  editor->add_option("--events", o.events,
                     "forward: hand over the display, forward the X events of the plug-in's windows and call idle; "
                     "idle: no display, idle calls every 66 ms only (default forward)")
      ->check(CLI::IsMember({"forward", "idle"}));
  editor->add_flag("--log-calls", o.host.logCalls,
                   "print every callback of the plug-in but its audio requests, with the thread it came on");
  editor->add_flag("--blocking-calls", o.host.blockingCalls,
                   "callbacks from other threads wait until the host's thread answers them (it does while idle)");
  // Adds nothing when --stream is given too: either option starts the same single AudioThread, and
  // a stream rate above 0 decides its pace and events.
  editor->add_flag("--audio", o.audioThread, "process blocks with controller events on an audio thread meanwhile");
  // 0 is outside the range because it means no stream. AudioThread divides a second by N, so 1000
  // gives one block each millisecond. Block 300 of the sweep carries controller 44 at value 2 (300
  // % 128 and 300 / 128).
  editor->add_option("--stream", o.stream,
                     "an audio thread plays N controllers a second, one block each, sweeping controllers 0 to 127")
      ->check(CLI::Range(1, 1000))
      ->type_name("N");
  // Stored unchecked: parseEditorScript reads the steps in EditorRun::run, so a malformed one is
  // reported after the plug-in has loaded. A step contains spaces and has to reach the program as
  // one argument, quoted in a shell.
  repeatable(editor->add_option("--action", o.actions,
                                "a step run while the editor is open, in order; may be repeated: wait MS | "
                                "click X Y [left|middle|right] [shift|control|alt]... | press X Y [BUTTON] | "
                                "move X Y | release [BUTTON] | param I=V | program N | pixel X Y [R G B] | "
                                "screenshot FILE.png | close | open | drag X1 Y1 X2 Y2 N MS | idle on|off | cursor | "
                                "cc C V [CH] | key NAME (X Y in pixels of the editor window)"))
      ->type_name("STEP");

  // CLI11 reports a request for help as an exception too. CallForHelp derives from ParseError, so
  // it must be caught first, or --help would come back as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    o.command = "help";
    // The app passes the request on to the sub-command that was parsed, so this is the option list
    // of that command, not the general usage text.
    return {true, {}, app.help()};
  } catch (const CLI::ParseError& e) {
    return failure(e.what());
  }
  // Without arguments get_subcommands returns the sub-commands found while parsing, not all that
  // were registered. The reference is to an App owned by `app`, so it stays valid after the
  // returned list is gone.
  const CLI::App& command = *app.get_subcommands().front();
  o.command = command.get_name();
  return finish(command, o, raw);
}
