/*
 * Keeps two tables behind one mutex: window to control with its token, and region token to a
 * region waiting for its window. RegisterControl fills the first and HandOverRegion the second;
 * TakeRegion gives out a region entry once, and UnregisterControl clears a window from both. Each
 * public function takes the mutex itself, so none may call another while holding it. The registry
 * stores bare pointers and deletes neither controls nor regions.
 */
#include "toolkit/gui/SControlRegistry.h"

#include <mutex>
#include <unordered_map>

namespace quil::gui {
namespace {

struct Entry {
  SControl* control;
  unsigned long token;
};

struct PendingRegion {
  Window window;
  context::SDrawRegion* region;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<Window, Entry> controls;
  unsigned long nextToken = 0;
  std::unordered_map<unsigned long, PendingRegion> regions;
  unsigned long nextRegionToken = 0;
};

// The next 32-bit token after `last`, skipping 0.
unsigned long NextToken(unsigned long& last) {
  // The mask makes the count wrap at 32 bits even where unsigned long has 64: after 0xffffffff the
  // sum becomes 0, which is then moved on to 1.
  last = (last + 1) & 0xffffffffUL;
  if (last == 0) last = 1;
  return last;
}

// Built before the load sequence and destroyed after the unload sequence (both ordinary
// static objects run later), so unloading the shared object frees it.
Registry registry __attribute__((init_priority(1000)));

Registry& TheRegistry() { return registry; }

}  // namespace

unsigned long RegisterControl(Window window, SControl* control) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const unsigned long token = NextToken(r.nextToken);
  r.controls[window] = Entry{control, token};
  return token;
}

void UnregisterControl(Window window, const SControl* control) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto found = r.controls.find(window);
  // A window registered again belongs to the newer control, so a late call from the former owner
  // must leave that entry and its regions alone.
  if (found == r.controls.end() || found->second.control != control) return;
  r.controls.erase(found);
  std::erase_if(r.regions, [window](const auto& pending) { return pending.second.window == window; });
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

unsigned long HandOverRegion(Window window, context::SDrawRegion* region) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const unsigned long token = NextToken(r.nextRegionToken);
  r.regions[token] = PendingRegion{window, region};
  return token;
}

bool TakeRegion(Window window, unsigned long token, context::SDrawRegion** region) {
  Registry& r = TheRegistry();
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto found = r.regions.find(token);
  // A token presented with the wrong window leaves the entry in place, so the right window can
  // still take it; *region stays unwritten.
  if (found == r.regions.end() || found->second.window != window) return false;
  *region = found->second.region;
  r.regions.erase(found);
  return true;
}

}  // namespace quil::gui
