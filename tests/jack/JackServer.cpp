#include "tests/jack/JackServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/jack/ChildProcess.h"

namespace velgate::testing {
namespace {

std::atomic<int> serverCount{0};

void Quiet(const char* /*message*/) {}

// True once a client can join the named server.
bool Reachable(const std::string& name) {
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  jack_status_t status{};
  jack_client_t* const probe = jack_client_open(
      "velgate-test-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
  if (probe == nullptr) return false;
  jack_client_close(probe);
  return true;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

JackServer::JackServer(int period, int rate) {
  name_ = "velgate-test-" + std::to_string(getpid()) + "-" + std::to_string(serverCount.fetch_add(1));
  logPath_ = "/tmp/" + name_ + ".log";
  const std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(rate),
                                         "-p", std::to_string(period)};
  // JACK keeps at most eight servers of one user, and other tests' servers may hold every
  // place for a while: a server that ends before it answers ("Too many servers already
  // active") is started again until a place is free.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready_ && std::chrono::steady_clock::now() < giveUp) {
    pid_ = SpawnChild("jackd", args, CurrentEnvironment(), logPath_, logPath_);
    if (pid_ <= 0) {
      pid_ = -1;
      return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (Reachable(name_)) {
        ready_ = true;
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) return;  // running but never answering: the test reports it
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

JackServer::~JackServer() {
  Kill();
  unlink(logPath_.c_str());
}

void JackServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_, std::chrono::seconds(5));
  }
  pid_ = -1;
  ready_ = false;
}

std::string JackServer::Log() const {
  std::ifstream in(logPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velgate::testing
