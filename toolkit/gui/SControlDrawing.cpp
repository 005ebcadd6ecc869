// A control's colours and its default look. Everything here goes through the control's
// drawing context; without one (before CreateContexts, or until the drawing layer makes
// contexts) these do nothing and report colour 0.
#include "toolkit/gui/SControl.h"

namespace quil::gui {

context::SDrawDevice* SControl::GetDevice() { return nullptr; }

void SControl::SetDrawingMode(bool) {}
void SControl::SetBackgroundMode(bool) {}
void SControl::SetBackground(int, bool) {}
void SControl::SetBackgroundColour(bool) {}
void SControl::SetBackgroundColour(int) {}
unsigned long SControl::GetBackgroundColour() { return 0; }
unsigned long SControl::GetForegroundColour() { return 0; }
void SControl::SetColours(int, int, int, int, int, int, int) {}
void SControl::SetTextColour(int) {}
unsigned long SControl::GetFrameColour(bool, bool) { return 0; }
void SControl::SetFrameColour(int, int, int) {}

void SControl::Draw(const Rect2& r) { DrawOutlines(r); }
void SControl::DrawRegion(context::SDrawRegion*) {}
void SControl::DrawArea(unsigned int) {}
void SControl::DrawOutlines(const Rect2&) {}
void SControl::DrawBorder(const Rect2&) {}

}  // namespace quil::gui
