// Value maps in velgate-router-jack: the table of maps against every output value, played
// through a real JACK graph, and a bank with maps kept in the state file across a restart.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "fxfile/PresetFile.h"
#include "plugin/ValueMapSection.h"
#include "plugin/VSTPluginProgramBank.h"
#include "tests/jack/JackFixture.h"
#include "tests/support/ValueMapCases.h"

namespace velgate::testing {
namespace {

constexpr std::size_t kSendLimit = 64;  // events MidiSender takes in one period

class JackMaps : public JackTest {
 protected:
  // Plays the case's stream into a router with the preset, as many periods as it takes, and
  // returns the messages that came out.
  std::vector<MapMessage> Play(const MapCase& c, const std::vector<std::string>& routerOptions) {
    MidiSender sender;
    MidiReceiver receiver;
    EXPECT_TRUE(sender.Ok() && receiver.Ok());
    RouterRun router(routerOptions);
    EXPECT_TRUE(router.WaitUntilRunning()) << router.Err();
    // A connection just made may take some periods to carry events (under PipeWire most): a
    // controller the case leaves on its identity route goes through first.
    const std::uint8_t probe = c.input == 0 ? 1 : 0;
    EXPECT_FALSE(SendUntilReceived(sender, receiver, {{0, {0xB0, probe, 0}}}, 1).empty());
    receiver.Clear();
    std::vector<TimedMidi> period;
    const auto flush = [&] {
      if (period.empty()) return;
      EXPECT_NE(sender.Send(period), 0u);
      period.clear();
    };
    for (const int v : c.values) {
      for (const int channel : c.channels) {
        period.push_back({static_cast<std::uint32_t>(period.size()),
                          {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(c.input),
                           static_cast<std::uint8_t>(v)}});
        if (period.size() == kSendLimit) flush();
      }
    }
    flush();
    std::vector<MapMessage> out;
    for (const ReceivedMidi& r : receiver.WaitFor(ExpectedMessages(c).size())) {
      out.push_back(MapMessage(r.midi.bytes.begin(), r.midi.bytes.end()));
    }
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0) << router.Err();
    return out;
  }

  std::string Bank(const MapCase& c) {
    const std::string bank = scratch_ + "/" + c.name + ".fxb";
    std::vector<std::string> options = CaseOptions(c);
    options.insert(options.end(), {"--save-bank", bank});
    RunHostPreset(options);
    return bank;
  }
};

TEST_F(JackMaps, EveryValueOfTheTableLeavesAsTheMapSays) {
  for (const MapCase& c : MapCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = WiredOptions(scratch_ + "/" + c.name + "-state.fxb");
    options.insert(options.end(), {"--preset", Bank(c)});
    EXPECT_EQ(Play(c, options), ExpectedMessages(c));
  }
}

// The state file holds the bank's bytes with their map section, and the next start takes all
// of it as its own: nothing is set aside as a newer version's.
TEST_F(JackMaps, MapsComeBackFromTheStateFile) {
  const MapCase split = MapCases()[10];
  ASSERT_EQ(std::string(split.name), "split");
  const std::string bank = Bank(split);
  const std::string state = scratch_ + "/state.fxb";
  std::vector<std::string> first = WiredOptions(state);
  first.insert(first.end(), {"--preset", bank});
  EXPECT_EQ(Play(split, first), ExpectedMessages(split));
  const PresetReadResult saved = readPresetFile(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.preset.chunk, readPresetFile(bank).preset.chunk);
  EXPECT_EQ(saved.preset.chunk.size(), kBankChunkSize + ValueMapSectionSize(2));

  EXPECT_EQ(Play(split, WiredOptions(state)), ExpectedMessages(split));
  for (const auto& entry : std::filesystem::directory_iterator(scratch_)) {
    EXPECT_EQ(entry.path().string().find(".newer-"), std::string::npos) << entry.path();
    EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace velgate::testing
