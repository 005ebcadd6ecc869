/*
 * Starts the host with posix_spawn, collects its stdout and stderr through two pipes and reports
 * how it ended. runHost sets up the pipes and the argument and environment arrays, spawns, closes
 * its own write ends, drains both pipes and only then reaps the child. The remaining functions
 * find an unused display name and prepare a scratch directory.
 */
#include "tests/host/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace velgate::testing {
namespace {

// Applies the changes in order to a copy of the test's own environment, which itself stays as it
// was. Setting A=1 and then A=2 leaves A=2, and unsetting a name that is absent does nothing.
std::vector<std::string> childEnvironment(const std::vector<EnvChange>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const EnvChange& change : changes) {
    if (change.unset) {
      vars.erase(change.name);
    } else {
      vars[change.name] = change.value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The result borrows the strings' buffers, so the vector must outlive it and stay unchanged. The
// final null ends the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads both pipes until both close, so that neither can fill up and block the child.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* targets[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, which is how a closed pipe leaves the set. Any event
      // leads to a read, because a hang-up may come without POLLIN.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

HostRun runHost(const std::vector<std::string>& args, const std::vector<EnvChange>& env, const std::string& folder) {
  HostRun run;
  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC closes the original pipe ends in the child at exec; the dup2 copies on descriptors 1
  // and 2 do not carry the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> argv = {VELGATE_HOST_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = childEnvironment(env);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(envp);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, VELGATE_HOST_PATH, &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // Must come before drain: while the parent holds a write end, the pipe never reaches end of file
  // and drain would not return.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    run.err = std::string("posix_spawn failed: ") + std::strerror(spawned);
    return run;
  }
  drain(outPipe[0], errPipe[0], run.out, run.err);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

std::string displayWithoutServer() {
  for (int n = 900; n < 1000; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    struct stat info{};
    // Either file marks the number as taken, so both must be absent.
    if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0) return ":" + std::to_string(n);
  }
  return ":999";
}

std::string scratchFolder(const std::string& name) {
  const std::filesystem::path folder =
      std::filesystem::path(VELGATE_BINARY_DIR) / "test-scratch" / "host" / (name + "-" + std::to_string(getpid()));
  // The process id in the name separates test programs running at once; clearing first removes
  // files left by an earlier call with the same name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace velgate::testing
