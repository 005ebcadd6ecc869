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
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

// The test's JACK client: sends a message in every period while asked (Control Change 1 on
// channel 1 unless told otherwise), and keeps the first messages it receives.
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
  // The message to send, while not sending.
  void SetMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    message_[0].store(status);
    message_[1].store(data1);
    message_[2].store(data2);
  }
  void Forget() { count_.store(0); }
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
      const jack_midi_data_t message[3] = {c->message_[0].load(), c->message_[1].load(), c->message_[2].load()};
      jack_midi_event_write(out, 0, message, (message[0] & 0xF0) == 0xC0 ? 2 : 3);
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
  std::atomic<std::uint8_t> message_[3] = {0xB0, 1, 64};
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

class Jalv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VELGATE_ARCH) != "x86_64") GTEST_SKIP() << "jalv is the machine's own x86_64 build";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "jalv cannot load a plug-in built with a sanitizer runtime it does not have";
#endif
    folder_ = scratchFolder(std::string("lv2-jalv-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // One name from run to run: JACK's registry gives a killed server's place back only to a
    // server of the same name.
    ASSERT_TRUE(StartJackd(jackd_, kServer, 48000, Environment(), folder_ + "/jackd.log", 256)) << "jackd did not start";
    client_ = std::make_unique<MidiClient>(kServer);
    ASSERT_NE(client_->Client(), nullptr) << "no JACK server " << kServer;
  }

  std::map<std::string, std::string> Environment() const {
    return {{"JACK_DEFAULT_SERVER", kServer}, {"JACK_NO_AUDIO_RESERVATION", "1"}, {"LV2_PATH", Lv2Path()}};
  }

  // jalv with the state folder, printing its output controls (-p), connected to our client.
  void StartJalv() {
    ASSERT_TRUE(jalv_.Start({"jalv", "-x", "-p", "-n", "vgr", "-l", folder_ + "/state", kRouterUri}, Environment(),
                            folder_ + "/jalv.log", true));
    ASSERT_TRUE(client_->WaitForPort("vgr:midi_in", std::chrono::seconds(20))) << "jalv did not load the plug-in";
    ASSERT_TRUE(client_->WaitForPort("vgr:midi_out", std::chrono::seconds(5)));
    ASSERT_EQ(jack_connect(client_->Client(), "vgr-test:out", "vgr:midi_in"), 0);
    ASSERT_EQ(jack_connect(client_->Client(), "vgr:midi_out", "vgr-test:in"), 0);
  }

  // The message sent for a while, and what came back meanwhile.
  std::vector<std::array<std::uint8_t, 3>> Exchange(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    client_->Forget();
    client_->SetMessage(status, data1, data2);
    client_->Send(true);
    for (auto until = Clock::now() + std::chrono::seconds(2); client_->Received().size() < 4 && Clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    client_->Send(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return client_->Received();
  }

  static constexpr char kServer[] = "velgate-lv2";
  std::string folder_;
  ChildProcess jackd_;
  std::unique_ptr<MidiClient> client_;
  ChildProcess jalv_;
};

TEST_F(Jalv, LoadsTheBundleRestoresStateAndRoutesAController) {
  ASSERT_TRUE(WriteStateFolder(folder_ + "/state"));
  ASSERT_NO_FATAL_FAILURE(StartJalv());
  const auto received = Exchange(0xB0, 1, 64);
  EXPECT_TRUE(jalv_.Running());
  ASSERT_GE(received.size(), 4u) << "nothing came back from jalv";
  for (const auto& message : received) {
    EXPECT_EQ(message, (std::array<std::uint8_t, 3>{0xB2, 74, 64})) << "controller 1 to 74 on channel 3 only";
  }
}

// A session saved after a Program Change to a program whose Thru is off, while the host's
// Thru control stayed on: reopened in jalv, the program keeps Thru off (notes are held
// back) and "Thru now" shows it; a Program Change to a program with Thru on lets notes through.
TEST_F(Jalv, AReopenedSessionKeepsTheProgramsThruOverTheHostsControl) {
  std::vector<std::uint8_t> bank(kBankChunkSize, 0);
  for (int p = 0; p < kBankProgramCount; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "jalv %d", p);
    for (int r = 0; r < kControllerCount; ++r) program.routes[r][r / 32] = 1u << (r % 32);
    program.thru = p == 1 ? 1 : 0;
    program.presetChange = 1;
    program.selectedCell = kNoCell;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  ASSERT_TRUE(SaveLilvState(folder_ + "/state", bank, 6, {{"thru", 1.0f}, {"preset_change", 1.0f}}));
  ASSERT_NO_FATAL_FAILURE(StartJalv());
  ASSERT_FALSE(Exchange(0xB0, 7, 1).empty()) << "jalv routes nothing";
  EXPECT_TRUE(Exchange(0x90, 60, 100).empty()) << "program 6 let notes through";
  // jalv's "monitors" command prints its output controls.
  ASSERT_TRUE(jalv_.Write("monitors\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Exchange(0xC0, 1, 0);
  const auto notes = Exchange(0x90, 62, 100);
  ASSERT_FALSE(notes.empty()) << "program 1 held notes back";
  EXPECT_EQ(notes[0], (std::array<std::uint8_t, 3>{0x90, 62, 100}));
  ASSERT_TRUE(jalv_.Write("monitors\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(jalv_.Running());
  jalv_.Stop(2000);
  // What jalv showed of "Thru now": off in program 6, then on in program 1.
  std::ifstream log(folder_ + "/jalv.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  const std::size_t off = text.find("thru_now = 0");
  const std::size_t on = text.find("thru_now = 1");
  EXPECT_NE(off, std::string::npos) << text;
  EXPECT_NE(on, std::string::npos) << text;
  EXPECT_LT(off, on) << text;
}

}  // namespace
}  // namespace velgate::testing
