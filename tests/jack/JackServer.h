// A real JACK server for the tests and the benchmark: jackd on its dummy backend under a
// private server name, so no other run's clients ever meet ours. JACK_DEFAULT_SERVER is set
// to it while it runs, for the clients of this process and the programs it starts.
#pragma once

#include <sys/types.h>

#include <string>

namespace velgate::testing {

class JackServer {
 public:
  // The dummy backend at this rate and period.
  explicit JackServer(int period = 64, int rate = 48000);
  ~JackServer();  // stops the server (SIGTERM, then SIGKILL)
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool Running() const { return pid_ > 0 && ready_; }
  const std::string& Name() const { return name_; }
  // What jackd printed so far (its xrun lines among it).
  std::string Log() const;
  // Ends the server now, as a crash or a user would: for the tests of a server that goes away.
  void Kill();

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string name_;
  std::string logPath_;
};

}  // namespace velgate::testing
