#include "jack/RouterApp.h"

#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "jack/BankState.h"
#include "jack/EditorWindow.h"
#include "jack/PeriodRouter.h"
#include "jack/RouterClient.h"
#include "jack/RouterPlugin.h"
#include "jack/StateFile.h"
#include "plugin/ProcessObjects.h"
#include "plugin/VSTPluginProgramBank.h"

namespace {

using Clock = std::chrono::steady_clock;

// The editor reads its events on every idle call; this is how often we make one.
constexpr auto kLoopInterval = std::chrono::milliseconds(50);
constexpr auto kReportInterval = std::chrono::seconds(1);

volatile std::sig_atomic_t quitRequested = 0;

void RequestQuit(int /*signal*/) { quitRequested = 1; }

void InstallSignalHandlers() {
  struct sigaction action{};
  action.sa_handler = &RequestQuit;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal closed: saved and ended as well
}

void Report(const std::string& text) { std::fprintf(stderr, "velgate-router-jack: %s\n", text.c_str()); }

// The plug-in's own messages (a bank of a newer version) go to the terminal: a router on
// stage has no one to click a message window away.
void PrintPluginMessage(const char* message, const char* /*title*/) {
  std::string text = message != nullptr ? message : "";
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  Report(text);
}

// Reports the counts of the process callback's trouble as they grow.
class TroubleReport {
 public:
  // Reports at most once a second; at the end (final) whatever is left.
  void Check(const PeriodRouter& router, Clock::time_point now, bool final = false) {
    if (now < next_ && !final) return;
    next_ = now + kReportInterval;
    const std::uint64_t refused = router.RefusedOutput();
    const std::uint64_t skipped = router.SkippedInput();
    if (refused != refused_) {
      Report(std::to_string(refused - refused_) + " output events could not be written to the port (" +
             std::to_string(refused) + " since the start)");
      refused_ = refused;
    }
    if (skipped != skipped_) {
      Report(std::to_string(skipped - skipped_) + " input events were not routed: not one complete MIDI message each, or more than " +
             std::to_string(PeriodRouter::kCapacity) + " in a period (" + std::to_string(skipped) + " since the start)");
      skipped_ = skipped;
    }
  }

 private:
  Clock::time_point next_{};
  std::uint64_t refused_ = 0;
  std::uint64_t skipped_ = 0;
};

// Process objects of the plug-in, for this program's lifetime.
class ProcessObjects {
 public:
  explicit ProcessObjects(bool display) { LoadProcessObjects(display); }
  ~ProcessObjects() { UnloadProcessObjects(); }
  ProcessObjects(const ProcessObjects&) = delete;
  ProcessObjects& operator=(const ProcessObjects&) = delete;
};

ERect EditorRect(const RouterPlugin& plugin) {
  ERect* rect = nullptr;
  if (plugin.Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return ERect{0, 0, 636, 562};
  return *rect;
}
int EditorWidth(const RouterPlugin& plugin) { return EditorRect(plugin).right - EditorRect(plugin).left; }
int EditorHeight(const RouterPlugin& plugin) { return EditorRect(plugin).bottom - EditorRect(plugin).top; }

// A page of code or data that memory pressure pushed out would stall the process callback
// for a disk read, a whole period or more: the pages the program uses stay in memory once
// touched (MCL_ONFAULT: reserved but untouched room, thread stacks among it, is not
// locked). Later allocations (the state's snapshots) stay unlocked, so a low limit never
// makes them fail.
void LockInMemory() {
  if (mlockall(MCL_CURRENT | MCL_ONFAULT) == 0) return;
  Report(std::string("could not lock the program in memory (") + std::strerror(errno) +
         "); under memory pressure a period may come late (raise the limit of `ulimit -l`)");
}

}  // namespace

int RunRouter(const RouterOptions& options) {
  InstallSignalHandlers();
  std::string error;
  RouterClient client;
  if (!client.Open(options.name, options.server, error)) {
    Report(error);
    return client.NoServer() ? kRouterNoServer : kRouterBadInput;
  }

  // The editor's window needs a display; without one, the plug-in tries none either.
  EditorWindow window;
  const bool display = !options.noGui && window.Connect();
  const ProcessObjects processObjects(display);
  VSTPluginProgramBank::showMessage = &PrintPluginMessage;
  RouterPlugin plugin(client.SampleRate(), static_cast<int>(client.BufferSize()));
  if (!plugin.Create(error)) {
    Report(error);
    return kRouterFailure;
  }

  BankState state(plugin, options.state.empty() ? DefaultStatePath(options.name, options.server) : options.state);
  if (!state.Load()) return kRouterFailure;
  if (!options.preset.empty() && !state.ApplyPreset(options.preset, error)) {
    Report("cannot load the preset: " + error);
    return kRouterBadInput;
  }

  auto router = std::make_unique<PeriodRouter>(plugin);
  LockInMemory();
  if (!client.Start(*router, error) || !client.ConnectInputs(options.connectIn, error) ||
      !client.ConnectOutputs(options.connectOut, error)) {
    Report(error);
    client.Stop();
    return kRouterBadInput;
  }

  // The editor in its window, or the reason there is none, said once.
  bool editorOpen = false;
  if (options.noGui) {
    std::printf("Running without the editor (--no-gui).\n");
  } else if (!display) {
    std::printf("Running without the editor: no X display.\n");
  } else {
    window.Open(options.name, EditorWidth(plugin), EditorHeight(plugin));
    editorOpen = plugin.Dispatch(effEditOpen, 0, 0, window.Handle()) != 0;
    if (!editorOpen) std::printf("Running without the editor: it did not open.\n");
  }
  // Said once the graph carries our periods, so whoever waits for it can play at once.
  client.AwaitPeriods(std::chrono::seconds(2));
  std::printf("%s is running: %s -> %s, state in %s\n", options.name.c_str(), client.InputName().c_str(),
              client.OutputName().c_str(), state.Path().c_str());
  std::fflush(stdout);

  TroubleReport trouble;
  int exitCode = kRouterOk;
  for (;;) {
    if (quitRequested != 0) break;
    if (client.ServerGone()) {
      Report("the JACK server went away (" + client.GoneReason() + "); the state is saved and the router ends");
      exitCode = kRouterNoServer;
      break;
    }
    if (editorOpen) {
      plugin.Dispatch(effEditIdle);
      if (window.CloseRequested()) break;
    }
    const Clock::time_point now = Clock::now();
    state.Poll(now);
    trouble.Check(*router, now);
    std::this_thread::sleep_for(kLoopInterval);
  }
  if (editorOpen) plugin.Dispatch(effEditClose);
  // The process callback stops before the router and the plug-in go.
  client.Stop();
  trouble.Check(*router, Clock::now(), true);
  if (!state.SaveIfChanged() && exitCode == kRouterOk) exitCode = kRouterFailure;
  return exitCode;
}
