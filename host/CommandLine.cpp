#include "host/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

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
                                param I=V | program N | pixel X Y | screenshot FILE.png
                                close | open
                              (X Y in pixels of the editor window)

Exit codes: 0 success, 1 usage error, 2 the plug-in refused to load, 3 not a loadable plug-in,
4 a preset or MIDI file that cannot be read or written, is invalid or was refused,
5 any other failure.
)";

bool parseInt(std::string_view text, long long low, long long high, long long& out) {
  const std::string s(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

bool parseDouble(std::string_view text, double& out) {
  const std::string s(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool parseYesNo(std::string_view text, bool& out) {
  if (text == "yes" || text == "1" || text == "on") {
    out = true;
    return true;
  }
  if (text == "no" || text == "0" || text == "off") {
    out = false;
    return true;
  }
  return false;
}

ParseResult failure(std::string error) { return {false, std::move(error)}; }

ParseResult applyEnvironment(HostSettings& host) {
  long long number = 0;
  if (const char* v = std::getenv("VELGATE_HOST_PRODUCT")) host.product = v;
  if (const char* v = std::getenv("VELGATE_HOST_VENDOR")) host.vendor = v;
  if (const char* v = std::getenv("VELGATE_HOST_VENDOR_VERSION")) {
    if (!parseInt(v, 0, 0x7fffffff, number)) return failure("VELGATE_HOST_VENDOR_VERSION is not a number");
    host.vendorVersion = static_cast<VstIntPtr>(number);
  }
  if (const char* v = std::getenv("VELGATE_HOST_VERSION")) {
    if (!parseInt(v, 0, 0x7fffffff, number)) return failure("VELGATE_HOST_VERSION is not a number");
    host.hostVersion = static_cast<VstIntPtr>(number);
  }
  if (const char* v = std::getenv("VELGATE_HOST_SIZE_WINDOW")) {
    if (!parseYesNo(v, host.canSizeWindow)) return failure("VELGATE_HOST_SIZE_WINDOW must be yes or no");
  }
  return {true, {}};
}

bool parseParam(std::string_view text, std::pair<int, float>& out) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  long long index = 0;
  double value = 0;
  if (!parseInt(text.substr(0, eq), 0, 0x7fffffff, index) || !parseDouble(text.substr(eq + 1), value)) return false;
  if (value < 0.0 || value > 1.0) return false;
  out = {static_cast<int>(index), static_cast<float>(value)};
  return true;
}

bool knownCommand(std::string_view command) {
  return command == "scan" || command == "route" || command == "preset" || command == "editor";
}

// One option with its value; returns false with an error for a bad one.
bool applyOption(std::string_view name, std::string_view value, HostOptions& o, std::string& error) {
  long long number = 0;
  double real = 0;
  const auto bad = [&](const char* what) {
    error = std::string(name) + ": " + what + " expected, got \"" + std::string(value) + "\"";
    return false;
  };
  if (name == "--host-product") o.host.product = value;
  else if (name == "--host-vendor") o.host.vendor = value;
  else if (name == "--host-vendor-version") {
    if (!parseInt(value, 0, 0x7fffffff, number)) return bad("a number");
    o.host.vendorVersion = static_cast<VstIntPtr>(number);
  } else if (name == "--host-version") {
    if (!parseInt(value, 0, 0x7fffffff, number)) return bad("a number");
    o.host.hostVersion = static_cast<VstIntPtr>(number);
  } else if (name == "--size-window") {
    if (!parseYesNo(value, o.host.canSizeWindow)) return bad("yes or no");
  } else if (name == "--bank") o.loadBank = value;
  else if (name == "--program") o.loadProgram = value;
  else if (name == "--save-bank") o.saveBank = value;
  else if (name == "--save-program") o.saveProgram = value;
  else if (name == "--set-program") {
    if (!parseInt(value, 0, 0x7fffffff, number)) return bad("a program number");
    o.selectProgram = static_cast<int>(number);
  } else if (name == "--param") {
    std::pair<int, float> param;
    if (!parseParam(value, param)) return bad("INDEX=VALUE with a value from 0 to 1");
    o.params.push_back(param);
  } else if (name == "--rate") {
    if (!parseDouble(value, real) || real < 1000.0 || real > 1536000.0) return bad("a sample rate from 1000 to 1536000");
    o.host.sampleRate = real;
  } else if (name == "--block") {
    if (!parseInt(value, 1, 65536, number)) return bad("a block size from 1 to 65536");
    o.host.blockSize = static_cast<int>(number);
  } else if (name == "--in") o.inPath = value;
  else if (name == "--out") o.outPath = value;
  else if (name == "--tail-blocks") {
    if (!parseInt(value, 0, 100000, number)) return bad("a number of blocks");
    o.tailBlocks = static_cast<int>(number);
  } else if (name == "--seconds") {
    if (!parseDouble(value, real) || real < 0.0 || real > 86400.0) return bad("a number of seconds");
    o.seconds = real;
  } else if (name == "--screenshot") {
    o.screenshot = value;
  } else if (name == "--events") {
    if (value != "forward" && value != "idle") return bad("forward or idle");
    o.events = value;
  } else if (name == "--action") {
    o.actions.emplace_back(value);
  } else if (name == "--cycles") {
    if (!parseInt(value, 1, 100000, number)) return bad("a number of cycles");
    o.cycles = static_cast<int>(number);
  } else {
    error = "unknown option " + std::string(name);
    return false;
  }
  return true;
}

bool isFlag(std::string_view name, HostOptions& o) {
  if (name == "--trace") o.host.trace = true;
  else if (name == "--table") o.table = true;
  else if (name == "--show-params") o.showParams = true;
  else return false;
  return true;
}

}  // namespace

const char* usageText() { return kUsage; }

ParseResult parseCommandLine(int argc, const char* const* argv, HostOptions& o) {
  if (const ParseResult env = applyEnvironment(o.host); !env.ok) return env;
  if (argc < 2) return failure("no command given");
  o.command = argv[1];
  if (o.command == "help" || o.command == "--help" || o.command == "-h") {
    o.command = "help";
    return {true, {}};
  }
  if (!knownCommand(o.command)) return failure("unknown command \"" + o.command + "\"");
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (!o.pluginPath.empty()) return failure("unexpected argument \"" + std::string(arg) + "\"");
      o.pluginPath = arg;
      continue;
    }
    if (isFlag(arg, o)) continue;
    std::string_view name = arg;
    std::string_view value;
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else {
      if (i + 1 >= argc) return failure(std::string(arg) + " needs a value");
      value = argv[++i];
    }
    std::string error;
    if (!applyOption(name, value, o, error)) return failure(error);
  }
  if (o.pluginPath.empty()) return failure("no plug-in given");
  if (o.command == "route" && (o.inPath.empty() || o.outPath.empty())) {
    return failure("route needs --in and --out");
  }
  return {true, {}};
}
