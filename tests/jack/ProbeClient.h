// The tests' own JACK clients: one MIDI port each, a process function of the test's, and
// the xruns the server reported to it. Senders and receivers are separate clients, so the
// graph runs sender -> router -> receiver in one period.
#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velgate::testing {

class ProbeClient {
 public:
  // Called every period with the port's buffer, the period's length and its first frame.
  using Process = std::function<void(void* buffer, jack_nframes_t frames, jack_nframes_t periodStart)>;

  // An output port "out" (output true) or an input port "in"; activated at once.
  ProbeClient(const std::string& name, bool output, Process process);
  ~ProbeClient();
  ProbeClient(const ProbeClient&) = delete;
  ProbeClient& operator=(const ProbeClient&) = delete;

  bool Ok() const { return client_ != nullptr; }
  std::string PortName() const;
  unsigned Xruns() const { return xruns_.load(); }
  jack_client_t* Client() const { return client_; }

 private:
  static int OnProcess(jack_nframes_t frames, void* self);
  static int OnXrun(void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  Process process_;
  std::atomic<unsigned> xruns_{0};
};

// The longest message the test clients send or keep whole (system exclusive among them).
inline constexpr std::size_t kMaxMidiBytes = 16;

struct TimedMidi {
  std::uint32_t time = 0;  // frame offset in the period
  std::vector<std::uint8_t> bytes;
  bool operator==(const TimedMidi&) const = default;
};

struct ReceivedMidi {
  jack_nframes_t period = 0;  // the period's first frame
  TimedMidi midi;
};

// Sends a list of events in one period.
class MidiSender {
 public:
  MidiSender();
  bool Ok() const { return client_.Ok(); }
  std::string PortName() const { return client_.PortName(); }
  jack_client_t* Client() const { return client_.Client(); }
  // Writes the events in the next period; returns that period's first frame (0 when the
  // period did not come within five seconds).
  jack_nframes_t Send(const std::vector<TimedMidi>& events);

 private:
  static constexpr int kMax = 64;
  struct Slot {
    std::uint32_t time;
    std::uint8_t size;
    std::uint8_t bytes[kMaxMidiBytes];
  };
  std::array<Slot, kMax> slots_{};
  int count_ = 0;
  std::atomic<int> state_{0};  // 0 idle, 1 armed, 2 sent
  std::atomic<jack_nframes_t> sentPeriod_{0};
  ProbeClient client_;
};

// Keeps every event it receives with its period.
class MidiReceiver {
 public:
  MidiReceiver();
  bool Ok() const { return client_.Ok(); }
  std::string PortName() const { return client_.PortName(); }
  jack_client_t* Client() const { return client_.Client(); }
  // Waits until at least count events arrived (or two seconds passed), then for one more
  // period's worth of quiet, and returns what arrived.
  std::vector<ReceivedMidi> WaitFor(std::size_t count);
  void Clear() { count_.store(0, std::memory_order_release); }

 private:
  static constexpr int kMax = 4096;
  struct Slot {
    jack_nframes_t period;
    std::uint32_t time;
    std::uint8_t size;
    std::uint8_t bytes[kMaxMidiBytes];
  };
  std::array<Slot, kMax> slots_{};
  std::atomic<int> count_{0};
  ProbeClient client_;
};

// Connects two ports by name; false when JACK refused.
bool ConnectPorts(jack_client_t* client, const std::string& from, const std::string& to);

}  // namespace velgate::testing
