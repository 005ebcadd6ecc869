// A horizontal slider over a range of whole numbers: the track spans the client width in
// equal steps, one per value, and a left press or drag puts the value under the pointer.
// The wheel moves it by one. The part of the track up to the value is filled.
//
// Every change of the value is sent to listeners at once (type 3, kind 1, the new value),
// so what it controls can follow a drag; one kEventGesture event (kind 1, the value)
// follows each press with its drag, or wheel step, that changed it.
#pragma once

#include "toolkit/data/datastring.h"
#include "toolkit/gui/SWindow.h"

namespace quil::gui::context {
class SDrawFont;
}

namespace quil::gui {

class SSlider : public SWindow {
 public:
  using String = data::datastring<32, char>;

  int minimum = 0;
  int maximum = 127;
  int value = 0;
  // Pixels of the track, the filled part up to the value and the value's own step, and
  // the caption drawn over the track's left end with the value at its right end.
  int trackColour = 0;
  int fillColour = 0;
  int knobColour = 0;
  int textColour = 0;
  context::SDrawFont* font = nullptr;  // not owned; no text without it
  String caption;

  SSlider(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y, int w,
          int h, Window parentXWindow);

  // Both ends included; a value outside is brought inside. Nothing is sent.
  void SetRange(int low, int high);
  // Stores and draws a new value (brought into the range); with notify, listeners hear of
  // a change. False when the value was already that.
  bool SetValue(int v, bool notify);
  int GetValue() const { return value; }

  // The value a client x coordinate stands for, clamped to the range.
  int ValueAt(int x) const;
  // The client pixels of a value's step: [StepLeft(v), StepLeft(v + 1)).
  int StepLeft(int v) const;

  // Ends the press in progress: listeners get its gesture event when it changed the value.
  // Called at the release; an owner that goes away mid-drag calls it too.
  void FinishGesture();

  void Draw(const Rect2& r) override;
  void MouseStateChanged(bool* state, int code) override;
  void MousePosChanged(int dx, int dy) override;

 private:
  int Steps() const { return maximum - minimum + 1; }
  void Follow(int x);
  bool dragging = false;
  bool changed = false;  // by the gesture in progress
};

}  // namespace quil::gui
