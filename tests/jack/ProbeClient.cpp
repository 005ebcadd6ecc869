/*
 * Carries MIDI between the test's thread and JACK's process thread through fixed slots, so the
 * callbacks neither lock nor allocate. The sender fills its slots and arms state_; the next
 * period's callback writes them out, notes the period and marks them sent, which Send polls for.
 * The receiver's callback appends to its slots and publishes each by raising count_, which WaitFor
 * polls. Both note the period's first frame, so a test can tell whether an event came through in
 * the period it was sent.
 */
#include "tests/jack/ProbeClient.h"

#include <jack/midiport.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace velgate::testing {

ProbeClient::ProbeClient(const std::string& name, bool output, Process process) : process_(std::move(process)) {
  jack_status_t status{};
  // With JackNoStartServer a missing server makes the open fail, which Ok() then reports, rather
  // than starting one.
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (client_ == nullptr) return;
  port_ = jack_port_register(client_, output ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                             output ? JackPortIsOutput : JackPortIsInput, 0);
  jack_set_process_callback(client_, &ProbeClient::OnProcess, this);
  jack_set_xrun_callback(client_, &ProbeClient::OnXrun, this);
  // Activation comes last because the process callback may run from then on, and it uses port_ and
  // process_.
  if (port_ == nullptr || jack_activate(client_) != 0) {
    jack_client_close(client_);
    client_ = nullptr;
  }
}

ProbeClient::~ProbeClient() {
  if (client_ == nullptr) return;
  jack_deactivate(client_);
  jack_client_close(client_);
}

std::string ProbeClient::PortName() const { return port_ != nullptr ? jack_port_name(port_) : ""; }

int ProbeClient::OnProcess(jack_nframes_t frames, void* self) {
  auto* const probe = static_cast<ProbeClient*>(self);
  // The last frame time is the first frame of the current cycle, the same number for each client
  // in it, so periods can be compared for equality.
  probe->process_(jack_port_get_buffer(probe->port_, frames), frames, jack_last_frame_time(probe->client_));
  return 0;
}

int ProbeClient::OnXrun(void* self) {
  static_cast<ProbeClient*>(self)->xruns_.fetch_add(1);
  return 0;
}

// client_ is the last member: the slots and atomics exist before its constructor activates the
// callback, and it is closed before they are destroyed.
MidiSender::MidiSender()
    : client_("velgate-test-send", true, [this](void* buffer, jack_nframes_t /*frames*/, jack_nframes_t start) {
        // An output buffer has to be cleared in every period, idle ones too, or old events could
        // be played again.
        jack_midi_clear_buffer(buffer);
        if (state_.load(std::memory_order_acquire) != 1) return;
        // JACK takes events only in order of time, so the list given to Send must be sorted by
        // frame offset.
        for (int i = 0; i < count_; ++i) {
          jack_midi_event_write(buffer, slots_[i].time, slots_[i].bytes, slots_[i].size);
        }
        // Stored before state_ becomes 2, so a Send that sees 2 reads this period's frame.
        sentPeriod_.store(start);
        state_.store(2, std::memory_order_release);
      }) {}

jack_nframes_t MidiSender::Send(const std::vector<TimedMidi>& events) {
  count_ = 0;
  for (const TimedMidi& event : events) {
    // Events after the 64th are left out, and a message of 20 bytes would be cut to its first 16.
    if (count_ == kMax) break;
    Slot& slot = slots_[count_++];
    slot.time = event.time;
    slot.size = static_cast<std::uint8_t>(std::min(event.bytes.size(), kMaxMidiBytes));
    std::memcpy(slot.bytes, event.bytes.data(), slot.size);
  }
  // The release makes the slots and count_ visible to the callback before it sees the armed state.
  state_.store(1, std::memory_order_release);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (state_.load(std::memory_order_acquire) != 2) {
    if (std::chrono::steady_clock::now() > end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state_.store(0);
  return sentPeriod_.load();
}

MidiReceiver::MidiReceiver()
    : client_("velgate-test-recv", false, [this](void* buffer, jack_nframes_t /*frames*/, jack_nframes_t start) {
        const jack_nframes_t n = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < n; ++i) {
          jack_midi_event_t event;
          // Acquire: after Clear(), slots are written again only once the test's reads are done.
          const int at = count_.load(std::memory_order_acquire);
          // Once 4096 events are kept, later ones are dropped until Clear().
          if (at == kMax || jack_midi_event_get(&event, buffer, i) != 0) continue;
          Slot& slot = slots_[at];
          slot.period = start;
          slot.time = event.time;
          slot.size = static_cast<std::uint8_t>(std::min(event.size, kMaxMidiBytes));
          std::memcpy(slot.bytes, event.buffer, slot.size);
          // Raised only after the slot is filled, so a reader that sees n may read slots 0 to n -
          // 1.
          count_.store(at + 1, std::memory_order_release);
        }
      }) {}

// Nothing is consumed: a second call returns the earlier events again unless Clear() came between.
// The result may be shorter than count after a timeout, or longer when extra events arrived.
std::vector<ReceivedMidi> MidiReceiver::WaitFor(std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (static_cast<std::size_t>(count_.load(std::memory_order_acquire)) < count &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // anything more than expected
  std::vector<ReceivedMidi> received;
  const int n = count_.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    const Slot& slot = slots_[i];
    received.push_back({slot.period, {slot.time, std::vector<std::uint8_t>(slot.bytes, slot.bytes + slot.size)}});
  }
  return received;
}

bool ConnectPorts(jack_client_t* client, const std::string& from, const std::string& to) {
  // jack_connect gives EEXIST for ports already connected, which is what the caller wanted.
  const int result = jack_connect(client, from.c_str(), to.c_str());
  return result == 0 || result == EEXIST;
}

}  // namespace velgate::testing
