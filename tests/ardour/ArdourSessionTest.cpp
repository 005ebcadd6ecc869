// Our plug-in in Ardour, the DAW most Linux musicians meet: Debian's Ardour 7 without its
// window (ardour7-lua runs a session from a Lua script on the dummy audio backend), the VST 2
// build (which Ardour's own scanner indexes first, as Ardour does before it lists a plug-in)
// and the LV2 build on one MIDI track. A session saved with a bank of our own in both is
// opened again, a switch is turned on in each, and the session saved: what Ardour saves then
// must be our bank with that switch on and our current program, as the plug-in itself handed
// them back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/support/Base64.h"

namespace velgate::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 10;
constexpr int kProgram = 4;  // the current program the saved session holds
constexpr char kLv2Uri[] = "https://velgate-router.org/plugins/router";
const std::string kArdourLibraries = "/usr/lib/ardour7";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Ten programs no new instance has: program p routes controller 1 to 74 on channel p + 1,
// every program has a name of its own, and odd programs pass notes.
std::vector<std::uint8_t> KeptBank() {
  std::vector<std::uint8_t> bank(kPrograms * sizeof(VSTPluginProgram), 0);
  for (int p = 0; p < kPrograms; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "Kept by Ardour %d", p);
    program.routes[1][74 / 32] = 1u << (74 % 32);
    program.channelMasks[1][74] = static_cast<std::uint16_t>(1u << p);
    program.selectedCell = 1 * 128 + 74;
    program.thru = static_cast<std::uint8_t>(p % 2);
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  return bank;
}

// The bank as the plug-in must hand it back once "OP: Labels" was switched on: the switch is
// stored in every program.
std::vector<std::uint8_t> WithLabelsOn(std::vector<std::uint8_t> bank) {
  for (int p = 0; p < kPrograms; ++p) {
    VSTPluginProgram program;
    std::memcpy(&program, bank.data() + p * sizeof program, sizeof program);
    program.labels = 1;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  return bank;
}

// Where the text between the first `before` (searched from `from`) and the next `after`
// lies; npos when either is missing. Found by hand: std::regex recurses once per character
// and overflows the stack on a chunk's 460 KB of base64.
struct Span {
  std::size_t start = std::string::npos;
  std::size_t length = 0;
  bool found() const { return start != std::string::npos; }
};

Span Between(const std::string& text, const std::string& before, const std::string& after, std::size_t from = 0) {
  const std::size_t open = text.find(before, from);
  if (open == std::string::npos) return {};
  const std::size_t start = open + before.size();
  const std::size_t end = text.find(after, start);
  if (end == std::string::npos) return {};
  return {start, end - start};
}

std::string Text(const std::string& text, Span span) { return span.found() ? text.substr(span.start, span.length) : ""; }

// Replaces what lies in the span (which must be found).
std::string Replaced(std::string text, Span span, const std::string& with) { return text.replace(span.start, span.length, with); }

// What differs between two banks, program by program and in bytes, for a failure to show.
std::string BankDifference(const std::vector<std::uint8_t>& saved, const std::vector<std::uint8_t>& expected) {
  if (saved.size() != expected.size()) {
    return "the saved bank has " + std::to_string(saved.size()) + " bytes, not " + std::to_string(expected.size());
  }
  std::ostringstream out;
  int shown = 0;
  for (std::size_t i = 0; i < saved.size() && shown < 8; ++i) {
    if (saved[i] == expected[i]) continue;
    out << "program " << i / sizeof(VSTPluginProgram) << " byte " << i % sizeof(VSTPluginProgram) << ": "
        << int(saved[i]) << " instead of " << int(expected[i]) << "\n";
    ++shown;
  }
  return out.str();
}

class ArdourSession : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::path(VELGATE_BINARY_DIR) / "test-scratch" / "ardour" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .string();
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/vst");
    fs::create_directories(folder_ + "/home/.config/ardour7");
    // The plug-in alone in Ardour's VST folder: Ardour looks through every file there.
    fs::copy_file(VELGATE_PLUGIN_PATH, folder_ + "/vst/velgate-router.so");
    // A whole second, a minute ago: the scanner gives its index the plug-in's time in whole
    // seconds, and Ardour takes a plug-in newer than its index for one to scan again.
    const auto minuteAgo = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - std::chrono::minutes(1);
    fs::last_write_time(folder_ + "/vst/velgate-router.so", minuteAgo);
    WriteFile(folder_ + "/home/.config/ardour7/config",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
              "    <Option name=\"plugin-path-lxvst\" value=\"" + folder_ + "/vst\"/>\n"
              "    <Option name=\"use-lxvst\" value=\"1\"/>\n"
              "    <Option name=\"discover-plugins-on-start\" value=\"1\"/>\n  </Config>\n</Ardour>\n");
  }

  // Ardour's environment for its programs: its libraries, data and a private home.
  std::string Environment() const {
    return "env HOME=" + Quoted(folder_ + "/home") + " LD_LIBRARY_PATH=" + kArdourLibraries +
           " ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=" + kArdourLibraries +
           " LV2_PATH=" + Quoted(std::string(VELGATE_BINARY_DIR) + "/lv2") + " DISPLAY=:none";
  }

  // Runs a command in the folder; its exit status, with its output kept in log_.
  int Run(const std::string& command, const std::string& logName) {
    const std::string log = folder_ + "/" + logName + ".log";
    const int status = std::system(("cd " + Quoted(folder_) + " && " + command + " > " + Quoted(log) + " 2>&1").c_str());
    log_ = ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // ardour7-lua on a script; the script prints "done" as its last step.
  bool RunLua(const std::string& name, const std::string& body) {
    WriteFile(folder_ + "/" + name + ".lua",
              "AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n" + body + "print(\"done\"); io.stdout:flush()\n");
    const int status = Run(Environment() + " timeout 180 ardour7-lua " + name + ".lua", name);
    return status == 0 && log_.find("done") != std::string::npos;
  }

  // The session file, and the LV2 state file that it names.
  std::string SessionPath() const { return folder_ + "/sess/sess.ardour"; }
  std::string Lv2StatePath(const std::string& xml) const {
    const std::size_t lv2 = xml.find("type=\"lv2\"");
    const std::size_t processor = lv2 == std::string::npos ? lv2 : xml.rfind("<Processor id=\"", lv2);
    if (processor == std::string::npos) return {};
    const std::string id = Text(xml, Between(xml, "<Processor id=\"", "\"", processor));
    const std::string dir = Text(xml, Between(xml, "state-dir=\"", "\"", lv2));
    return folder_ + "/sess/plugins/" + id + "/" + dir + "/state.ttl";
  }

  std::string folder_;
  std::string log_;
};

TEST_F(ArdourSession, KeepsOurBankAndProgramInBothFormatsThroughAReload) {
  // Indexed by Ardour's scanner, in a process of its own, as Ardour does it.
  ASSERT_EQ(Run(Environment() + " " + kArdourLibraries + "/ardour-vst-scanner " + Quoted(folder_ + "/vst/velgate-router.so"),
                "scan"),
            0)
      << log_;
  bool indexed = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder_ + "/home/.cache/ardour7")) {
    indexed |= entry.path().extension() == ".v2i" && ReadFile(entry.path()).find("name=\"Velgate-Router\"") != std::string::npos;
  }
  ASSERT_TRUE(indexed) << "Ardour's scanner wrote no index of the plug-in\n" << log_;

  // A session with both builds on a MIDI track.
  ASSERT_TRUE(RunLua("create", std::string(R"(local s = create_session(")") + folder_ + R"(/sess", "sess", 48000)
local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local track = s:new_midi_track(midi, midi, true, ARDOUR.PluginInfo(), nil, nil, 1, "Router",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
local vst = ARDOUR.LuaAPI.new_plugin(s, "Velgate-Router", ARDOUR.PluginType.LXVST, "")
local lv2 = ARDOUR.LuaAPI.new_plugin(s, ")" + kLv2Uri + R"(", ARDOUR.PluginType.LV2, "")
assert(not vst:isnil(), "no VST 2 plug-in")
assert(not lv2:isnil(), "no LV2 plug-in")
assert(track:add_processor_by_index(vst, 0, nil, true) == 0)
assert(track:add_processor_by_index(lv2, 1, nil, true) == 0)
s:save_state("", false, false, false, false, false)
)"))
      << log_;

  // Our bank and program in the saved session, where Ardour keeps each format's state: the
  // VST 2 chunk as base64 in the session file, the LV2 state as lilv Turtle beside it.
  const std::vector<std::uint8_t> bank = KeptBank();
  const std::string program = std::to_string(kProgram);
  std::string xml = ReadFile(SessionPath());
  const Span chunkProgram = Between(xml, "<chunk program=\"", "\">");
  ASSERT_TRUE(chunkProgram.found()) << "no VST 2 chunk in the session";
  xml = Replaced(xml, chunkProgram, program);
  const Span chunk = Between(xml, "<chunk program=\"" + program + "\">", "</chunk>");
  ASSERT_TRUE(chunk.found());
  xml = Replaced(xml, chunk, EncodeBase64(bank));
  WriteFile(SessionPath(), xml);
  const std::string statePath = Lv2StatePath(xml);
  const std::string bankKey = std::string("<") + kLv2Uri + "#bank> \"\"\"";
  const std::string programKey = std::string("<") + kLv2Uri + "#program> \"";
  std::string turtle = ReadFile(statePath);
  ASSERT_TRUE(Between(turtle, bankKey, "\"\"\"").found() && Between(turtle, programKey, "\"").found())
      << "no bank or program in the LV2 state " << statePath << ":\n" << turtle.substr(0, 1000);
  turtle = Replaced(turtle, Between(turtle, bankKey, "\"\"\""), EncodeBase64(bank));
  turtle = Replaced(turtle, Between(turtle, programKey, "\""), program);
  WriteFile(statePath, turtle);

  // Opened again, "OP: Labels" on in both, saved once the engine has run a few cycles (the
  // LV2 build takes its control ports in run()).
  ASSERT_TRUE(RunLua("reload", std::string(R"(local s = load_session(")") + folder_ + R"(/sess", "sess")
local track = s:route_by_name("Router")
assert(ARDOUR.LuaAPI.set_processor_param(track:nth_plugin(0), 4, 1))
assert(ARDOUR.LuaAPI.set_processor_param(track:nth_plugin(1), 4, 1))
local start = AudioEngine:processed_samples()
for i = 1, 1000 do
  if AudioEngine:processed_samples() > start + 8192 then break end
  ARDOUR.LuaAPI.usleep(10000)
end
assert(AudioEngine:processed_samples() > start + 8192, "the engine ran no cycles")
s:save_state("", false, false, false, false, false)
)"))
      << log_;
  EXPECT_EQ(log_.find("damaged"), std::string::npos) << log_;

  const std::vector<std::uint8_t> expected = WithLabelsOn(bank);
  xml = ReadFile(SessionPath());
  EXPECT_EQ(Text(xml, Between(xml, "<chunk program=\"", "\"")), program) << "the VST 2 build's current program";
  std::vector<std::uint8_t> saved;
  ASSERT_TRUE(DecodeBase64(Text(xml, Between(xml, "\">", "</chunk>", xml.find("<chunk program=\""))), saved));
  EXPECT_TRUE(saved == expected) << "VST 2:\n" << BankDifference(saved, expected);

  turtle = ReadFile(Lv2StatePath(xml));
  EXPECT_EQ(Text(turtle, Between(turtle, programKey, "\"")), program) << "the LV2 build's current program";
  saved.clear();
  ASSERT_TRUE(DecodeBase64(Text(turtle, Between(turtle, bankKey, "\"\"\"")), saved));
  EXPECT_TRUE(saved == expected) << "LV2:\n" << BankDifference(saved, expected);
}

}  // namespace
}  // namespace velgate::testing
