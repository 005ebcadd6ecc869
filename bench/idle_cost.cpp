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
// finished ones included).
//
// Usage: velgate_idle_cost [--seconds S] [--host PATH] [--plugin PATH]
//   S defaults to 30; the host and plug-in default to those of this build, and may name
//   another build's to compare the two.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs velgate-host's editor command in the style given, with the editor left open or
// closed at once, and measures its CPU time over `seconds` once it has settled. Returns
// the share of one core in %, or a negative value when the host did not run.
struct Programs {
  std::string host = VELGATE_HOST_PATH;
  std::string plugin = VELGATE_PLUGIN_PATH;
};

double MeasureHost(const Programs& programs, const std::string& display, const std::string& style, bool open,
                   int stream, double seconds) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const std::string total = std::to_string(static_cast<int>(kSettleSeconds + seconds + 2));
  const std::string perSecond = std::to_string(stream);
  const pid_t pid = fork();
  if (pid < 0) return -1;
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
  // The host prints (and flushes) its "Editor cycle 1: ..." line once effEditOpen returned.
  std::string seen;
  char buffer[256];
  while (seen.find("effEditOpen") == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  double share = -1;
  clockid_t cpu{};
  if (seen.find("effEditOpen = 1") != std::string::npos && clock_getcpuclockid(pid, &cpu) == 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    timespec startCpu{}, endCpu{};
    const auto startWall = Clock::now();
    clock_gettime(cpu, &startCpu);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const bool ended = clock_gettime(cpu, &endCpu) == 0;
    const double wall = std::chrono::duration<double>(Clock::now() - startWall).count();
    const double used = static_cast<double>(endCpu.tv_sec - startCpu.tv_sec) +
                        static_cast<double>(endCpu.tv_nsec - startCpu.tv_nsec) / 1e9;
    if (ended) share = 100.0 * used / wall;
  }
  while (read(out[0], buffer, sizeof buffer) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return share;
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
  std::printf("CPU time of velgate-host per second, %.0f s each, as %% of one core\n", seconds);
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
      const double closed = MeasureHost(programs, server.Name(), style, false, c.stream, seconds);
      const double open = MeasureHost(programs, server.Name(), style, true, c.stream, seconds);
      if (closed < 0 || open < 0) {
        std::printf("%-10s the host did not run\n", style);
        met = false;
        continue;
      }
      const double cost = open - closed;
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
