/*
 * Starts a program with a chosen environment and output files, tied to the life of the thread that
 * starts it. The environment is built first, by ChildEnvironment from the current one, and handed
 * to SpawnChild, which resolves the program and lays out its pointer arrays before forking. A
 * failure after the fork reaches the caller only as exit status 127, since the pid has been
 * returned by then.
 */
#include "tests/jack/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace velgate::testing {
namespace {

// Needed because execve does not search PATH. An empty entry means the current directory: "/a::/b"
// tries /a, then ".", then /b. A name found nowhere comes back unchanged.
std::string FindInPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* const path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

// The pointers lead into the given strings, which must outlive them unchanged. execve needs the
// closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> ChildEnvironment(const std::vector<EnvSetting>& changes) {
  std::vector<std::string> env;
  for (const std::string& entry : CurrentEnvironment()) {
    bool changed = false;
    // The "=" keeps a change to DISPLAY from also dropping a variable such as DISPLAY_2.
    for (const EnvSetting& change : changes) changed = changed || entry.rfind(change.name + "=", 0) == 0;
    if (!changed) env.push_back(entry);
  }
  for (const EnvSetting& change : changes) {
    if (!change.unset) env.push_back(change.name + "=" + change.value);
  }
  return env;
}

pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& outPath, const std::string& errPath) {
  // Everything the child needs is made before the fork: after it, in a process with threads,
  // the child may only make system calls.
  const std::string path = FindInPath(program);
  std::vector<std::string> argv = args;
  std::vector<std::string> envp = env;
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);
  const bool sameFile = outPath == errPath;
  // Taken before the fork, so the child can tell whether it has already been handed to another
  // parent; in that case the death signal would not come.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the parent went before the line above
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing one descriptor shares the file offset, so output and errors follow each other instead
  // of overwriting.
  const int err = sameFile ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  execve(path.c_str(), argvPointers.data(), envPointers.data());
  // Reached when execve fails. _exit skips the exit handlers and stdio buffers copied from the
  // test process.
  _exit(127);
}

}  // namespace velgate::testing
