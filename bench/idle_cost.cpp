// The cost of an open editor that nobody touches: the CPU time of the whole velgate-host
// process (every thread, the plug-in's among them) per second of wall time, with the editor
// open and no input, in both host styles, beside the same host whose editor was closed
// again at once. The difference is what the open editor costs, as a share of one core.
// Then the same with a steady stream of 100 controllers a second played into the plug-in
// (velgate-host's --stream: one block each, sweeping controllers 0 to 127), which the open
// editor shows with its activity markers; the host's audio thread costs both runs the same.
//
// The program starts its own Xvfb and runs the host on it. Each run is measured from a
// moment after the editor opened (start-up and the first drawing left out) for the given
// number of seconds, through the process's CPU-time clock (nanoseconds, all threads,
// finished ones included). The host with its editor closed and the one with it open run at
// the same time and are measured over the same span, in three rounds of a third of the
// seconds each; the medians of the rounds are printed.
//
// Usage: velgate_idle_cost [--seconds S] [--host PATH] [--plugin PATH]
//   S defaults to 30; the host and plug-in default to those of this build, and may name
//   another build's to compare the two.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 2.0;  // after the editor opened, before the measurement
constexpr double kTargetShare = 0.2;     // % of one core
constexpr double kWantedShare = 0.1;
constexpr int kStreamPerSecond = 100;    // controllers
constexpr double kStreamTargetShare = 0.5;
// The span is measured in this many rounds, each a pair of hosts started afresh; each
// figure printed is the median of the rounds'.
constexpr int kRounds = 3;

struct Programs {
  std::string host = VELGATE_HOST_PATH;
  std::string plugin = VELGATE_PLUGIN_PATH;
};

// One velgate-host running its editor command, its output read through a pipe.
struct RunningHost {
  pid_t pid = -1;
  int out = -1;
  clockid_t cpu{};
  bool opened = false;  // effEditOpen answered 1 and the process's CPU clock is readable
};

// Starts the host's editor command in the style given, with the editor left open or closed
// again at once, for long enough to settle and be measured for `seconds`, and waits until
// effEditOpen has returned.
RunningHost StartHost(const Programs& programs, const std::string& display, const std::string& style, bool open,
                      int stream, double seconds) {
  RunningHost host;
  int out[2];
  if (pipe(out) != 0) return host;
  const std::string total = std::to_string(static_cast<int>(kSettleSeconds + seconds + 5));
  const std::string perSecond = std::to_string(stream);
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return host;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<const char*> args = {programs.host.c_str(), "editor", programs.plugin.c_str(), "--seconds",
                                     total.c_str(), "--events", style.c_str()};
    if (!open) {
      args.push_back("--action");
      args.push_back("close");
    }
    if (stream > 0) {
      args.push_back("--stream");
      args.push_back(perSecond.c_str());
    }
    args.push_back(nullptr);
    execv(programs.host.c_str(), const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(out[1]);
  host.pid = pid;
  host.out = out[0];
  // The host prints (and flushes) its "Editor cycle 1: ..." line once effEditOpen returned.
  std::string seen;
  char buffer[256];
  while (seen.find("effEditOpen") == std::string::npos) {
    const ssize_t n = read(host.out, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  host.opened = seen.find("effEditOpen = 1") != std::string::npos && clock_getcpuclockid(pid, &host.cpu) == 0;
  return host;
}

// Reads the rest of the host's output and waits for it to end; true when it ended well.
bool FinishHost(RunningHost& host) {
  if (host.pid < 0) return false;
  char buffer[256];
  while (read(host.out, buffer, sizeof buffer) > 0) {
  }
  close(host.out);
  int status = 0;
  waitpid(host.pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The same style with the editor closed and with it open, both hosts running at once and
// measured over the same span once both have settled: whatever else the machine does then
// weighs on both alike (one run after the other, the load that came and went between them
// moved their difference by more than the target). The shares of one core in %, negative
// where a host did not run.
void MeasurePair(const Programs& programs, const std::string& display, const std::string& style, int stream,
                 double seconds, double& closed, double& open) {
  RunningHost hosts[2] = {StartHost(programs, display, style, false, stream, seconds),
                          StartHost(programs, display, style, true, stream, seconds)};
  double shares[2] = {-1, -1};
  if (hosts[0].opened && hosts[1].opened) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    timespec start[2]{}, end[2]{};
    const auto startWall = Clock::now();
    bool read = clock_gettime(hosts[0].cpu, &start[0]) == 0 && clock_gettime(hosts[1].cpu, &start[1]) == 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    read = read && clock_gettime(hosts[0].cpu, &end[0]) == 0 && clock_gettime(hosts[1].cpu, &end[1]) == 0;
    const double wall = std::chrono::duration<double>(Clock::now() - startWall).count();
    for (int i = 0; i < 2 && read; ++i) shares[i] = 100.0 * (Seconds(end[i]) - Seconds(start[i])) / wall;
  }
  for (int i = 0; i < 2; ++i) {
    if (!FinishHost(hosts[i])) shares[i] = -1;
  }
  closed = shares[0];
  open = shares[1];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  Programs programs;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (valued && std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[++i]);
    } else if (valued && std::strcmp(argv[i], "--host") == 0) {
      programs.host = argv[++i];
    } else if (valued && std::strcmp(argv[i], "--plugin") == 0) {
      programs.plugin = argv[++i];
    } else {
      std::fprintf(stderr, "Usage: %s [--seconds S] [--host PATH] [--plugin PATH]\n", argv[0]);
      return 2;
    }
  }
  if (seconds <= 0) seconds = 30;
  velgate::testing::XvfbServer server;
  if (!server.Running()) {
    std::fprintf(stderr, "velgate_idle_cost: Xvfb could not be started\n");
    return 1;
  }
  std::printf("CPU time of velgate-host per second, %d rounds of %.0f s each, as %% of one core (medians)\n",
              kRounds, seconds / kRounds);
  bool allMet = true;
  struct Case {
    const char* title;
    int stream;
    double target;
  };
  for (const Case& c : {Case{"no MIDI", 0, kTargetShare}, Case{"100 controllers a second", kStreamPerSecond,
                                                                  kStreamTargetShare}}) {
    std::printf("\n%s\n%-10s %15s %15s %15s\n", c.title, "events", "editor closed", "editor open", "open editor");
    std::fflush(stdout);
    bool met = true;
    for (const char* style : {"forward", "idle"}) {
      std::vector<double> closedShares, openShares, costs;
      for (int round = 0; round < kRounds; ++round) {
        double closed = -1;
        double open = -1;
        MeasurePair(programs, server.Name(), style, c.stream, seconds / kRounds, closed, open);
        if (closed < 0 || open < 0) break;
        closedShares.push_back(closed);
        openShares.push_back(open);
        costs.push_back(open - closed);
      }
      if (costs.size() != static_cast<std::size_t>(kRounds)) {
        std::printf("%-10s the host did not run\n", style);
        met = false;
        continue;
      }
      const double closed = Median(closedShares);
      const double open = Median(openShares);
      const double cost = Median(costs);
      std::printf("%-10s %14.3f%% %14.3f%% %14.3f%%\n", style, closed, open, cost);
      std::fflush(stdout);
      met = met && cost < c.target;
    }
    if (c.stream == 0) {
      std::printf("Target: below %.1f%% of one core (%.1f%% wanted): %s\n", c.target, kWantedShare,
                  met ? "met" : "missed");
    } else {
      std::printf("Target: below %.1f%% of one core: %s\n", c.target, met ? "met" : "missed");
    }
    allMet = allMet && met;
  }
  return allMet ? 0 : 1;
}
