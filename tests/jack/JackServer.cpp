#include "tests/jack/JackServer.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/jack/ChildProcess.h"

namespace velgate::testing {
namespace {

std::atomic<int> serverCount{0};
std::atomic<int> pipeWireServers{0};  // alive, sharing the runtime folder

void Quiet(const char* /*message*/) {}

// jackd2 names a client's notification socket after the client alone (/dev/shm/jack_NAME_
// UID_0, whatever the server), so two clients of one name that open at the same moment on
// two servers can take each other's socket and be refused: probes carry our process id.
std::string ProbeName(const char* base) { return std::string(base) + "-" + std::to_string(getpid()); }

// True once a client can join the named server.
bool Reachable(const std::string& name) {
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  jack_status_t status{};
  jack_client_t* const probe = jack_client_open(
      ProbeName("velgate-test-probe").c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      name.c_str());
  if (probe == nullptr) return false;
  jack_client_close(probe);
  return true;
}

// True once the server runs periods: a client of ours is called back three times. PipeWire
// answers clients before its session manager has put them under a driver.
bool RunsPeriods(const std::string& name) {
  jack_status_t status{};
  jack_client_t* const probe = jack_client_open(
      ProbeName("velgate-test-period").c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      name.c_str());
  if (probe == nullptr) return false;
  std::atomic<int> periods{0};
  jack_set_process_callback(
      probe,
      [](jack_nframes_t, void* count) {
        static_cast<std::atomic<int>*>(count)->fetch_add(1);
        return 0;
      },
      &periods);
  // A port, so that PipeWire's JACK makes a node the session manager drives.
  jack_port_register(probe, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  bool running = false;
  if (jack_activate(probe) == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!running && std::chrono::steady_clock::now() < end) {
      running = periods.load() >= 3;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_deactivate(probe);
  }
  jack_client_close(probe);
  return running;
}

// The runtime folder every PipeWire server of this process puts its socket in.
std::string RuntimeFolder() {
  const std::string folder = "/tmp/velgate-test-" + std::to_string(getpid()) + "-run";
  mkdir(folder.c_str(), 0700);
  return folder;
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

// SIGTERM, and SIGKILL for a process that does not end within 5 s.
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  if (!WaitForExit(pid, std::chrono::seconds(5))) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
}

}  // namespace

JackServer::JackServer(int period, int rate, const std::string& role) : period_(period), rate_(rate) {
  name_ = "velgate-" + role + "-" + std::to_string(serverCount.fetch_add(1));
  // The same name may serve another test program at this moment, under PipeWire.
  logPath_ = "/tmp/" + name_ + "-" + std::to_string(getpid()) + ".log";
  if (PipeWire()) {
    StartPipeWire(period, rate);
  } else {
    StartJackd(period, rate);
  }
}

void JackServer::StartJackd(int period, int rate) {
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
    if (AwaitAnswer(15, &Reachable)) {
      ready_ = true;
      MakeDefault();
      return;
    }
    if (pid_ > 0) return;  // running but never answering: the test reports it
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

void JackServer::StartPipeWire(int period, int rate) {
  pipeWireServers.fetch_add(1);
  const std::string runtime = RuntimeFolder();
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // wireplumber wants a session bus; pipewire only tries one.
  const std::string bus = runtime + "/" + name_ + ".bus";
  // Each child gets this server in its own variables: the process's may still name the last one.
  const EnvSetting busSetting{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus};
  const EnvSetting remote{"PIPEWIRE_REMOTE", name_};
  const std::vector<std::string> env = ChildEnvironment({busSetting, remote});
  const pid_t dbus = SpawnChild("dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus},
                                env, logPath_, logPath_);
  if (dbus <= 0) return;
  helpers_.push_back(dbus);
  const auto busEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(bus) && std::chrono::steady_clock::now() < busEnd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = SpawnChild("pipewire", {"pipewire"}, ChildEnvironment({busSetting, remote, {"PIPEWIRE_CORE", name_}}), logPath_,
                    logPath_);
  if (pid_ <= 0) {
    pid_ = -1;
    return;
  }
  const pid_t manager = SpawnChild("wireplumber", {"wireplumber"}, env, logPath_, logPath_);
  if (manager > 0) helpers_.insert(helpers_.begin(), manager);
  // Clients ask for this period and rate; alone on the dummy driver they get them.
  setenv("PIPEWIRE_QUANTUM", (std::to_string(period) + "/" + std::to_string(rate)).c_str(), 1);
  // PipeWire's libjack goes to PIPEWIRE_REMOTE whatever server a client names: even the
  // probes below reach this server only once it is the default one.
  MakeDefault();
  ready_ = AwaitAnswer(20, [](const std::string& name) { return Reachable(name) && RunsPeriods(name); });
}

bool JackServer::AwaitAnswer(int seconds, bool (*answers)(const std::string& name)) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (answers(name_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void JackServer::MakeDefault() const {
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  if (PipeWire()) setenv("PIPEWIRE_REMOTE", name_.c_str(), 1);
}

bool JackServer::PipeWire() {
  const char* const backend = std::getenv("VELGATE_TEST_JACK_BACKEND");
  return backend != nullptr && std::strcmp(backend, "pipewire") == 0;
}

std::string JackServer::LoadedLibjack() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

JackServer::~JackServer() {
  Kill();
  for (const pid_t helper : helpers_) Stop(helper);
  unlink(logPath_.c_str());
  if (PipeWire() && pipeWireServers.fetch_sub(1) == 1) {
    std::error_code ignored;
    std::filesystem::remove_all(RuntimeFolder(), ignored);
  }
}

void JackServer::Restart() {
  Kill();
  if (PipeWire()) {
    for (const pid_t helper : helpers_) Stop(helper);
    helpers_.clear();
    pipeWireServers.fetch_sub(1);
    StartPipeWire(period_, rate_);
  } else {
    StartJackd(period_, rate_);
  }
}

void JackServer::Kill() {
  if (pid_ <= 0) return;
  Stop(pid_);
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
