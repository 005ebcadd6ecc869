/*
 * Gives the Ardour tests a private folder with its own home, plug-in copy, session and logs, and
 * reads or edits what Ardour saves there. Prepare comes first, because it sets the folder the
 * other steps build on; Scan then has the plug-in indexed, and CreateSession runs a Lua script
 * that makes a track with the plug-ins and saves it. Scan and the scripts go through Run, which
 * keeps the command's output in log_ for failure messages. The text helpers find their places by
 * markers in plain strings and do not parse XML or Turtle.
 */
#include "tests/ardour/ArdourFixture.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugin/VSTPluginProgram.h"
#include "tests/support/Base64.h"
#include "tests/support/Lv2StateText.h"

namespace velgate::testing {

namespace fs = std::filesystem;

const char kArdourLibraries[] = "/usr/lib/ardour7";
const char kLv2Uri[] = "https://velgate-router.org/plugins/router";

// A file that cannot be opened reads as an empty string, so callers find out by looking for the
// content they expect.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so a
// program started next finds the whole text.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Keeps a path with spaces as one word for the shell; the text itself must hold no single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The span covers what lies between the markers, without them: in a="x" b="y", the markers b=" and
// " give start 9 and length 1. If either marker is missing the span is a default one, which
// callers test with found().
Span Between(const std::string& text, const std::string& before, const std::string& after, std::size_t from) {
  const std::size_t open = text.find(before, from);
  if (open == std::string::npos) return {};
  const std::size_t start = open + before.size();
  const std::size_t end = text.find(after, start);
  if (end == std::string::npos) return {};
  return {start, end - start};
}

std::string Text(const std::string& text, Span span) { return span.found() ? text.substr(span.start, span.length) : ""; }

// The span must come from this same text and have been found; offsets taken before another edit no
// longer fit.
std::string Replaced(std::string text, Span span, const std::string& with) {
  return text.replace(span.start, span.length, with);
}

// Makes each program differ in name and channel mask, so a lost or swapped program shows in a
// comparison. Program 3, for example, has mask 8 (channel 4) and Thru on.
std::vector<std::uint8_t> KeptBank() {
  std::vector<std::uint8_t> bank(10 * sizeof(VSTPluginProgram), 0);
  for (int p = 0; p < 10; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "Kept by Ardour %d", p);
    program.routes[1][74 / 32] = 1u << (74 % 32);
    program.channelMasks[1][74] = static_cast<std::uint16_t>(1u << p);
    // Selects the cell of the program's one route, input 1 to output 74, which is cell 202.
    program.selectedCell = 1 * 128 + 74;
    program.thru = static_cast<std::uint8_t>(p % 2);
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  return bank;
}

// Reads the first chunk in the session: the search for the tag's end starts at the chunk element,
// so earlier tags cannot match. No chunk, or text that does not decode, gives an empty bank.
std::vector<std::uint8_t> SessionChunk(const std::string& xml) {
  std::vector<std::uint8_t> bytes;
  const std::size_t chunk = xml.find("<chunk program=\"");
  if (chunk == std::string::npos || !DecodeBase64(Text(xml, Between(xml, "\">", "</chunk>", chunk)), bytes)) return {};
  return bytes;
}

std::vector<std::uint8_t> Lv2Bank(const std::string& turtle) { return Lv2StateBank(turtle); }

// Swaps the packed bank in a saved state for the raw one and sets the program number. Both entries
// must be present before anything is changed; otherwise the result is empty.
std::string WithRawLv2Bank(const std::string& turtle, const std::vector<std::uint8_t>& bank, int program) {
  const std::string programKey = std::string("<") + kLv2Uri + "#program> \"";
  const Span value = Between(turtle, Lv2PackedBankKey(), "\"\"\"");
  if (!value.found() || !Between(turtle, programKey, "\"").found()) return {};
  const std::size_t key = value.start - Lv2PackedBankKey().size();
  std::string text = turtle;
  // Replaces key and value together but leaves the closing quotes, so the raw key has to open the
  // same kind of literal as the packed one.
  text.replace(key, Lv2PackedBankKey().size() + value.length, Lv2RawBankKey() + EncodeBase64(bank));
  // Searches again in the edited text, because the new bank's length has moved what follows it.
  return Replaced(text, Between(text, programKey, "\""), std::to_string(program));
}

std::string ArdourTest::Lv2StatePath(const std::string& xml) const {
  const std::size_t lv2 = xml.find("type=\"lv2\"");
  // Steps back from the type to the element that holds it. Without the test, rfind given npos
  // would search from the end and pick some unrelated processor.
  const std::size_t processor = lv2 == std::string::npos ? lv2 : xml.rfind("<Processor id=\"", lv2);
  if (processor == std::string::npos) return {};
  const std::string id = Text(xml, Between(xml, "<Processor id=\"", "\"", processor));
  const std::string dir = Text(xml, Between(xml, "state-dir=\"", "\"", lv2));
  return folder_ + "/sess/plugins/" + id + "/" + dir + "/state.ttl";
}

void ArdourTest::Prepare(const std::string& extraOptions, const std::string& extra) {
  folder_ = (fs::path(VELGATE_BINARY_DIR) / "test-scratch" / "ardour" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name())
                .string();
  // Starts from an empty folder, so no index, session or log of an earlier run can pass for a new
  // one. The folder carries the test's name, which for a parameterized test includes the
  // parameter's.
  fs::remove_all(folder_);
  fs::create_directories(folder_ + "/vst");
  fs::create_directories(folder_ + "/home/.config/ardour7");
  // The plug-in alone in Ardour's VST folder: Ardour looks through every file there.
  fs::copy_file(VELGATE_PLUGIN_PATH, folder_ + "/vst/velgate-router.so");
  // A whole second, a minute ago: the scanner gives its index the plug-in's time in whole
  // seconds, and Ardour takes a plug-in newer than its index for one to scan again.
  const auto minuteAgo =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - std::chrono::minutes(1);
  fs::last_write_time(folder_ + "/vst/velgate-router.so", minuteAgo);
  WriteFile(folder_ + "/home/.config/ardour7/config",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            "    <Option name=\"plugin-path-lxvst\" value=\"" + folder_ + "/vst\"/>\n"
            "    <Option name=\"use-lxvst\" value=\"1\"/>\n"
            "    <Option name=\"discover-plugins-on-start\" value=\"1\"/>\n" + extraOptions +
            "  </Config>\n  <Extra>\n" + extra + "  </Extra>\n</Ardour>\n");
}

// The private HOME keeps the user's own Ardour settings and plug-in cache out of the tests, and
// LV2_PATH limits the LV2 search to the build's folder.
std::map<std::string, std::string> ArdourTest::ArdourVariables() const {
  return {{"HOME", folder_ + "/home"},
          {"ARDOUR_DATA_PATH", "/usr/share/ardour7"},
          {"ARDOUR_CONFIG_PATH", "/etc/ardour7"},
          {"ARDOUR_DLL_PATH", kArdourLibraries},
          {"LV2_PATH", std::string(VELGATE_BINARY_DIR) + "/lv2"}};
}

std::string ArdourTest::Environment() const {
  std::string command = std::string("env LD_LIBRARY_PATH=") + kArdourLibraries + " DISPLAY=:none";
  for (const auto& [name, value] : ArdourVariables()) command += " " + name + "=" + Quoted(value);
  return command;
}

// Runs the command in the test's folder with both output streams in one log. Returns its exit
// code, or -1 when the shell did not end normally.
int ArdourTest::Run(const std::string& command, const std::string& logName) {
  const std::string log = folder_ + "/" + logName + ".log";
  const int status = std::system(("cd " + Quoted(folder_) + " && " + command + " > " + Quoted(log) + " 2>&1").c_str());
  log_ = ReadFile(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ArdourTest::RunLua(const std::string& name, const std::string& body) {
  // Ardour 7 connects new tracks and the master bus from a thread of its own while the
  // script's thread goes on: adding a plug-in then walks a port's connections as that thread
  // changes them, and the host crashes now and then (in PortEngineSharedImpl::get_connections).
  // The tests need no connection to the dummy backend's ports.
  WriteFile(folder_ + "/" + name + ".lua",
            "AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n"
            "ARDOUR.config():set_input_auto_connect(0)\n"
            "ARDOUR.config():set_output_auto_connect(0)\n"
            "ARDOUR.config():set_auto_connect_standard_busses(false)\n" +
                body + "print(\"done\"); io.stdout:flush()\n");
  // Success needs exit code 0 and the "done" that the script prints last, so a body stopped by a
  // failed assert or by the 180 s limit counts as failed.
  const int status = Run(Environment() + " timeout 180 ardour7-lua " + name + ".lua", name);
  return status == 0 && log_.find("done") != std::string::npos;
}

void ArdourTest::Scan() {
  ASSERT_EQ(Run(Environment() + " " + kArdourLibraries + "/ardour-vst-scanner " + Quoted(folder_ + "/vst/velgate-router.so"),
                "scan"),
            0)
      << log_;
  bool indexed = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder_ + "/home/.cache/ardour7")) {
    // Only the index files are read; the plug-in's name inside shows that the scanner recognised
    // it, which its exit code alone would not.
    indexed |= entry.path().extension() == ".v2i" &&
               ReadFile(entry.path()).find("name=\"Velgate-Router\"") != std::string::npos;
  }
  ASSERT_TRUE(indexed) << "Ardour's scanner wrote no index of the plug-in\n" << log_;
}

void ArdourTest::CreateSession(bool withLv2) {
  std::string body = "local s = create_session(\"" + folder_ + R"(/sess", "sess", 48000)
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local track = s:new_midi_track(midi, midi, true, ARDOUR.PluginInfo(), nil, nil, 1, "Router",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
local vst = ARDOUR.LuaAPI.new_plugin(s, "Velgate-Router", ARDOUR.PluginType.LXVST, "")
assert(not vst:isnil(), "no VST 2 plug-in")
assert(track:add_processor_by_index(vst, 0, nil, true) == 0)
)";
  // Goes in at position 1, behind the VST 2 build at 0, so one track carries both.
  if (withLv2) {
    body += std::string("local lv2 = ARDOUR.LuaAPI.new_plugin(s, \"") + kLv2Uri + R"(", ARDOUR.PluginType.LV2, "")
assert(not lv2:isnil(), "no LV2 plug-in")
assert(track:add_processor_by_index(lv2, 1, nil, true) == 0)
)";
  }
  body += "s:save_state(\"\", false, false, false, false, false)\n";
  ASSERT_TRUE(RunLua("create", body)) << log_;
}

}  // namespace velgate::testing
