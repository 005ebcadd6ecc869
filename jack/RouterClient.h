// The JACK side of velgate-router-jack: the client with its MIDI input and output port, the
// process callback, the connections asked for at start (made once their ports exist, and
// again when they come back), the server's shutdown notice, and joining a server again.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <mutex>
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
  // After a failed Open or Reopen: whether there was no server to join (rather than a refusal).
  bool NoServer() const { return noServer_; }
  jack_nframes_t SampleRate() const;
  jack_nframes_t BufferSize() const;

  // Registers the ports, installs the callbacks and activates; the router runs every period
  // from then on.
  bool Start(PeriodRouter& router, std::string& error);
  // Deactivates: no process callback runs after this returns.
  void Stop();
  // Stops and leaves the server (as the destructor does).
  void Close();

  // After the server went away: closes what is left of the client, then opens and starts it
  // again under the same name on the same server, quietly; false while that cannot be done
  // yet (error says why).
  bool Reopen(PeriodRouter& router, std::string& error);

  // The connections asked for: each output port to our input, ours to each input port.
  void WantConnections(const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
  // Makes the wanted connections whose ports exist now; a port that went away is waited
  // for again. made gets the connections made in this call ("A -> B"), waiting the ports
  // not there. False with the reason for a port that exists but is no MIDI port of the
  // right direction (it is not tried again).
  bool ConnectWanted(std::vector<std::string>& made, std::vector<std::string>& waiting, std::string& error);
  // True once since the last call when a port appeared or went away on the server.
  bool PortsChanged() { return portsChanged_.exchange(false, std::memory_order_acq_rel); }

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
  static void PortRegistration(jack_port_id_t port, int registered, void* self);
  void NoteGone(const char* reason);
  // Whether the port exists (false: wait for it) and fits (error set when it does not).
  bool CheckedPort(const std::string& name, unsigned long direction, std::string& error) const;

  struct Wanted {
    std::string port;
    bool toOurInput = true;  // port -> our input, else our output -> port
    enum class State { Waiting, Made, Refused } state = State::Waiting;
  };

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  PeriodRouter* router_ = nullptr;
  bool active_ = false;
  std::atomic<bool> noticed_{false};  // the first notice alone writes the reason
  std::atomic<bool> gone_{false};
  std::atomic<std::uint32_t> periods_{0};  // process callbacks run, counted on the audio thread
  bool noServer_ = false;
  std::string name_;
  std::string server_;
  std::vector<Wanted> wanted_;
  std::atomic<bool> portsChanged_{false};
  // Names of ports that went away, from libjack's notification thread (never the audio
  // thread) to the program's; a port that goes and comes back between two looks would
  // otherwise seem never to have gone.
  std::atomic<jack_client_t*> notified_{nullptr};  // client_, for the notification thread
  std::mutex goneMutex_;
  std::vector<std::string> gonePorts_;
  char reason_[256] = {};
};
