// What an X server holds for the clients other than the test's own connection, through the
// X-Resource extension: clients, windows, pixmaps and graphics contexts.
#pragma once

#include <X11/Xlib.h>

#include <ostream>

namespace velgate::testing {

struct ServerCount {
  int clients = 0;
  int windows = 0;
  int pixmaps = 0;
  int gcs = 0;
  bool operator==(const ServerCount&) const = default;
};

ServerCount CountOtherClients(Display* display);
void PrintTo(const ServerCount& count, std::ostream* out);

// The number of children of the window, or -1 when it cannot be asked.
int ChildCount(Display* display, Window window);

}  // namespace velgate::testing
