// A real JACK server for the tests and the benchmark: jackd on its dummy backend under a
// private server name, so no other run's clients ever meet ours. JACK_DEFAULT_SERVER is set
// to it while it runs, for the clients of this process and the programs it starts.
//
// With VELGATE_TEST_JACK_BACKEND=pipewire it is PipeWire instead, as desktops run it: a
// pipewire daemon whose core has the private name, driven by its dummy driver, with
// wireplumber as its session manager on a D-Bus of its own. The test process and its
// children then load PipeWire's libjack (the ctest entry sets LD_LIBRARY_PATH), which finds
// the server through PIPEWIRE_REMOTE and XDG_RUNTIME_DIR, set here as well.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velgate::testing {

class JackServer {
 public:
  // The dummy backend at this rate and period, under the name velgate-ROLE-N (N counts the
  // process's servers). The names repeat from run to run: JACK's registry gives the place of
  // a server that was killed back only to a server of the same name, and holds eight.
  explicit JackServer(int period = 64, int rate = 48000, const std::string& role = "test");
  ~JackServer();  // stops the server (SIGTERM, then SIGKILL)
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool Running() const { return pid_ > 0 && ready_; }
  const std::string& Name() const { return name_; }
  // What jackd printed so far (its xrun lines among it).
  std::string Log() const;
  // Ends the server now, as a crash or a user would: for the tests of a server that goes away.
  void Kill();
  // Starts the server again under its name after Kill, as a user would after a crash.
  void Restart();
  // Makes this server the one clients join when they name none (after another one was).
  void MakeDefault() const;

  // Whether the servers are PipeWire's, and the libjack this process loaded (its path).
  static bool PipeWire();
  static std::string LoadedLibjack();

 private:
  void StartJackd(int period, int rate);
  void StartPipeWire(int period, int rate);
  // Waits up to the seconds until answers(name) holds (true) or the server's process ends
  // (false, pid_ then -1).
  bool AwaitAnswer(int seconds, bool (*answers)(const std::string& name));

  int period_ = 0;
  int rate_ = 0;
  pid_t pid_ = -1;
  std::vector<pid_t> helpers_;  // PipeWire's session manager and D-Bus, ended after it
  bool ready_ = false;
  std::string name_;
  std::string logPath_;
};

}  // namespace velgate::testing
