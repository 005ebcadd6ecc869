#include "jack/RouterApp.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "jack/BankState.h"
#include "jack/EditorWindow.h"
#include "jack/NsmClient.h"
#include "jack/PeriodRouter.h"
#include "jack/Report.h"
#include "jack/RouterClient.h"
#include "jack/RouterPlugin.h"
#include "jack/StateFile.h"
#include "plugin/ProcessObjects.h"
#include "plugin/VSTPluginProgramBank.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SIdle.h"

namespace {

using Clock = std::chrono::steady_clock;

// The editor reads its events on every idle call; this is how often we make one.
constexpr auto kLoopInterval = std::chrono::milliseconds(50);
constexpr auto kReportInterval = std::chrono::seconds(1);

// SIGINT, SIGTERM and SIGHUP (the terminal closed) save and end the router. They are blocked
// in every thread, from before libjack starts its own, and taken by the main loop alone: no
// handler ever interrupts the process callback's thread, and an emulated router (the 32-bit
// build under qemu-user) ends as well, where libjack's stop of its thread after a handler
// had run left the process waiting forever.
sigset_t QuitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

void BlockQuitSignals() {
  const sigset_t signals = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// Waits up to the given time for a quit signal; true once one came (and from then on, since
// sigtimedwait takes the signal).
bool QuitRequested(std::chrono::milliseconds wait) {
  static bool taken = false;
  if (taken) return true;
  const sigset_t signals = QuitSignals();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
  taken = sigtimedwait(&signals, nullptr, &timeout) > 0;
  return taken;
}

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

// For the waits that poll (the session manager's answer): a quit signal taken, without waiting.
bool QuitAsked() { return QuitRequested(std::chrono::milliseconds(0)); }

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "\"" : ", \"") + part + "\"";
  return text;
}

// The session manager's part of the start: its open gives the client name and the state.
struct Session {
  NsmClient nsm;
  bool active = false;
  bool guiOptional = false;  // the manager shows and hides the editor
};

// Announces to the manager at NSM_URL and takes its open; false with the exit code when the
// router must end (quit asked for while waiting).
bool JoinSession(Session& session, const char* url, bool editor, RouterOptions& options, int& exitCode) {
  std::string error;
  if (!session.nsm.Connect(url, error)) {
    Report(error + "; running without the session manager");
    return true;
  }
  NsmClient::Open open;
  const std::string capabilities = editor ? ":dirty:optional-gui:" : ":dirty:";
  if (!session.nsm.Announce(capabilities, options.executable, std::chrono::seconds(10), &QuitAsked, open,
                            error)) {
    if (QuitAsked()) {
      exitCode = kRouterOk;
      return false;
    }
    Report(error + "; running without the session manager");
    return true;
  }
  session.active = true;
  session.guiOptional = editor && session.nsm.ManagerShowsGuis();
  // The project path is this client's own; the client id is unique in the session.
  if (open.projectPath.empty() || open.projectPath[0] != '/' || open.clientId.empty() ||
      open.clientId.find(':') != std::string::npos) {
    session.nsm.AnswerOpen(NsmClient::kErrBadProject, "velgate-router-jack needs an absolute project path and a "
                                                      "client id without ':'");
    Report("the session manager's open has no usable project path or client id");
    exitCode = kRouterBadInput;
    return false;
  }
  options.name = open.clientId;
  options.state = open.projectPath + ".fxb";
  std::printf("Under the session manager: client %s, project %s\n", open.clientId.c_str(), open.projectPath.c_str());
  return true;
}

// Ends a start that cannot go on, telling the manager when one waits for the open.
int Refuse(Session& session, const std::string& error, int exitCode) {
  Report(error);
  if (session.active) session.nsm.AnswerOpen(NsmClient::kErrGeneral, error);
  return exitCode;
}

// Makes the connections whose ports are there and says what was made; false with the
// reason for a port of the wrong kind.
bool MakeConnections(RouterClient& client, bool sayWaiting, std::string& error) {
  std::vector<std::string> made;
  std::vector<std::string> waiting;
  const bool fits = client.ConnectWanted(made, waiting, error);
  for (const std::string& connection : made) std::printf("Connected %s\n", connection.c_str());
  std::fflush(stdout);
  if (sayWaiting && !waiting.empty()) {
    Report("waiting for the JACK port" + std::string(waiting.size() > 1 ? "s " : " ") + Joined(waiting) +
           ": connected as soon as " + (waiting.size() > 1 ? "they appear" : "it appears"));
  }
  return fits;
}

}  // namespace

int RunRouter(const RouterOptions& commandLine) {
  BlockQuitSignals();
  RouterOptions options = commandLine;
  std::string error;

  // The editor's window needs a display; without one, the plug-in tries none either.
  EditorWindow window;
  const bool display = !options.noGui && window.Connect();

  Session session;
  if (const char* url = std::getenv("NSM_URL"); url != nullptr && url[0] != 0) {
    int exitCode = kRouterOk;
    if (!JoinSession(session, url, display, options, exitCode)) return exitCode;
  }

  const std::string statePath =
      FollowLinks(options.state.empty() ? DefaultStatePath(options.name, options.server) : options.state);
  if (const std::string problem = StatePathProblem(statePath); !problem.empty()) {
    return Refuse(session, "the state file " + statePath + " is " + problem + ", not a file the bank can be kept in" +
                               (session.active ? "" : "; name a file with --state"),
                  kRouterBadInput);
  }

  RouterClient client;
  if (!client.Open(options.name, options.server, error)) {
    return Refuse(session, error, client.NoServer() ? kRouterNoServer : kRouterBadInput);
  }

  const ProcessObjects processObjects(display);
  if (display) EditorWindow::Watch(dps);
  VSTPluginProgramBank::showMessage = &PrintPluginMessage;
  RouterPlugin plugin(client.SampleRate(), static_cast<int>(client.BufferSize()));
  if (!plugin.Create(error)) return Refuse(session, error, kRouterFailure);

  for (const std::string& left : RemoveLeftTemporaries(statePath)) {
    Report("removed " + left + ", a temporary file an interrupted save left");
  }
  RemoveLeftTemporaries(statePath + ".seed");
  BankState state(plugin, statePath);
  state.SetAutoSave(!session.active);  // under a session manager, saving is the manager's call
  if (!state.Load()) return Refuse(session, "the state file " + statePath + " cannot be used", kRouterFailure);
  if (!options.preset.empty() && !state.SeedFromPreset(options.preset, error)) {
    return Refuse(session, "cannot load the preset: " + error, kRouterBadInput);
  }

  auto router = std::make_unique<PeriodRouter>(plugin);
  LockInMemory();
  client.WantConnections(options.connectIn, options.connectOut);
  if (!client.Start(*router, error) || !MakeConnections(client, true, error)) {
    client.Stop();
    return Refuse(session, error, kRouterBadInput);
  }
  if (session.active) {
    // The project has its file from the open on.
    if (!std::filesystem::exists(statePath) && !state.SaveNow(error)) {
      client.Stop();
      return Refuse(session, "cannot create the state file: " + error, kRouterFailure);
    }
    session.nsm.AnswerOpen(0, "opened " + statePath);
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
  if (session.guiOptional) session.nsm.TellGuiShown(editorOpen && window.Shown());
  // Said once the graph carries our periods, so whoever waits for it can play at once.
  client.AwaitPeriods(std::chrono::seconds(2));
  std::printf("%s is running: %s -> %s, state in %s\n", options.name.c_str(), client.InputName().c_str(),
              client.OutputName().c_str(), state.Path().c_str());
  std::fflush(stdout);

  // Saving after a loss, unless the session manager keeps that to itself.
  const auto saveNow = [&] {
    if (!session.active) state.SaveIfChanged(false);
  };

  TroubleReport trouble;
  int exitCode = kRouterOk;
  bool serverAway = false;
  bool reportedDirty = false;
  Clock::time_point nextTry{};
  std::string lastTryError;
  for (;;) {
    if (QuitAsked()) break;
    const Clock::time_point now = Clock::now();
    if (client.ServerGone() && !serverAway) {
      client.Stop();
      saveNow();
      if (options.exitOnServerLoss) {
        Report("the JACK server went away (" + client.GoneReason() + "); the state is saved and the router ends");
        exitCode = kRouterNoServer;
        break;
      }
      Report("the JACK server went away (" + client.GoneReason() + "); the state is saved, and the router waits " +
             "for the server and joins it again when it is back");
      serverAway = true;
      nextTry = now + std::chrono::seconds(1);
    }
    if (serverAway && now >= nextTry) {
      // Back once it runs our periods: a server that answers before its session manager
      // runs (PipeWire's) may leave a client that joined that early unscheduled.
      bool back = client.Reopen(*router, error);
      bool waiting = !back && client.NoServer();  // nothing to say while there is none
      if (back && !client.AwaitPeriods(std::chrono::seconds(2))) {
        client.Close();
        back = false;
        waiting = true;
      }
      if (back) {
        serverAway = false;
        lastTryError.clear();
        std::printf("The JACK server is back: %s -> %s\n", client.InputName().c_str(), client.OutputName().c_str());
        std::fflush(stdout);
        if (!MakeConnections(client, false, error)) Report(error);
      } else {
        if (!waiting && error != lastTryError) Report("cannot join the JACK server again: " + error);
        lastTryError = error;
        nextTry = now + std::chrono::seconds(1);
      }
    }
    if (!serverAway && client.PortsChanged() && !MakeConnections(client, false, error)) Report(error);
    if (editorOpen) {
      const EditorWindow::Request request = EditorWindow::ConnectionLost() ? EditorWindow::Request::Gone : window.Poll();
      if (request == EditorWindow::Request::Nothing && !EditorWindow::ConnectionLost()) plugin.Dispatch(effEditIdle);
      if (request == EditorWindow::Request::Close && !session.active) break;
      if (request == EditorWindow::Request::Close) {
        window.Show(false);  // under a session manager the window hides; the manager ends us
        if (session.guiOptional) session.nsm.TellGuiShown(false);
      }
      if (request == EditorWindow::Request::Gone || EditorWindow::ConnectionLost()) {
        Report(std::string(EditorWindow::ConnectionLost() ? "the X connection to " + window.DisplayName() + " is lost"
                                                          : "the editor's window was destroyed") +
               "; the router goes on without its editor" + (session.active ? "" : ", the state is saved"));
        if (EditorWindow::ConnectionLost()) {
          // Xlib hangs every thread that reads a lost connection but the one that met the
          // loss, and which one that was is not known: the toolkit's threads end here, the
          // editor is left as it is, and the end skips what would read the connection.
          quil::threading::StopAllToolkitThreads();
        } else {
          plugin.Dispatch(effEditClose);
        }
        editorOpen = false;
        saveNow();
        if (session.guiOptional) session.nsm.TellGuiShown(false);
      }
    }
    if (session.active) {
      const NsmClient::Requests requests = session.nsm.Poll();
      if (requests.save) {
        if (state.SaveNow(error)) {
          session.nsm.AnswerSave(0, "saved " + state.Path());
        } else {
          Report("the state could not be saved: " + error);
          session.nsm.AnswerSave(NsmClient::kErrGeneral, error);
        }
      }
      if ((requests.show || requests.hide) && editorOpen) {
        window.Show(requests.show);
        session.nsm.TellGuiShown(requests.show);
      }
    }
    state.Poll(now);
    if (session.active && state.Dirty() != reportedDirty) {
      reportedDirty = state.Dirty();
      session.nsm.TellDirty(reportedDirty);
    }
    trouble.Check(*router, now);
    if (QuitRequested(kLoopInterval)) break;
  }
  if (editorOpen) plugin.Dispatch(effEditClose);
  // The process callback stops before the router and the plug-in go.
  client.Stop();
  trouble.Check(*router, Clock::now(), true);
  if (!session.active && !state.SaveIfChanged() && exitCode == kRouterOk) exitCode = kRouterFailure;
  if (EditorWindow::ConnectionLost()) {
    // The plug-in's and the toolkit's ends read the lost connection (see above): with the
    // state saved and JACK left, the program ends without them.
    client.Close();
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
