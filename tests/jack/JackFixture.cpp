/*
 * Gives each suite of JACK tests one server, started before its first test and ended after its
 * last, and checks before every test that it still runs. The free functions build presets through
 * a shell command and repeat a MIDI send until events come back.
 */
#include "tests/jack/JackFixture.h"

#include <sys/wait.h>

#include <cstdlib>

namespace velgate::testing {

std::unique_ptr<JackServer> JackTest::server_;

void JackTest::SetUpTestSuite() {
  if (!server_) server_ = std::make_unique<JackServer>(kPeriod, 48000);
}

void JackTest::TearDownTestSuite() { server_.reset(); }

// A failed assertion here returns at once, and GoogleTest then skips the test body, so no test
// runs without a server.
void JackTest::SetUp() {
  if (JackServer::PipeWire()) {
    // Otherwise jackd2's libjack would look for servers that PipeWire runs.
    ASSERT_NE(JackServer::LoadedLibjack().find("pipewire"), std::string::npos)
        << "PipeWire's libjack is not loaded (" << JackServer::LoadedLibjack() << "); scripts/setup.sh installs pipewire-jack";
  }
  ASSERT_TRUE(server_ && server_->Running())
      << (JackServer::PipeWire() ? "pipewire and wireplumber did not start" : "jackd did not start on its dummy backend");
  const auto* const info = ::testing::UnitTest::GetInstance()->current_test_info();
  scratch_ = JackScratch(std::string(info->test_suite_name()) + "-" + info->name());
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Stepping by one finds overlaps: "aa" in "aaa" matches at 0 and 1, giving 2.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void BuildPreset(const std::vector<std::string>& options) {
  std::string command = std::string("'") + VELGATE_HOST_PATH + "' preset '" + VELGATE_PLUGIN_PATH + "'";
  // Single quotes keep spaces intact, so an option must not contain one itself.
  for (const std::string& option : options) command += " '" + option + "'";
  command += " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  // A failure returns from this function only; the calling test goes on.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

std::vector<TimedMidi> SendUntilReceived(MidiSender& sender, MidiReceiver& receiver,
                                         const std::vector<TimedMidi>& events, std::size_t expected) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    receiver.Clear();
    sender.Send(events);
    std::vector<TimedMidi> out;
    for (const ReceivedMidi& r : receiver.WaitFor(expected)) out.push_back(r.midi);
    // Even fewer events than expected end the loop, so callers must check the count; ten empty
    // attempts give an empty vector.
    if (!out.empty()) return out;
  }
  return {};
}

std::vector<std::string> JackTest::WiredOptions(const std::string& state) const {
  return {"--no-gui", "--state", state, "--connect-in", "velgate-test-send:out", "--connect-out",
          "velgate-test-recv:in"};
}

}  // namespace velgate::testing
