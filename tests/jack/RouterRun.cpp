/*
 * Runs the router as a child whose output goes to files, and follows it by rereading those files
 * and polling waitpid. pid_ is positive while there is a child to reap and -1 otherwise. Running()
 * is where an exit is noticed and its code kept, so both waits go through it. The helpers at the
 * end make scratch folders and read and write whole files.
 */
#include "tests/jack/RouterRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>


namespace velgate::testing {
namespace {

// Numbers the runs of this process, so each gets its own output folder; JackScratch adds the
// process id, as in run-0-4711.
std::atomic<int> runCount{0};

}  // namespace

RouterRun::RouterRun(const std::vector<std::string>& args, const std::vector<EnvSetting>& env) {
  const std::string base = JackScratch("run-" + std::to_string(runCount.fetch_add(1)));
  outPath_ = base + "/stdout";
  errPath_ = base + "/stderr";
  std::vector<std::string> argv = {VELGATE_ROUTER_JACK_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = SpawnChild(VELGATE_ROUTER_JACK_PATH, argv, ChildEnvironment(env), outPath_, errPath_);
  // A failed start leaves -1, and the other methods test for a positive pid because kill with 0 or
  // a negative number addresses whole groups of processes.
  if (pid_ <= 0) pid_ = -1;
}

RouterRun::~RouterRun() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this wait is short; it reaps the child so that no zombie stays.
  waitpid(pid_, nullptr, 0);
}

bool RouterRun::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A reaped pid may be given to another process, so it must not be signalled or waited for again.
  pid_ = -1;
  return false;
}

bool RouterRun::WaitFor(const std::string& text, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (Out().find(text) != std::string::npos || Err().find(text) != std::string::npos) return true;
    if (!Running() || std::chrono::steady_clock::now() > end) {
      // Look once more: the router may have written the text after the check above and then ended.
      return Out().find(text) != std::string::npos || Err().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RouterRun::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int RouterRun::Wait(std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  // If an earlier Running() or WaitFor already noticed the exit, the loop is skipped and the kept
  // code is returned.
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

std::string RouterRun::Out() const { return ReadText(outPath_); }
std::string RouterRun::Err() const { return ReadText(errPath_); }

std::string JackScratch(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(VELGATE_BINARY_DIR) / "test-scratch" / "jack" /
                                       (name + "-" + std::to_string(getpid()));
  // Asking for the same name twice in one process empties the folder, so take its files' contents
  // first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::string ReadText(const std::string& path) {
  // A file that cannot be opened reads as empty text, so polling simply finds nothing yet.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velgate::testing
