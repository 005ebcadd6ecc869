/*
 * Keeps, for each event type, the controls that want to hear of it, and fills the records that
 * describe an event. The type is the index into the handler array, so the manager checks it before
 * each access. Controls are held as plain pointers and must be unregistered before they are
 * destroyed.
 */
#include "toolkit/gui/SEvent.h"

#include <algorithm>

namespace quil::gui {

static bool KnownType(int type) { return type >= 0 && type < kEventTypeCount; }

int SEventHandler::RegisterControl(SControl* control) {
  const auto found = std::find(listeners.begin(), listeners.end(), control);
  if (found != listeners.end()) return static_cast<int>(found - listeners.begin());
  listeners.push_back(control);
  return static_cast<int>(listeners.size()) - 1;
}

// Later listeners move up one place, so positions returned earlier may no longer fit.
void SEventHandler::UnRegisterControl(SControl* control) {
  const auto found = std::find(listeners.begin(), listeners.end(), control);
  if (found != listeners.end()) listeners.erase(found);
}

SEventManager::SEventManager() {
  for (int i = 0; i < kEventTypeCount; ++i) handlers[i].type = i;
}

void SEventManager::EnableHandler(int type) {
  if (KnownType(type)) handlers[type].handled = true;
}

// Only the flag changes; the listeners stay registered.
void SEventManager::DisableHandler(int type) {
  if (KnownType(type)) handlers[type].handled = false;
}

bool SEventManager::EventHandled(int type) const { return KnownType(type) && handlers[type].handled; }

SEventHandler* SEventManager::GetEventHandler(int type) { return KnownType(type) ? &handlers[type] : nullptr; }

int SEventManager::EnableListener(SControl* control, int type) {
  if (control == nullptr || !KnownType(type)) return -1;
  return handlers[type].RegisterControl(control);
}

void SEventManager::DisableListener(SControl* control, int type) {
  if (KnownType(type)) handlers[type].UnRegisterControl(control);
}

void PrepareEvent(SEvent& event, int type, unsigned int kind, int value, float floatValue, void* data,
                  SControl* sender, threading::SMutexID* mutex) {
  // A reused record keeps the ticks of its construction, since they are not set here.
  event.type = type;
  event.kind = kind;
  event.value = value;
  event.floatValue = floatValue;
  event.data = data;
  event.sender = sender;
  event.mutex = mutex;
}

void SendKey(int, char, bool) {}
void SendText(int, char*) {}
void SendMouse(int, int, int, int, int) {}

}  // namespace quil::gui
