// A control's colours and its default look, through its drawing context. The operations
// that only set a mode do nothing before CreateContexts has made the context; the others
// report colour 0 then.
#include "toolkit/gui/SControl.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

namespace quil::gui {

namespace {

constexpr int kFrameColourId = 20;
constexpr int kFrameEdgeColourId = 10;

// The id is looked up in statdata on each call, so a frame is painted with the colour the table
// holds at that moment.
int Pixel(int id) { return statdata.GetColour(id); }

}  // namespace

context::SDrawDevice* SControl::GetDevice() { return drawing != nullptr ? drawing->GetDevice() : nullptr; }

void SControl::SetDrawingMode(bool active) {
  if (drawing == nullptr) return;
  drawing->SetBackgroundColour(active);
  drawing->SetForegroundColour(active);
}

void SControl::SetBackgroundMode(bool mode) {
  if (drawing != nullptr) drawing->SetBackgroundMode(mode);
}

void SControl::SetBackground(int colour, bool mode) {
  if (drawing != nullptr) drawing->SetBackground(colour, mode);
}

void SControl::SetBackgroundColour(bool active) {
  if (drawing != nullptr) drawing->SetBackgroundColour(active);
}

void SControl::SetBackgroundColour(int colour) {
  if (drawing != nullptr) drawing->SetBackgroundColour(colour);
}

unsigned long SControl::GetBackgroundColour() {
  return drawing != nullptr ? static_cast<unsigned long>(drawing->GetBackgroundColour()) : 0;
}

unsigned long SControl::GetForegroundColour() {
  return drawing != nullptr ? static_cast<unsigned long>(drawing->GetForegroundColour()) : 0;
}

void SControl::SetColours(int backgroundNormal, int backgroundActive, int parentBackground, int foregroundNormal,
                          int foregroundActive, int textNormal, int textActive) {
  if (drawing != nullptr) {
    drawing->SetColours(backgroundNormal, backgroundActive, parentBackground, foregroundNormal, foregroundActive,
                        textNormal, textActive);
  }
}

void SControl::SetTextColour(int colour) {
  // The colour is set once with the flag false and once with it true, so the text looks the same
  // whichever of the two the context later uses.
  if (drawing == nullptr) return;
  drawing->SetTextColour(colour, false);
  drawing->SetTextColour(colour, true);
}

unsigned long SControl::GetFrameColour(bool enabled, bool active) {
  return drawing != nullptr ? static_cast<unsigned long>(drawing->GetFrameColour(enabled, active)) : 0;
}

void SControl::SetFrameColour(int normal, int active, int disabled) {
  if (drawing != nullptr) drawing->SetFrameColour(normal, active, disabled);
}

// The background goes first because everything after it is painted on top.
void SControl::Draw(const Rect2& r) {
  if (drawing == nullptr) return;
  drawing->DrawBackground(r, false);
  if ((style & kStyleDefaultFrame) != 0) {
    drawing->SetPen(statdata.FindPen(Pixel(kFrameColourId)));
    drawing->SetBrush(statdata.FindBrush(Pixel(kFrameColourId)));
    // Four strips, each 10 wide, run along the inside of r and overlap at the corners. For r = (0,
    // 0, 100, 50) they are y 0 to 10, x 0 to 10, x 90 to 100 and y 40 to 50.
    drawing->FillRect(Rect2{r.left, r.top, r.right, r.top + 10});
    drawing->FillRect(Rect2{r.left, r.top, r.left + 10, r.bottom});
    drawing->FillRect(Rect2{r.right - 10, r.top, r.right, r.bottom});
    drawing->FillRect(Rect2{r.left, r.bottom - 10, r.right, r.bottom});
    drawing->SetPen(statdata.FindPen(Pixel(kFrameEdgeColourId)));
    // The edge line has to follow the strips, which would otherwise cover it.
    drawing->DrawRect(r);
    drawing->SetBrush(statdata.FindBrush(Pixel(kFrameEdgeColourId)));
    // This marks the top left corner, starting one unit in so that the edge line stays visible;
    // with r at (0, 0) it spans 1 to 10 both ways.
    drawing->FillRect(Rect2{r.left + 1, r.top + 1, r.left + 10, r.top + 10});
  }
  // This is a virtual call made with or without the default frame, so a widget's own outlines end
  // up on top.
  DrawOutlines(r);
}

// Regions passed to RefreshRegion arrive here, so a widget that uses them has to override this.
void SControl::DrawRegion(context::SDrawRegion*) {}
void SControl::DrawArea(unsigned int) {}

void SControl::DrawOutlines(const Rect2& r) {
  // Reached from Draw and from the WM_PAINT_OUTLINES message alike, so it has to work without a
  // fresh background under it.
  if (drawing == nullptr || (style & kStyleOutlineFrame) == 0) return;
  drawing->SetPen(statdata.FindPen(static_cast<int>(GetFrameColour(Enabled(), false))));
  drawing->DrawRect(r);
}

void SControl::DrawBorder(const Rect2& r) {
  if (drawing == nullptr || (style & kStyleDecorated) == 0) return;
  drawing->SetPen(statdata.FindPen(Pixel(kFrameColourId)));
  drawing->SetBrush(statdata.FindBrush(Pixel(kFrameColourId)));
  drawing->FillRect(r);
}

}  // namespace quil::gui
