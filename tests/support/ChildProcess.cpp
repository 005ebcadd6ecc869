/*
 * Runs programs for tests with fork and execve, polls them with waitpid and ends them by process
 * group. Start prepares the environment, arguments and path before the fork, so the child only
 * sets up its descriptors and executes. Running collects the exit status, and Wait and Stop loop
 * over it. An object follows one process at a time, so Stop belongs between two calls of Start, as
 * in StartJackd, which pairs one lasting server with short-lived probes.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace velgate::testing {

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& logPath, bool inputPipe) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) merged[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  // These arrays point into envText and argText, so each is filled only after its strings are
  // complete: a vector that grows moves its strings and would leave the pointers dangling.
  std::vector<char*> envp, args;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = argv;
  for (std::string& a : argText) args.push_back(a.data());
  args.push_back(nullptr);
  // Looked up before the fork, so a missing program is reported as false here and not as exit code
  // 127 later. The search uses the test's own PATH, even if env changes it for the child. An empty
  // argv makes at() throw.
  const std::string program = FindProgram(argv.at(0));
  if (program.empty()) return false;

  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps the program from inheriting the write end; holding it, the program would
  // never see the end of its own input. The copy dup2 makes on standard input does not carry the
  // flag.
  if (inputPipe && pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    for (const int end : pipeEnds) {
      if (end >= 0) close(end);
    }
    return false;
  }
  if (pid_ == 0) {
    setpgid(0, 0);
    // The signal is sent only for a parent that ends after this call, so the comparison below
    // covers one that ended between fork and here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);  // the test is already gone
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int input = inputPipe ? pipeEnds[0] : open("/dev/null", O_RDONLY);
    if (input >= 0) dup2(input, STDIN_FILENO);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execve(program.c_str(), args.data(), envp.data());
    // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the test, which would otherwise run or be flushed twice.
    _exit(127);
  }
  setpgid(pid_, pid_);  // both sides, so the group exists whichever runs first
  if (inputPipe) {
    close(pipeEnds[0]);
    input_ = pipeEnds[1];
  }
  reaped_ = false;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG the call returns 0 while the program runs. Once it is reaped the kernel may reuse
  // the pid, so reaped_ stops further waits on it.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::Wait(int timeoutMs) {
  for (int waited = 0; Running(); waited += 10) {
    if (waited >= timeoutMs) return -1;
    usleep(10000);
  }
  // A program ended by a signal has no exit code and gives -1, just as a timeout does.
  return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool ChildProcess::Write(const std::string& text) const {
  if (input_ < 0) return false;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(input_, text.data() + done, text.size() - done);
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Goes to the program alone, unlike Stop, which addresses the group.
bool ChildProcess::Signal(int signal) const { return pid_ > 0 && !reaped_ && kill(pid_, signal) == 0; }

void ChildProcess::Stop(int graceMs) {
  // Closed before the signal, so a program reading commands also meets the end of its input.
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  for (int waited = 0; waited < graceMs && Running(); waited += 10) usleep(10000);
  // The group may hold helpers the program started; none of them outlives the test.
  kill(-pid_, SIGKILL);
  if (!reaped_) waitpid(pid_, nullptr, 0);
  reaped_ = true;
  // Makes a later Stop, such as the destructor's after an explicit one, do nothing.
  pid_ = -1;
}

ChildProcess::~ChildProcess() { Stop(2000); }

std::string FindProgram(const std::string& name) {
  // A name with a slash is taken as a path and not searched for on PATH.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

bool StartJackd(ChildProcess& jackd, const std::string& name, int sampleRate,
                const std::map<std::string, std::string>& env, const std::string& logPath, int period) {
  using namespace std::chrono_literals;
  const std::string socket = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
  const std::string probeLog = logPath + ".wait";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!jackd.Start({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", std::to_string(sampleRate), "-p",
                      std::to_string(period)},
                     env, logPath)) {
      return false;
    }
    // Waits up to 500 x 20 ms = 10 s for the socket, but gives up at once when jackd has ended, as
    // a refused server does.
    for (int i = 0; i < 500 && !std::filesystem::exists(socket) && jackd.Running(); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    for (int check = 0; check < 10 && jackd.Running(); ++check) {
      ChildProcess probe;
      if (probe.Start({"jack_wait", "-s", name, "-c"}, env, probeLog) && probe.Wait(10000) == 0) return true;
      std::this_thread::sleep_for(300ms);
    }
    jackd.Stop(5000);
    std::this_thread::sleep_for(1s);
  }
  return false;
}

}  // namespace velgate::testing
