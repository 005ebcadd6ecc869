// A control's mouse, modifier and key state, kept by the event function.
#pragma once

namespace quil::gui::context {

// Indexes of the mouse state array. The same index is the code MouseStateChanged gets:
// always the flag that has just become true.
enum MouseFlag : int {
  kMouseEntered = 0,
  kMouseMoving = 1,
  kMouseLeft = 2,
  kMouseLeftDown = 3,
  kMouseRightDown = 4,
  kMouseMiddleDown = 5,
  kMouseReleased = 6,
  kMouseLeftDouble = 7,
  kMouseRightDouble = 8,
  kMouseMiddleDouble = 9,
  kMouseWheel = 13,
  kMouseWheelUp = 14,
  kMouseWheelDown = 15,
  kMouseInside = 16,
  kMouseGrabbed = 17,
  kMouseTracking = 19,
  kMouseAlt = 20,
  kMouseShift = 21,
  kMouseControl = 22,
  kMouseFlagCount = 23,
};

// Key-state bits, at the positions of the X modifier mask.
inline constexpr unsigned int kKeyShift = 0x1;
inline constexpr unsigned int kKeyControl = 0x4;
inline constexpr unsigned int kKeyAlt = 0x8;

class SInput {
 public:
  int lastX = -1;
  int lastY = -1;
  int deltaX = 0;
  int deltaY = 0;
  bool mouseState[kMouseFlagCount] = {};
  unsigned int lastButton = 0;
  unsigned int lastPressTime = 0;  // X server time of the last press; 0 for none yet
  unsigned int keyState = 0;
  // Where the pointer event being handled happened, in the control's window: what a press,
  // release or motion acts on, never a position asked of the server later (a host that
  // dispatches in batches hands over events whose pointer has long moved on).
  int eventX = -1;
  int eventY = -1;

  virtual ~SInput() = default;

  // Back to the values of a new record.
  void Reset() { *this = SInput(); }
};

}  // namespace quil::gui::context
