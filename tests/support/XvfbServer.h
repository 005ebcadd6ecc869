// A real X server for the tests: each XvfbServer runs its own Xvfb on a display the
// server picks itself (-displayfd), with Xinerama on, and stops it when destroyed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Declared as Xlib does, so this header brings in none of its macros.
typedef struct _XDisplay Display;

namespace velgate::testing {

class XvfbServer {
 public:
  // extraArgs replace the default screen layout ("-screen 0 1280x1024x24") when they
  // name a screen of their own; anything else is appended to the command line.
  explicit XvfbServer(std::vector<std::string> extraArgs = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server could not be started.
  const std::string& Name() const;
  bool Running() const { return pid_ > 0 && !name_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// One Xvfb for the whole test process, started on first use. Sets DISPLAY to it, opens a
// connection and returns it (null when no server could be started). Stopped at exit.
Display* SharedTestDisplay();

}  // namespace velgate::testing
