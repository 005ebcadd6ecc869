#include "jack/RouterClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "jack/PeriodRouter.h"

RouterClient::~RouterClient() { Close(); }

void RouterClient::Close() {
  if (client_ == nullptr) return;
  Stop();
  if (client_ != nullptr) jack_client_close(client_);
  client_ = nullptr;
}

void RouterClient::Stop() {
  if (client_ == nullptr) return;
  if (ServerGone()) {
    // The server calls no process callback any more, but one may still be under way:
    // closing joins libjack's threads.
    jack_client_close(client_);
    client_ = nullptr;
  } else if (active_) {
    jack_deactivate(client_);
  }
  active_ = false;
}

namespace {

// libjack's own lines while we try to connect ("Cannot connect to the server", ...) mostly
// repeat what our message says better; they are kept for a refusal we cannot explain.
std::string openMessages;
void Quiet(const char* /*message*/) {}
void KeepOpenMessage(const char* message) {
  if (openMessages.size() < 1024) openMessages += std::string(openMessages.empty() ? "" : "; ") + message;
}
void PrintJackError(const char* message) { std::fprintf(stderr, "velgate-router-jack: JACK: %s\n", message); }

jack_client_t* OpenClient(const char* name, int options, const std::string& server, jack_status_t& status) {
  if (!server.empty()) options |= JackServerName;
  const auto flags = static_cast<jack_options_t>(options | JackNoStartServer);
  return server.empty() ? jack_client_open(name, flags, &status) : jack_client_open(name, flags, &status, server.c_str());
}

// Whether a client of this name runs on the server: jackd2 answers a taken exact name with
// a general failure, so we ask through a client of our own.
bool NameTaken(const std::string& name, const std::string& server) {
  jack_status_t status{};
  jack_client_t* const probe = OpenClient("velgate-router-probe", JackNullOption, server, status);
  if (probe == nullptr) return false;
  char* const uuid = jack_get_uuid_for_client_name(probe, name.c_str());
  const bool taken = uuid != nullptr;
  if (uuid != nullptr) jack_free(uuid);
  jack_client_close(probe);
  return taken;
}

// Whether another client of this name shows ports: jackd2 refuses an exact name already
// taken, PipeWire's JACK gives it to a second client, whose ports would then share the
// names and whose default state file would be the same file.
bool PortsOfNameExist(jack_client_t* client, const std::string& name) {
  const char** const ports = jack_get_ports(client, nullptr, nullptr, 0);
  if (ports == nullptr) return false;
  const std::string prefix = name + ":";
  bool found = false;
  for (const char** port = ports; *port != nullptr && !found; ++port) {
    found = std::strncmp(*port, prefix.c_str(), prefix.size()) == 0;
  }
  jack_free(ports);
  return found;
}

}  // namespace

namespace {

std::size_t LongestClientName() {
  // jackd2 counts two bytes more than it takes (65 for names of at most 63 bytes).
  return static_cast<std::size_t>(std::min(jack_client_name_size() - 1, 63));
}

}  // namespace

bool RouterClient::Open(const std::string& name, const std::string& server, std::string& error) {
  name_ = name;
  server_ = server;
  if (name.size() > LongestClientName()) {
    error = "the client name \"" + name + "\" is " + std::to_string(name.size()) + " bytes long, longer than JACK " +
            "takes (" + std::to_string(LongestClientName()) + " bytes); give a shorter --name";
    return false;
  }
  // PipeWire's libjack joins the remote in PIPEWIRE_REMOTE, when set, whatever server a
  // client names; a server named here is the one meant. jackd2's libjack ignores it. No
  // thread of ours runs yet, so the environment is still ours alone to change.
  if (!server.empty()) setenv("PIPEWIRE_REMOTE", server.c_str(), 1);
  jack_status_t status{};
  openMessages.clear();
  jack_set_error_function(&KeepOpenMessage);
  jack_set_info_function(&Quiet);
  client_ = OpenClient(name.c_str(), JackUseExactName, server, status);
  jack_set_error_function(&Quiet);
  const bool taken = client_ != nullptr ? PortsOfNameExist(client_, name)
                                        : (status & JackServerFailed) == 0 &&
                                              ((status & JackNameNotUnique) != 0 || NameTaken(name, server));
  jack_set_error_function(&PrintJackError);
  if (client_ != nullptr && !taken) return true;
  if (taken) {
    if (client_ != nullptr) jack_client_close(client_);
    client_ = nullptr;
    error = "a JACK client named \"" + name + "\" is already running (another velgate-router-jack?); " +
            "give this one another --name";
  } else if ((status & JackServerFailed) != 0) {
    noServer_ = true;
    error = "no JACK server is running" + (server.empty() ? std::string() : " under the name \"" + server + "\"") +
            "; start one first (jackd, or PipeWire's JACK)";
  } else {
    error = "JACK refused the client \"" + name + "\" (status " + std::to_string(static_cast<unsigned>(status)) + ")";
    if (!openMessages.empty()) error += "; libjack said: " + openMessages;
  }
  return false;
}

jack_nframes_t RouterClient::SampleRate() const { return jack_get_sample_rate(client_); }
jack_nframes_t RouterClient::BufferSize() const { return jack_get_buffer_size(client_); }

bool RouterClient::Start(PeriodRouter& router, std::string& error) {
  router_ = &router;
  in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (in_ == nullptr || out_ == nullptr) {
    error = "JACK refused our MIDI ports";
    return false;
  }
  jack_set_process_callback(client_, &RouterClient::Process, this);
  // Both notices: jackd2 sends the one with a reason, PipeWire's JACK only the plain one.
  jack_on_info_shutdown(client_, &RouterClient::Shutdown, this);
  jack_on_shutdown(client_, &RouterClient::ShutdownWithoutReason, this);
  notified_.store(client_, std::memory_order_release);
  jack_set_port_registration_callback(client_, &RouterClient::PortRegistration, this);
  if (jack_activate(client_) != 0) {
    error = "JACK did not activate the client";
    return false;
  }
  active_ = true;
  return true;
}

int RouterClient::Process(jack_nframes_t frames, void* self) {
  auto* const client = static_cast<RouterClient*>(self);
  client->router_->Run(jack_port_get_buffer(client->in_, frames), jack_port_get_buffer(client->out_, frames), frames);
  client->periods_.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

bool RouterClient::AwaitPeriods(std::chrono::milliseconds patience) const {
  // Two callbacks: the first may have begun before the call.
  const std::uint32_t start = periods_.load(std::memory_order_relaxed);
  const auto end = std::chrono::steady_clock::now() + patience;
  while (periods_.load(std::memory_order_relaxed) - start < 2) {
    if (ServerGone() || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// On a thread of libjack's; the program's loop reads the flag.
void RouterClient::Shutdown(jack_status_t /*code*/, const char* reason, void* self) {
  static_cast<RouterClient*>(self)->NoteGone(reason != nullptr ? reason : "");
}

void RouterClient::ShutdownWithoutReason(void* self) {
  static_cast<RouterClient*>(self)->NoteGone("the server closed the connection");
}

void RouterClient::NoteGone(const char* reason) {
  if (noticed_.exchange(true, std::memory_order_acq_rel)) return;
  std::strncpy(reason_, reason, sizeof reason_ - 1);
  gone_.store(true, std::memory_order_release);
}

void RouterClient::PortRegistration(jack_port_id_t id, int registered, void* self) {
  auto* const client = static_cast<RouterClient*>(self);
  if (registered == 0) {
    jack_port_t* const port = jack_port_by_id(client->notified_.load(std::memory_order_acquire), id);
    const char* const name = port != nullptr ? jack_port_name(port) : nullptr;
    if (name != nullptr) {
      const std::lock_guard<std::mutex> hold(client->goneMutex_);
      if (client->gonePorts_.size() < 256) client->gonePorts_.emplace_back(name);
    }
  }
  client->portsChanged_.store(true, std::memory_order_release);
}

bool RouterClient::Reopen(PeriodRouter& router, std::string& error) {
  if (client_ != nullptr) {
    jack_client_close(client_);
    client_ = nullptr;
  }
  active_ = false;
  in_ = out_ = nullptr;
  jack_set_error_function(&Quiet);  // every try while the server is away would say so
  jack_status_t status{};
  jack_client_t* const probe = OpenClient(name_.c_str(), JackUseExactName, server_, status);
  noServer_ = probe == nullptr && (status & JackServerFailed) != 0;
  if (probe == nullptr) {
    jack_set_error_function(&PrintJackError);
    error = noServer_ ? "no JACK server yet" : "JACK refused the client \"" + name_ + "\"";
    return false;
  }
  const bool taken = PortsOfNameExist(probe, name_);
  jack_set_error_function(&PrintJackError);
  if (taken) {
    jack_client_close(probe);
    error = "a JACK client named \"" + name_ + "\" is running there now";
    return false;
  }
  client_ = probe;
  noticed_.store(false, std::memory_order_relaxed);
  gone_.store(false, std::memory_order_release);
  for (Wanted& wanted : wanted_) {
    if (wanted.state == Wanted::State::Made) wanted.state = Wanted::State::Waiting;
  }
  if (!Start(router, error)) {
    jack_client_close(client_);
    client_ = nullptr;
    return false;
  }
  return true;
}

std::string RouterClient::GoneReason() const { return ServerGone() ? std::string(reason_) : std::string(); }

std::string RouterClient::InputName() const { return in_ != nullptr ? jack_port_name(in_) : ""; }
std::string RouterClient::OutputName() const { return out_ != nullptr ? jack_port_name(out_) : ""; }

bool RouterClient::CheckedPort(const std::string& name, unsigned long direction, std::string& error) const {
  jack_port_t* const port = jack_port_by_name(client_, name.c_str());
  const char* const wanted = direction == JackPortIsOutput ? "output" : "input";
  if (port == nullptr) return false;
  if ((static_cast<unsigned long>(jack_port_flags(port)) & direction) == 0 ||
      std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) != 0) {
    error = "the JACK port \"" + name + "\" is not a MIDI " + wanted + " port";
  }
  return true;
}

void RouterClient::WantConnections(const std::vector<std::string>& sources,
                                   const std::vector<std::string>& destinations) {
  wanted_.clear();
  for (const std::string& source : sources) wanted_.push_back({source, true});
  for (const std::string& destination : destinations) wanted_.push_back({destination, false});
}

bool RouterClient::ConnectWanted(std::vector<std::string>& made, std::vector<std::string>& waiting,
                                 std::string& error) {
  if (client_ == nullptr || ServerGone()) return true;
  std::vector<std::string> gone;
  {
    const std::lock_guard<std::mutex> hold(goneMutex_);
    gone.swap(gonePorts_);
  }
  for (Wanted& wanted : wanted_) {
    if (wanted.state == Wanted::State::Made && std::find(gone.begin(), gone.end(), wanted.port) != gone.end()) {
      wanted.state = Wanted::State::Waiting;
    }
  }
  bool fits = true;
  for (Wanted& wanted : wanted_) {
    if (wanted.state == Wanted::State::Refused) continue;
    std::string problem;
    const bool there = CheckedPort(wanted.port, wanted.toOurInput ? JackPortIsOutput : JackPortIsInput, problem);
    if (!there) {
      wanted.state = Wanted::State::Waiting;  // also one that went away: made again when it is back
      waiting.push_back(wanted.port);
      continue;
    }
    if (wanted.state == Wanted::State::Made) continue;
    if (!problem.empty()) {
      wanted.state = Wanted::State::Refused;
      if (fits) error = problem;
      fits = false;
      continue;
    }
    const std::string from = wanted.toOurInput ? wanted.port : OutputName();
    const std::string to = wanted.toOurInput ? InputName() : wanted.port;
    const int result = jack_connect(client_, from.c_str(), to.c_str());
    if (result != 0 && result != EEXIST) {
      // It may have gone in between; it is tried again when the ports change.
      waiting.push_back(wanted.port);
      continue;
    }
    wanted.state = Wanted::State::Made;
    made.push_back(from + " -> " + to);
  }
  return fits;
}
