// The LV2 build's control ports in Ardour 7 (ardour7-lua, headless, on the dummy backend):
// Ardour keeps "AC: Reset" and "AC: Clear" as latching toggles and saves them at 1 once
// pressed, and saves "OP: Thru" as the host last set it. A reopened session must be what was
// saved: the ports a host restores are no new press, and the state's program keeps its own
// Thru where the host's port says otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/ardour/ArdourFixture.h"
#include "tests/support/EditorCells.h"

namespace velgate::testing {
namespace {

constexpr int kThruOffProgram = 4;  // the current program of the bank put in the session; its Thru is off

VSTPluginProgram ProgramOf(const std::vector<std::uint8_t>& bank, int p) {
  VSTPluginProgram program{};
  if (bank.size() == kPrograms * sizeof program) std::memcpy(&program, bank.data() + p * sizeof program, sizeof program);
  return program;
}

class ArdourLv2Ports : public ArdourTest {
 protected:
  void SetUp() override {
    Prepare();
    ASSERT_NO_FATAL_FAILURE(Scan());
    ASSERT_NO_FATAL_FAILURE(CreateSession(true));
  }

  // The bank and current program in the LV2 build's saved state, as the user left them
  // when the session was saved (the bank as earlier builds stored it, which this one reads).
  void PutBank(const std::vector<std::uint8_t>& bank) {
    const std::string path = Lv2StatePath(ReadFile(SessionPath()));
    const std::string turtle = WithRawLv2Bank(ReadFile(path), bank, kThruOffProgram);
    ASSERT_FALSE(turtle.empty()) << "no bank in the LV2 state " << path;
    WriteFile(path, turtle);
  }

  // Opens the session, runs `steps` on the LV2 build (the track's second plug-in, `lv2` in
  // the script), lets the engine run a few cycles and saves.
  void RunSession(const std::string& name, const std::string& steps) {
    ASSERT_TRUE(RunLua(name, std::string(R"(local s = load_session(")") + folder_ + R"(/sess", "sess")
local lv2 = s:route_by_name("Router"):nth_plugin(1)
local function cycles()
  local start = AudioEngine:processed_samples()
  for i = 1, 1000 do
    if AudioEngine:processed_samples() > start + 8192 then break end
    ARDOUR.LuaAPI.usleep(10000)
  end
  assert(AudioEngine:processed_samples() > start + 8192, "the engine ran no cycles")
end
cycles()
)" + steps + R"(
cycles()
s:save_state("", false, false, false, false, false)
)"))
        << log_;
  }

  std::vector<std::uint8_t> SavedBank() { return Lv2Bank(ReadFile(Lv2StatePath(ReadFile(SessionPath())))); }

  // The value Ardour saved for one of our ports, "" when it saved none.
  std::string SavedPort(const std::string& symbol) {
    const std::string xml = ReadFile(SessionPath());
    const std::size_t port = xml.find("symbol=\"" + symbol + "\"");
    if (port == std::string::npos) return "";
    const std::size_t start = xml.rfind('<', port);
    const std::string tag = xml.substr(start, xml.find('>', port) - start);
    return Text(tag, Between(tag, "value=\"", "\""));
  }
};

struct Action {
  const char* name;
  const char* symbol;
  int parameter;  // Ardour's index of the control
  bool identity;  // what the press leaves: the identity routing (Reset) or none (Clear)
};

class LatchedTrigger : public ArdourLv2Ports, public ::testing::WithParamInterface<Action> {};

// Pressed and left at 1, a routing made after the press and saved, the session reopened:
// the routing is there.
TEST_P(LatchedTrigger, IsNoNewPressWhenTheSessionIsReopened) {
  const Action& action = GetParam();
  const std::vector<std::uint8_t> bank = KeptBank();
  ASSERT_NO_FATAL_FAILURE(PutBank(bank));
  ASSERT_NO_FATAL_FAILURE(RunSession("press", "assert(ARDOUR.LuaAPI.set_processor_param(lv2, " +
                                                  std::to_string(action.parameter) + ", 1))"));
  EXPECT_EQ(SavedPort(action.symbol), "1") << "Ardour no longer keeps the pressed trigger at 1";
  const std::vector<std::uint8_t> pressed = SavedBank();
  ASSERT_EQ(pressed.size(), bank.size()) << log_;
  EXPECT_EQ(RoutedCells(ProgramOf(pressed, kThruOffProgram)).size(), action.identity ? 128u : 0u) << "the press did not act";
  EXPECT_EQ(RoutedCells(ProgramOf(pressed, kThruOffProgram + 1)), RoutedCells(ProgramOf(bank, kThruOffProgram + 1)));

  ASSERT_NO_FATAL_FAILURE(PutBank(bank));  // the routing made after the press, saved
  ASSERT_NO_FATAL_FAILURE(RunSession("reopen", ""));
  EXPECT_EQ(SavedPort(action.symbol), "1");
  EXPECT_TRUE(SavedBank() == bank) << "the reopened session lost the routing saved after " << action.name;
}

INSTANTIATE_TEST_SUITE_P(Both, LatchedTrigger,
                         ::testing::Values(Action{"Reset", "reset", 0, true}, Action{"Clear", "clear", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Thru on in the host's port while the state's current program has it off (as after a
// Program Change to such a program): after a save and a reload the program keeps its own
// Thru, and the report port shows it.
TEST_F(ArdourLv2Ports, AProgramKeepsItsThruWhereTheHostsPortDiffers) {
  const std::vector<std::uint8_t> bank = KeptBank();
  ASSERT_NO_FATAL_FAILURE(PutBank(bank));
  ASSERT_NO_FATAL_FAILURE(RunSession("thru", "assert(ARDOUR.LuaAPI.set_processor_param(lv2, 2, 1))"));
  ASSERT_EQ(SavedPort("thru"), "1");
  EXPECT_EQ(ProgramOf(SavedBank(), kThruOffProgram).thru, 1);

  ASSERT_NO_FATAL_FAILURE(PutBank(bank));  // program 4, Thru off
  ASSERT_NO_FATAL_FAILURE(RunSession("reopen", R"(
-- Ardour numbers the controls in port order: the six inputs, then "Thru now".
local thru = ARDOUR.LuaAPI.get_processor_param(lv2, 2, true)
local now = ARDOUR.LuaAPI.get_processor_param(lv2, 6, true)
print("thru " .. tostring(thru) .. " thru_now " .. tostring(now))
)"));
  EXPECT_EQ(SavedPort("thru"), "1");
  EXPECT_EQ(ProgramOf(SavedBank(), kThruOffProgram).thru, 0) << "the host's port overrode the program's Thru";
  EXPECT_TRUE(SavedBank() == bank);
  EXPECT_NE(log_.find("thru 1.0 thru_now 0.0"), std::string::npos) << "the report port does not show the program's Thru\n" << log_;
}

// The factory presets in Ardour's preset list of the LV2 build (looked up there by label), and
// one of them loaded from it: the session then saves the preset's routing.
TEST_F(ArdourLv2Ports, ListsTheFactoryPresetsAndLoadsOne) {
  ASSERT_NO_FATAL_FAILURE(RunSession("preset", R"(
local plugin = lv2:to_insert():plugin(0)
for _, label in ipairs({"Mod wheel to expression", "One fader box to two synths on channels 1 and 2",
                        "All controllers to channel 1", "Blank bank, Thru and Program Change on"}) do
  local record = plugin:preset_by_label(label)
  if record then print("preset: " .. record.label) end
end
assert(plugin:load_preset(plugin:preset_by_label("Mod wheel to expression")), "the preset did not load")
)"));
  for (const char* label : {"preset: Mod wheel to expression", "preset: One fader box to two synths on channels 1 and 2",
                            "preset: All controllers to channel 1", "preset: Blank bank, Thru and Program Change on"}) {
    EXPECT_NE(log_.find(label), std::string::npos) << label << "\n" << log_;
  }
  const VSTPluginProgram program = ProgramOf(SavedBank(), 0);
  EXPECT_STREQ(program.name, "Mod wheel to expression");
  EXPECT_TRUE(Routed(program, 1, 11));
  EXPECT_FALSE(Routed(program, 1, 1));
  EXPECT_EQ(program.thru, 1);
}

}  // namespace
}  // namespace velgate::testing
