// The JACK side of velgate-router-jack: the client with its MIDI input and output port, the
// process callback, the connections asked for at start, and the server's shutdown notice.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PeriodRouter;

class RouterClient {
 public:
  RouterClient() = default;
  ~RouterClient();  // deactivates and closes
  RouterClient(const RouterClient&) = delete;
  RouterClient& operator=(const RouterClient&) = delete;

  // Opens the client under exactly this name on the named server (empty: the default one)
  // without starting a server; false with a message for the user, also when another client
  // of the name has ports there (PipeWire's JACK lets a second client take a name).
  bool Open(const std::string& name, const std::string& server, std::string& error);
  // After a failed Open: whether there was no server to join (rather than a refusal).
  bool NoServer() const { return noServer_; }
  jack_nframes_t SampleRate() const;
  jack_nframes_t BufferSize() const;

  // Registers the ports, installs the callbacks and activates; the router runs every period
  // from then on.
  bool Start(PeriodRouter& router, std::string& error);
  // Deactivates: no process callback runs after this returns.
  void Stop();

  // Connects each given output port to our input, and ours to each given input port. The
  // ports must exist and carry MIDI; false with the first failure.
  bool ConnectInputs(const std::vector<std::string>& sources, std::string& error);
  bool ConnectOutputs(const std::vector<std::string>& destinations, std::string& error);

  // Waits until the server has run whole periods of ours since this call (a server may
  // schedule a new client some periods after it is activated and connected); false when
  // none came in time or the server went away.
  bool AwaitPeriods(std::chrono::milliseconds patience) const;

  // True once the server shut down or dropped us; the reason the server gave.
  bool ServerGone() const { return gone_.load(std::memory_order_acquire); }
  std::string GoneReason() const;

  std::string InputName() const;
  std::string OutputName() const;

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void Shutdown(jack_status_t code, const char* reason, void* self);
  static void ShutdownWithoutReason(void* self);
  void NoteGone(const char* reason);
  bool CheckedPort(const std::string& name, unsigned long direction, std::string& error) const;

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  PeriodRouter* router_ = nullptr;
  bool active_ = false;
  std::atomic<bool> noticed_{false};  // the first notice alone writes the reason
  std::atomic<bool> gone_{false};
  std::atomic<std::uint32_t> periods_{0};  // process callbacks run, counted on the audio thread
  bool noServer_ = false;
  char reason_[256] = {};
};
