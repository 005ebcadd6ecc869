// A program the test starts and always stops: it runs in a process group of its own, dies
// with the test process (PR_SET_PDEATHSIG), and is ended with its whole group when the
// object goes away, whether the test passed or not.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace velgate::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (looked up on PATH) with the test's environment changed by env (an empty
  // value removes the variable); standard output and error go to logPath. Standard input
  // reads /dev/null, or with inputPipe a pipe this end keeps open until the program is
  // stopped: a program that reads commands there (jalv) would end at the end of its input.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& logPath, bool inputPipe = false);
  bool Running();
  // Its exit code once it has ended within timeoutMs, else -1.
  int Wait(int timeoutMs);
  pid_t Pid() const { return pid_; }
  bool Signal(int signal) const;
  // Text on the program's input pipe (started with inputPipe); false when it cannot be written.
  bool Write(const std::string& text) const;
  // SIGTERM to the group, SIGKILL after graceMs if it is still there.
  void Stop(int graceMs);

 private:
  pid_t pid_ = -1;
  int input_ = -1;  // the write end of the program's input pipe
  bool reaped_ = false;
  int status_ = 0;
};

// Starts jackd under this server name on its dummy backend (periods of that many frames, no
// realtime) and waits until a client can join it; false when no server answered within a
// minute. JACK keeps at most 8 servers of one user in its registry, and servers that other
// tests start at the same moment share it with ours: a server refused a place is started
// again when one is free, and a client that comes too early is refused, so each check is a
// fresh client.
bool StartJackd(ChildProcess& jackd, const std::string& name, int sampleRate,
                const std::map<std::string, std::string>& env, const std::string& logPath, int period = 1024);

// The full path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace velgate::testing
