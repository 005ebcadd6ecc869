// The process-wide X display connections. Every X request of the toolkit goes to the
// host's display once the host has handed one over, and to our own connection before.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

// Our own connection, opened when the shared object is loaded; null when that failed.
extern Display* dps;
// The host's display, taken from the first editor-open request that carries one.
extern std::atomic<Display*> dp;

namespace quil::gui {

inline Display* CurrentDisplay() {
  Display* const host = dp.load(std::memory_order_acquire);
  return host != nullptr ? host : dps;
}

}  // namespace quil::gui
