// A real LV2 host: Debian's jalv loads the bundle under a JACK server of the test's own (the
// dummy backend, on a private server name), restores a state that lilv saved as hosts save
// it, and routes a controller sent by a JACK client of this test.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "plugin/VSTPluginProgramBank.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/support/ChildProcess.h"

namespace velgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The test's JACK client: sends Control Change 1 on channel 1 in every period while asked,
// and keeps the first messages it receives.
class MidiClient {
 public:
  static constexpr int kCapacity = 256;

  explicit MidiClient(const std::string& server) {
    jack_status_t status;
    for (auto until = Clock::now() + std::chrono::seconds(10); client_ == nullptr && Clock::now() < until;) {
      client_ = jack_client_open("vgr-test", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
      if (client_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (client_ == nullptr) return;
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &MidiClient::Process, this);
    jack_activate(client_);
  }
  ~MidiClient() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  MidiClient(const MidiClient&) = delete;
  MidiClient& operator=(const MidiClient&) = delete;

  jack_client_t* Client() const { return client_; }
  bool WaitForPort(const char* name, std::chrono::seconds patience) const {
    for (auto until = Clock::now() + patience; Clock::now() < until;) {
      if (jack_port_by_name(client_, name) != nullptr) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Send(bool on) { sending_.store(on); }
  std::vector<std::array<std::uint8_t, 3>> Received() const {
    const int n = std::min(count_.load(), kCapacity);
    return {received_.begin(), received_.begin() + n};
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* const c = static_cast<MidiClient*>(self);
    void* const out = jack_port_get_buffer(c->out_, frames);
    jack_midi_clear_buffer(out);
    if (c->sending_.load()) {
      const jack_midi_data_t cc[3] = {0xB0, 1, 64};
      jack_midi_event_write(out, 0, cc, 3);
    }
    void* const in = jack_port_get_buffer(c->in_, frames);
    const std::uint32_t events = jack_midi_get_event_count(in);
    for (std::uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) continue;
      const int slot = c->count_.load();
      if (slot >= kCapacity) break;
      std::array<std::uint8_t, 3> bytes{};
      std::memcpy(bytes.data(), event.buffer, std::min<std::size_t>(event.size, 3));
      c->received_[static_cast<std::size_t>(slot)] = bytes;
      c->count_.store(slot + 1);
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::atomic<bool> sending_{false};
  std::atomic<int> count_{0};
  std::array<std::array<std::uint8_t, 3>, kCapacity> received_{};
};

// A state folder as jalv and other lilv hosts write it: program 0 routes controller 1 to 74
// on channel 3 instead of to itself.
bool WriteStateFolder(const std::string& folder) {
  std::vector<std::uint8_t> bank(kBankChunkSize, 0);
  for (int p = 0; p < kBankProgramCount; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "jalv %d", p);
    for (int r = 0; r < kControllerCount; ++r) program.routes[r][r / 32] = 1u << (r % 32);
    if (p == 0) {
      program.routes[1][0] = 0;
      program.routes[1][74 / 32] |= 1u << (74 % 32);
      program.channelMasks[1][74] = 1u << 2;
    }
    program.selectedCell = kNoCell;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  return SaveLilvState(folder, bank, 0);
}

TEST(Jalv, LoadsTheBundleRestoresStateAndRoutesAController) {
  if (std::string(VELGATE_ARCH) != "x86_64") GTEST_SKIP() << "jalv is the machine's own x86_64 build";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "jalv cannot load a plug-in built with a sanitizer runtime it does not have";
#endif
  const std::string folder = scratchFolder("lv2-jalv");
  ASSERT_TRUE(WriteStateFolder(folder + "/state"));
  // One name from run to run: JACK's registry gives a killed server's place back only to a
  // server of the same name.
  const std::string server = "velgate-lv2";
  const std::map<std::string, std::string> env = {
      {"JACK_DEFAULT_SERVER", server}, {"JACK_NO_AUDIO_RESERVATION", "1"}, {"LV2_PATH", Lv2Path()}};
  ChildProcess jackd;
  ASSERT_TRUE(StartJackd(jackd, server, 48000, env, folder + "/jackd.log", 256)) << "jackd did not start";
  MidiClient client(server);
  ASSERT_NE(client.Client(), nullptr) << "no JACK server " << server;
  ChildProcess jalv;
  ASSERT_TRUE(jalv.Start({"jalv", "-x", "-n", "vgr", "-l", folder + "/state", kRouterUri}, env, folder + "/jalv.log",
                         true));
  ASSERT_TRUE(client.WaitForPort("vgr:midi_in", std::chrono::seconds(20))) << "jalv did not load the plug-in";
  ASSERT_TRUE(client.WaitForPort("vgr:midi_out", std::chrono::seconds(5)));
  ASSERT_EQ(jack_connect(client.Client(), "vgr-test:out", "vgr:midi_in"), 0);
  ASSERT_EQ(jack_connect(client.Client(), "vgr:midi_out", "vgr-test:in"), 0);
  client.Send(true);
  for (auto until = Clock::now() + std::chrono::seconds(10); client.Received().size() < 4 && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  client.Send(false);
  EXPECT_TRUE(jalv.Running());
  const auto received = client.Received();
  ASSERT_GE(received.size(), 4u) << "nothing came back from jalv";
  for (const auto& message : received) {
    EXPECT_EQ(message, (std::array<std::uint8_t, 3>{0xB2, 74, 64})) << "controller 1 to 74 on channel 3 only";
  }
}

}  // namespace
}  // namespace velgate::testing
