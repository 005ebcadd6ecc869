// The host's scan of real plug-ins: ours, a third-party one, and plug-ins that refuse to load.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/HostFixture.h"

namespace velgate::testing {
namespace {

// Starts the host as a separate process and compares what it prints about a plug-in, what it
// traces and how it exits with fixed expectations. The scan tests read the identity from standard
// output and the conversation between host and plug-in from the trace on standard error. Exit
// codes keep the failures apart: 1 for wrong use, 2 for a plug-in that refuses, 3 for a file that
// is no plug-in. The command line tests then check that bad arguments are turned down, that help
// shows the right options, and that state options take effect.
TEST(HostScan, PrintsOurPluginsIdentity) {
  const HostRun run = runHostOnDisplay({"scan", VELGATE_PLUGIN_PATH});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The number after the id is its four characters read as one big-endian value: 'VGR2' is
  // 0x56475232, or 1447514674.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"Name", "\"Velgate-Router\""}, {"Product", "\"Velgate-Router\""}, {"Vendor version", "200"}, {"VST version", "2300"},
      {"Unique id", "'VGR2' (1447514674)"}, {"Version", "1"}, {"Category", "synthesizer (2)"},
      {"Programs", "10"}, {"Parameters", "6"}, {"Inputs", "2"}, {"Outputs", "2"}, {"Wants MIDI", "yes"},
  };
  // A mismatch does not end the loop, so one run shows all the fields that are wrong, each with
  // its key.
  for (const auto& [key, value] : fields) EXPECT_EQ(fieldOf(run.out, key), value) << key;
  const std::string flags = fieldOf(run.out, "Flags");
  for (const char* flag : {"has editor", "can replace", "programs are chunks", "is synth", "can mono"}) {
    EXPECT_TRUE(contains(flags, flag)) << flags;
  }
  // Flags that must be absent are checked as well, since a host that printed every flag name would
  // pass the loop above.
  for (const char* flag : {"has vu", "has clip"}) EXPECT_FALSE(contains(flags, flag)) << flags;
  for (const char* canDo : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"}) {
    // The answers are padded into a column, so the pattern allows any number of spaces. The line
    // break and two spaces in front tie the name to the start of its line.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n  ") + canDo + " +yes \\(1\\)\n"))) << canDo;
  }
  // In VST a can-do answer of -1 is a definite no, while 0 means the plug-in does not know.
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  bypass +no \\(-1\\)\n")));
  for (int i = 0; i < 10; ++i) {
    char line[64];
    // Index and name are one apart: index 0 is "01 - empty preset" and index 9 is "10 - empty
    // preset".
    std::snprintf(line, sizeof line, "\n  [%d] \"%02d - empty preset\"\n", i, i + 1);
    EXPECT_TRUE(contains(run.out, line)) << line;
  }
  // The position in this array is the parameter's index, so the order matters. A newly loaded
  // plug-in shows every one of them as off.
  const char* const names[] = {"AC: Reset", "AC: Clear", "OP: Thru", "OP: Presetchange", "OP: Labels", "OP: Highlight"};
  for (int i = 0; i < 6; ++i) {
    const std::string line = "\n  [" + std::to_string(i) + "] \"" + names[i] + "\" display \"Off\" label \"\"\n";
    EXPECT_TRUE(contains(run.out, line)) << line;
  }
}

TEST(HostScan, PrintsAThirdPartyPlugin) {
  VELGATE_THIRD_PARTY_PLUGIN(plugin, "3BandEQ-vst.so");
  const HostRun run = runHostOnDisplay({"scan", plugin});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fieldOf(run.out, "Name"), "\"3 Band EQ\"");
  EXPECT_EQ(fieldOf(run.out, "Unique id"), "'D3EQ' (1144210769)");
  EXPECT_EQ(fieldOf(run.out, "Category"), "effect (1)");
  // Unlike our plug-in's switches, this one has a numeric display and a unit, so the label column
  // is seen filled.
  EXPECT_TRUE(contains(run.out, "\n  [0] \"Low\" display \"0.000000\" label \"dB\"\n")) << run.out;
}

// The plug-in refuses one host by its product string; without a display it can only say so
// on standard error, which the host leaves untouched.
TEST(HostScan, ReportsTheRefusalOfAnUnsupportedHost) {
  // The product string can reach the host in two ways, and how names the one in use when a case
  // fails.
  struct Case {
    const char* how;
    std::vector<std::string> args;
    std::vector<EnvChange> env;
  };
  const std::string noDisplay = displayWithoutServer();
  // The second case has a longer product string that begins with the refused name. It must be
  // refused too, and the message still gives just the short name.
  const std::vector<Case> cases = {
      {"option", {"scan", VELGATE_PLUGIN_PATH, "--host-product", "Usine"}, {{"DISPLAY", noDisplay}}},
      {"environment", {"scan", VELGATE_PLUGIN_PATH}, {{"DISPLAY", noDisplay}, {"VELGATE_HOST_PRODUCT", "Usine Hollyhock"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const HostRun run = runHost(c.args, c.env);
    // The file was opened and its entry point answered, so this is 2 and not the 3 of a file that
    // cannot be used.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "the plug-in refused to load")) << run.err;
    EXPECT_TRUE(contains(run.err, "Failed to load plugin\n(Reason: Host not supported (Usine))")) << run.err;
    // fieldOf gives an empty text here because no identity may be printed for a plug-in that did
    // not load.
    EXPECT_EQ(fieldOf(run.out, "Name"), "");
  }
}

TEST(HostScan, HostVersionZeroGetsNoEffectAndNoMessage) {
  const HostRun run = runHostOnDisplay({"scan", VELGATE_PLUGIN_PATH, "--host-version", "0", "--trace"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(contains(run.err, "the plug-in refused to load")) << run.err;
  // Unlike the refusal by product, the plug-in gives no reason of its own here; the only
  // explanation is the host's.
  EXPECT_FALSE(contains(run.err, "Failed to load plugin")) << run.err;
  // The version question is all the plug-in asks before it gives up.
  const std::regex request("trace: plug-in -> host (\\w+)");
  std::vector<std::string> asked;
  // The iterator refers to both the text and the pattern while it runs, so the two must stay
  // alive. That is why the pattern is a named object and not built inside the call.
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), request); it != std::sregex_iterator(); ++it) {
    asked.push_back((*it)[1]);
  }
  // Comparing the whole list also catches a repeated version question, not just a different one.
  EXPECT_EQ(asked, std::vector<std::string>{"audioMasterVersion"}) << run.err;
}

TEST(HostScan, AnswersThePluginsQuestionsAsConfigured) {
  const HostRun run = runHostOnDisplay({"scan", VELGATE_PLUGIN_PATH, "--trace", "--host-product", "Test Product",
                                        "--host-vendor", "Test Vendor", "--host-vendor-version", "8200"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // No version is given on the command line, so 2400 is what the host answers by default.
  EXPECT_TRUE(contains(run.err, "audioMasterVersion index=0 value=0 opt=0 = 2400")) << run.err;
  EXPECT_TRUE(contains(run.err, "audioMasterGetProductString index=0 value=0 opt=0 -> \"Test Product\" = 1")) << run.err;
  EXPECT_TRUE(contains(run.err, "audioMasterWantMidi")) << run.err;
  std::smatch directory;
  // Has to end the test when nothing matches, because the captured folder is read below.
  ASSERT_TRUE(std::regex_search(run.err, directory, std::regex("audioMasterGetDirectory [^\n]* = \"([^\"]*)\"")));
  const std::string plugin = VELGATE_PLUGIN_PATH;
  // The expected folder keeps its final slash: for /a/b/x.so it is /a/b/.
  EXPECT_EQ(directory[1].str(), plugin.substr(0, plugin.rfind('/') + 1));
  // The host's own requests are traced too, with the question of each can-do.
  EXPECT_TRUE(contains(run.err, "trace: host -> plug-in effCanDo index=0 value=0 opt=0 \"receiveVstMidiEvent\" = 1")) << run.err;
  // Value 1 switches the plug-in on, so a scan does this as well and does not just read the fields
  // of the effect record.
  EXPECT_TRUE(contains(run.err, "trace: host -> plug-in effMainsChanged index=0 value=1")) << run.err;
  EXPECT_TRUE(contains(run.err, "trace: host -> plug-in effClose")) << run.err;
}

// Plug-ins ask for these when they are switched on; a host that answers 0 leaves them guessing.
TEST(HostScan, TellsThePluginTheSampleRateAndBlockSize) {
  const HostRun run = runHost({"scan", echoPlugin(), "--trace", "--rate", "48000", "--block", "100"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The line break after the number makes the match exact; without it a block size of 1000 would
  // also pass for 100.
  EXPECT_TRUE(contains(run.err, "audioMasterGetSampleRate index=0 value=0 opt=0 = 48000\n")) << run.err;
  EXPECT_TRUE(contains(run.err, "audioMasterGetBlockSize index=0 value=0 opt=0 = 100\n")) << run.err;
}

// The C library of the test's own architecture: a shared object without a VST entry point.
std::string cLibrary() {
  // dladdr tells which loaded object an address belongs to, so the address of a C library function
  // leads to that library's path without assuming where the system keeps it.
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&std::fputs), &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(HostScan, LoadsABareFileNameFromTheWorkingDirectory) {
  // The third argument is the folder the host is started in. By default dlopen looks for a name
  // without a slash in the library search path and not in the working directory, so the bare name
  // would not be found if it were passed on unchanged.
  const HostRun run = runHost({"scan", "echo-fixture.so"}, {}, std::string(VELGATE_BINARY_DIR) + "/host");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fieldOf(run.out, "Name"), "\"Echo fixture\"");
}

TEST(HostScan, RefusesWhatIsNoPlugin) {
  const std::string folder = scratchFolder("no-plugin");
  // Checked first, so that a failed lookup is not mistaken for a wrong answer by the host to an
  // empty path.
  ASSERT_NE(cLibrary(), "");
  const std::string text = folder + "/text.so";
  std::FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a shared object\n", f);
  // Closing writes out the buffered text. Before that the host could find the file empty.
  std::fclose(f);
  struct Case {
    std::string path;
    const char* reason;
  };
  // The first two cannot be loaded at all and share a message. The C library does load, so it gets
  // past that step and fails on the missing entry point.
  const std::vector<Case> cases = {
      {folder + "/missing.so", "cannot open the plug-in"},
      {text, "cannot open the plug-in"},
      {cLibrary(), "neither VSTPluginMain nor main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HostRun run = runHost({"scan", c.path});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
  }
}

TEST(HostCommandLine, RejectsBadUseWithTheUsageText) {
  // The cases run from no command at all, through a missing plug-in or output file, to values that
  // are out of range or of the wrong kind. The last option stands at the end with no value after
  // it.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", VELGATE_PLUGIN_PATH},
      {"scan"},
      {"route", VELGATE_PLUGIN_PATH, "--in", "a.mid"},
      {"scan", VELGATE_PLUGIN_PATH, "--param", "2=1.5"},
      {"scan", VELGATE_PLUGIN_PATH, "--param", "two=1"},
      {"scan", VELGATE_PLUGIN_PATH, "--block", "0"},
      {"scan", VELGATE_PLUGIN_PATH, "--rate", "fast"},
      {"scan", VELGATE_PLUGIN_PATH, "--size-window", "maybe"},
      {"scan", VELGATE_PLUGIN_PATH, "--no-such-option", "1"},
      {"scan", VELGATE_PLUGIN_PATH, "--bank"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const HostRun run = runHost(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Usage: velgate-host")) << run.err;
  }
  // Help that was asked for goes to standard output with exit code 0, whereas the same text after
  // a mistake goes to standard error with 1.
  const HostRun help = runHost({"help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(contains(help.out, "Usage: velgate-host"));
}

// Each command lists its own options, and only the editor takes the editor's.
TEST(HostCommandLine, EachCommandPrintsItsOptions) {
  const std::vector<std::pair<std::string, std::vector<const char*>>> cases = {
      {"scan", {"--host-product", "--bank", "--route IN:OUT", "--block"}},
      {"route", {"--in", "--out", "--table", "--tail-blocks", "--show-routes"}},
      {"preset", {"--save-program", "--clear-routes", "--identity-routes", "--unroute", "--name"}},
      {"editor", {"--seconds", "--cycles", "--screenshot", "--events", "--action"}},
  };
  for (const auto& [command, options] : cases) {
    SCOPED_TRACE(command);
    // No plug-in is named, so help must be answered before the host insists on one.
    const HostRun run = runHost({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Usage: velgate-host " + command)) << run.out;
    for (const char* option : options) EXPECT_TRUE(contains(run.out, option)) << option;
  }
  EXPECT_FALSE(contains(runHost({"scan", "--help"}).out, "--screenshot"));
  // The second case gives --events to a command that does not take it, the first gives it a bad
  // value where it is allowed, and the third leaves out the value.
  const std::vector<std::vector<std::string>> wrong = {
      {"editor", VELGATE_PLUGIN_PATH, "--events", "sometimes"},
      {"preset", VELGATE_PLUGIN_PATH, "--events", "idle"},
      {"editor", VELGATE_PLUGIN_PATH, "--action"},
  };
  for (const auto& args : wrong) {
    // The option stands at index 2 in all of these cases, after the command and the plug-in. The
    // check below relies on that too, as the message must name the option.
    SCOPED_TRACE(args[2] + " on " + args[0]);
    const HostRun run = runHost(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, args[2])) << run.err;
  }
}

TEST(HostCommandLine, RejectsParametersAndProgramsThePluginLacks) {
  // Counting starts at 0, so 6 and 10 are the first numbers past the end. The limits are the
  // plug-in's own, so they are not known until it is loaded, yet the exit code is still that of
  // wrong use.
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"--param", "6=0.5"}, "the plug-in has 6 parameters"},
      {{"--set-program", "10"}, "the plug-in has 10 programs"},
  };
  for (const auto& [options, reason] : cases) {
    SCOPED_TRACE(reason);
    std::vector<std::string> args = {"preset", VELGATE_PLUGIN_PATH};
    args.insert(args.end(), options.begin(), options.end());
    const HostRun run = runHostOnDisplay(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, reason)) << run.err;
  }
}

TEST(HostState, SetsParametersAndProgramsThroughTheEffectRecord) {
  // The second parameter uses the joined form: the first equals sign ends the option's name and
  // the next one separates index 3 from its value.
  const HostRun run = runHostOnDisplay({"preset", VELGATE_PLUGIN_PATH, "--set-program", "4", "--param", "2=1",
                                        "--param=3=0.9", "--show-params"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "[2] \"OP: Thru\" display \"On\"")) << run.out;
  EXPECT_TRUE(contains(run.out, "[3] \"OP: Presetchange\" display \"On\"")) << run.out;
  // Parameter 4 was not set, so it shows that the switches change one by one and not all together.
  EXPECT_TRUE(contains(run.out, "[4] \"OP: Labels\" display \"Off\"")) << run.out;
  // State options work with scan too, and the number printed counts from 0 like the one given.
  const HostRun scan = runHostOnDisplay({"scan", VELGATE_PLUGIN_PATH, "--set-program", "4"});
  EXPECT_EQ(fieldOf(scan.out, "Current program"), "4");
}

}  // namespace
}  // namespace velgate::testing
