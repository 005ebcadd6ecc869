// Our plug-in in Ardour, the DAW most Linux musicians meet: Debian's Ardour 7 without its
// window (ardour7-lua runs a session from a Lua script on the dummy audio backend), the VST 2
// build (which Ardour's own scanner indexes first, as Ardour does before it lists a plug-in)
// and the LV2 build on one MIDI track. A session saved with a bank of our own in both is
// opened again, a switch is turned on in each, and the session saved: what Ardour saves then
// must be our bank with that switch on and our current program, as the plug-in itself handed
// them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/ardour/ArdourFixture.h"
#include "tests/support/Base64.h"

namespace velgate::testing {
namespace {

constexpr int kSessionProgram = 4;  // the current program the saved session holds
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

class ArdourSession : public ArdourTest {
 protected:
  void SetUp() override { Prepare(); }
};

TEST_F(ArdourSession, KeepsOurBankAndProgramInBothFormatsThroughAReload) {
  ASSERT_NO_FATAL_FAILURE(Scan());
  ASSERT_NO_FATAL_FAILURE(CreateSession(true));

  // Our bank and program in the saved session, where Ardour keeps each format's state: the
  // VST 2 chunk as base64 in the session file, the LV2 state as lilv Turtle beside it.
  const std::vector<std::uint8_t> bank = KeptBank();
  const std::string program = std::to_string(kSessionProgram);
  std::string xml = ReadFile(SessionPath());
  const Span chunkProgram = Between(xml, "<chunk program=\"", "\">");
  ASSERT_TRUE(chunkProgram.found()) << "no VST 2 chunk in the session";
  xml = Replaced(xml, chunkProgram, program);
  const Span chunk = Between(xml, "<chunk program=\"" + program + "\">", "</chunk>");
  ASSERT_TRUE(chunk.found());
  xml = Replaced(xml, chunk, EncodeBase64(bank));
  WriteFile(SessionPath(), xml);
  // The LV2 bank as earlier builds stored it: the chunk as it is, which this build reads too.
  const std::string statePath = Lv2StatePath(xml);
  const std::string programKey = std::string("<") + kLv2Uri + "#program> \"";
  std::string turtle = WithRawLv2Bank(ReadFile(statePath), bank, kSessionProgram);
  ASSERT_FALSE(turtle.empty()) << "no bank or program in the LV2 state " << statePath << ":\n"
                               << ReadFile(statePath).substr(0, 1000);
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
  std::vector<std::uint8_t> saved = SessionChunk(xml);
  EXPECT_TRUE(saved == expected) << "VST 2:\n" << BankDifference(saved, expected);

  turtle = ReadFile(Lv2StatePath(xml));
  EXPECT_EQ(Text(turtle, Between(turtle, programKey, "\"")), program) << "the LV2 build's current program";
  saved = Lv2Bank(turtle);
  ASSERT_FALSE(saved.empty()) << "no bank in the LV2 state";
  EXPECT_TRUE(saved == expected) << "LV2:\n" << BankDifference(saved, expected);
}

}  // namespace
}  // namespace velgate::testing
