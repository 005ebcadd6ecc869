#include "toolkit/gui/SControlRegistry.h"

#include <mutex>
#include <unordered_map>

namespace quil::gui {
namespace {

struct Entry {
  SControl* control;
  unsigned long token;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<Window, Entry> controls;
  unsigned long nextToken = 0;
};

// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
Registry registry __attribute__((init_priority(1000)));

Registry& TheRegistry() { return registry; }

}  // namespace

unsigned long RegisterControl(Window window, SControl* control) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  r.nextToken = (r.nextToken + 1) & 0xffffffffUL;
  if (r.nextToken == 0) r.nextToken = 1;
  r.controls[window] = Entry{control, r.nextToken};
  return r.nextToken;
}

void UnregisterControl(Window window, const SControl* control) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto found = r.controls.find(window);
  if (found != r.controls.end() && found->second.control == control) r.controls.erase(found);
}

SControl* FindControl(Window window) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto found = r.controls.find(window);
  return found != r.controls.end() ? found->second.control : nullptr;
}

unsigned long ControlToken(Window window) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto found = r.controls.find(window);
  return found != r.controls.end() ? found->second.token : 0;
}

int RegisteredControlCount() {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  return static_cast<int>(r.controls.size());
}

}  // namespace quil::gui
