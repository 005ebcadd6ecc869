// The toolkit's own event records: how controls notify each other (a button tells the
// panel it was pressed, a timer tells its control that it ticked).
#pragma once

#include <ctime>
#include <vector>

namespace quil::threading {
class SMutexID;
}

namespace quil::gui {

class SControl;

// Event types run from 0 to kEventTypeCount - 1.
inline constexpr int kEventTypeCount = 13;
inline constexpr int kEventClick = 3;      // labels, buttons, the routing matrix: kind 1, value
inline constexpr int kEventMenuSave = 7;   // option menus
inline constexpr int kEventTimer = 9;      // periodic timers: kind 1, value = timer id
inline constexpr int kEventKeyBinding = 11;  // key bindings: kind 4, data -> {0, keysym, modifiers}
inline constexpr int kEventGesture = 12;    // a press and its drag ended having changed something: kind 1, value

inline constexpr unsigned int kEventKindValue = 1;
inline constexpr unsigned int kEventKindData = 4;

class SEvent {
 public:
  unsigned int ticks;
  int type;
  unsigned int kind;
  int value;
  float floatValue;
  SControl* sender;
  threading::SMutexID* mutex;  // held around each single delivery when set
  void* data;

  SEvent()
      : ticks(static_cast<unsigned int>(clock())), type(-1), kind(0), value(0), floatValue(0.0f), sender(nullptr),
        mutex(nullptr), data(nullptr) {}
};

// The listeners of one event type.
class SEventHandler {
 public:
  std::vector<SControl*> listeners;
  int type = -1;
  bool handled = false;

  // Adds the control unless it is already listening; returns its position.
  int RegisterControl(SControl* control);
  // Removes the first occurrence of the control.
  void UnRegisterControl(SControl* control);
};

// One listener list per event type; entry i has type i.
class SEventManager {
 public:
  SEventHandler handlers[kEventTypeCount];

  SEventManager();

  void EnableHandler(int type);
  void DisableHandler(int type);
  bool EventHandled(int type) const;
  // Null for a type outside 0 .. 12.
  SEventHandler* GetEventHandler(int type);
  // The listener's position in the list of the type (existing or new); -1 for a null
  // listener or an unknown type.
  int EnableListener(SControl* control, int type);
  void DisableListener(SControl* control, int type);
};

// Fills every field of the record except ticks.
void PrepareEvent(SEvent& event, int type, unsigned int kind, int value, float floatValue, void* data,
                  SControl* sender, threading::SMutexID* mutex);

// Input forwarding to other applications; nothing in the plug-in needs it.
void SendKey(int key, char character, bool pressed);
void SendText(int key, char* text);
void SendMouse(int x, int y, int button, int state, int flags);

}  // namespace quil::gui
