/*
 * Starts Xvfb as a child process, learns its display number through a pipe and ends it again with
 * its owner. The constructor blocks until the number arrives or the start fails; a failure leaves
 * pid_ at -1 and the name empty, which Running() reports instead of an exception. On top of that,
 * one lazily started server and connection are shared by the whole process and torn down at exit.
 */
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace velgate::testing {
namespace {

// One budget for the whole number, not for each byte read.
constexpr int kStartTimeoutMs = 15000;

bool NamesScreen(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "-screen") return true;
  }
  return false;
}

// The extra arguments go last, and the default screen is left out when they hold a "-screen" of
// their own. With -noreset the server keeps its state when its last client disconnects.
std::vector<std::string> CommandLine(int displayFd, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(displayFd), "+extension",
                                   "XINERAMA", "-nolisten", "tcp", "-noreset"};
  if (!NamesScreen(extra)) {
    argv.insert(argv.end(), {"-screen", "0", "1280x1024x24"});
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

// Reads the display number Xvfb writes on its -displayfd pipe, ending in a newline.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
    // A negative timeout would make poll wait without end, so a deadline that has just passed
    // becomes 0.
    const int ready = poll(&p, 1, left > 0 ? left : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of file means that every write end is closed, as when Xvfb has ended. Digits read
    // without their newline are dropped, so a partial number is never returned.
    if (got <= 0) break;
    if (c == '\n') return number;
    number.push_back(c);
  }
  return {};
}

}  // namespace

XvfbServer::XvfbServer(std::vector<std::string> extraArgs) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The child must see the write end without close-on-exec.
  const int childFd = fcntl(fds[1], F_DUPFD, 3);
  // argv points into these strings, so args has to live until the child has called execvp.
  const std::vector<std::string> args = CommandLine(childFd, extraArgs);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      if (!getenv("VELGATE_XVFB_VERBOSE")) {
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
      }
    }
    execvp("Xvfb", argv.data());
    // _exit skips the exit handlers and stream buffers copied from the test process. Status 127
    // shows up in the message below when Xvfb cannot be run.
    _exit(127);
  }
  // The parent has to close both write ends: while it held one, the end of Xvfb would not give end
  // of file and the read would last until the deadline.
  close(childFd);
  close(fds[1]);
  const std::string number = pid_ > 0 ? ReadDisplayNumber(fds[0]) : std::string();
  close(fds[0]);
  if (pid_ > 0 && number.empty()) {
    // Xvfb closed the pipe without a number when it ended: give it a moment to be reaped.
    int status = 0;
    pid_t ended = 0;
    // Waits at most about 1 s (100 times 10 ms). A child still running after that is killed and
    // reaped below.
    for (int i = 0; i < 100 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++i) usleep(10000);
    if (ended == pid_) {
      std::fprintf(stderr, "XvfbServer: Xvfb could not be started (%s %d); the tests need Xvfb and the core "
                   "X fonts, which scripts/setup.sh installs\n",
                   WIFEXITED(status) ? "it exited with status" : "it was ended by signal",
                   WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    } else {
      std::fprintf(stderr, "XvfbServer: Xvfb reported no display within %d s\n", kStartTimeoutMs / 1000);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // The child is already reaped, so the destructor must not signal this process id again.
    pid_ = -1;
    return;
  }
  if (pid_ < 0) std::fprintf(stderr, "XvfbServer: cannot fork for Xvfb: %s\n", std::strerror(errno));
  if (pid_ > 0) name_ = std::string(":").append(number);
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Gives Xvfb about 2 s (200 times 10 ms) to end by itself before SIGKILL; either way it is
  // reaped and leaves no zombie.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

const std::string& XvfbServer::Name() const { return name_; }

namespace {

// The connection is closed before the server stops; in the other order Xlib would be closing a
// connection whose server is gone.
struct SharedServer {
  std::unique_ptr<XvfbServer> server;
  Display* display = nullptr;
  ~SharedServer() {
    if (display != nullptr) XCloseDisplay(display);
    server.reset();
  }
};

SharedServer& Shared() {
  static SharedServer shared;
  return shared;
}

}  // namespace

// The start is tried once per process: after a failure each later call returns null without
// another attempt. DISPLAY is changed only when the server runs.
Display* SharedTestDisplay() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The toolkit's idle and timer threads share the connection.
    XInitThreads();
    SharedServer& s = Shared();
    s.server = std::make_unique<XvfbServer>();
    if (!s.server->Running()) return;
    setenv("DISPLAY", s.server->Name().c_str(), 1);
    s.display = XOpenDisplay(s.server->Name().c_str());
  });
  return Shared().display;
}

}  // namespace velgate::testing
