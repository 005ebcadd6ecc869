/*
 * Maps a range of integers onto the width of a bar and lets pointer and wheel change the value.
 * StepLeft turns a value into a pixel and ValueAt turns a pixel back using the same steps, so what
 * is drawn and what is hit agree. A change by mouse sends a click event at once; the gesture event
 * follows from FinishGesture, once, and only if changed was set meanwhile.
 */
#include "toolkit/gui/widgets/SSlider.h"

#include <cstdio>

#include "toolkit/gui/SInput.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

namespace quil::gui {

namespace {

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

SSlider::SSlider(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
                 Window parentXWindow)
    : SWindow(g, p, i, n, st | static_cast<int>(kStyleGrabOnPress), x, y, w, h, parentXWindow, false) {}

// The limits may come in either order. The value is pulled inside silently: SetRange(10, 0) with
// value 12 gives 0 to 10 and value 10, with no event and no redraw.
void SSlider::SetRange(int low, int high) {
  minimum = low < high ? low : high;
  maximum = low < high ? high : low;
  value = Clamp(value, minimum, maximum);
}

bool SSlider::SetValue(int v, bool notify) {
  // Clamping before the comparison makes a step beyond the end count as no change, so no event is
  // sent.
  v = Clamp(v, minimum, maximum);
  if (v == value) return false;
  value = v;
  Refresh();
  if (notify) SendEvent(kEventClick, kEventKindValue, value, 0.0f, nullptr, this, nullptr);
  return true;
}

// Steps of equal width, the remainder of the division spread from the left: step k starts
// at k * width / steps, so every pixel belongs to exactly one value.
int SSlider::StepLeft(int v) const {
  const long width = clientRect.Width();
  // Accepts maximum + 1, whose start is the right end of the bar, so Draw can ask for the knob's
  // right edge. Four steps on 10 pixels start at 0, 2, 5 and 7.
  return static_cast<int>(static_cast<long>(Clamp(v, minimum, maximum + 1) - minimum) * width / Steps());
}

int SSlider::ValueAt(int x) const {
  const int width = clientRect.Width();
  if (width <= 0) return minimum;
  // Positions outside the bar give the end values. The division below is only an estimate: with
  // four steps on 10 pixels, x = 2 gives 0, and the second loop moves it to 1 because that step
  // starts at 2.
  x = Clamp(x, 0, width - 1);
  // The largest value whose step starts at or left of x.
  int v = minimum + static_cast<int>(static_cast<long>(x) * Steps() / width);
  while (v > minimum && StepLeft(v) > x) --v;
  while (v < maximum && StepLeft(v + 1) <= x) ++v;
  return v;
}

void SSlider::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  const int w = clientRect.Width();
  const int h = clientRect.Height();
  const int knobLeft = StepLeft(value);
  const int knobRight = StepLeft(value + 1);
  drawing->SetPen(statdata.FindPen(trackColour));
  drawing->SetBrush(statdata.FindBrush(trackColour));
  drawing->FillRect(0, 0, w, h);
  drawing->SetPen(statdata.FindPen(fillColour));
  drawing->SetBrush(statdata.FindBrush(fillColour));
  drawing->FillRect(0, 0, knobLeft, h);
  drawing->SetPen(statdata.FindPen(knobColour));
  drawing->SetBrush(statdata.FindBrush(knobColour));
  // With more steps than pixels a step can have no width, so the knob is kept at least one pixel
  // wide.
  drawing->FillRect(knobLeft, 0, knobRight > knobLeft ? knobRight : knobLeft + 1, h);
  if (font == nullptr) return;
  char number[16];
  std::snprintf(number, sizeof number, "%i", value);
  drawing->SetFont(font);
  drawing->SetTextColour(textColour, false);
  const Rect2 text{4, 0, w - 4, h};
  drawing->DrawLabel(caption, text, context::kAlignLeft, Point2{0, 0});
  drawing->DrawLabel(number, text, context::kAlignRight, Point2{0, 0});
}

void SSlider::Follow(int x) {
  if (SetValue(ValueAt(x), true)) changed = true;
}

void SSlider::FinishGesture() {
  dragging = false;
  if (!changed) return;
  // Cleared before sending, so a listener that gets back here does not cause a second event.
  changed = false;
  SendEvent(kEventGesture, kEventKindValue, value, 0.0f, nullptr, this, nullptr);
}

void SSlider::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  // Handled ahead of the Enabled test, so a slider disabled during a drag still finishes it.
  if (code == context::kMouseReleased) {
    FinishGesture();
    return;
  }
  if (state == nullptr || input == nullptr || !Enabled()) return;
  switch (code) {
    case context::kMouseLeftDown:
    case context::kMouseLeftDouble:
      dragging = true;
      Follow(input->eventX);
      break;
    case context::kMouseWheel:
      // Up is towards the maximum; each step is a gesture of its own.
      if (state[context::kMouseWheelUp] || state[context::kMouseWheelDown]) {
        if (SetValue(value + (state[context::kMouseWheelUp] ? 1 : -1), true)) changed = true;
        // During a drag, wheel steps join the drag's gesture and are reported at its release.
        if (!dragging) FinishGesture();
      }
      break;
    default:
      break;
  }
}

void SSlider::MousePosChanged(int, int) {
  bool* const state = MouseState();
  if (!dragging || state == nullptr || input == nullptr || !state[context::kMouseGrabbed]) return;
  Follow(input->eventX);
}

}  // namespace quil::gui
