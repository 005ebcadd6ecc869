/*
 * Runs one popup window that shows the content of many controls in turn. Open takes a
 * SToolTipData, fits the window to its bounds, places it and shows it; Draw then paints the frame,
 * the content's objects and the arrow. The content is borrowed, so SToolTipData clears the pointer
 * when it is destroyed, and this destructor detaches the data of the controls still listed. The
 * controls list also carries the common on/off switch.
 */
#include "toolkit/gui/tooltips/SToolTip.h"

#include <algorithm>

#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/SToolTipData.h"
#include "toolkit/gui/SWindow.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

namespace quil::gui {

namespace {

// A popup created under the root window, so it can sit anywhere on the screen.
constexpr int kTooltipStyle = static_cast<int>(kStyleUnderRoot | kStylePopup);
static_assert(kTooltipStyle == 0x400100);
constexpr int kFontSize = 10;
constexpr int kCornerRadius = 7;
constexpr int kFrameColourId = 20;
constexpr int kIndicatorOnId = 4;
constexpr int kIndicatorOffId = 10;

// Which side of the control the tooltip sits on, from the placement and the flip.
enum class Side { kAbove, kRight, kBelow, kLeft, kNone };

// A flip swaps 0 with 2 and 1 with 3; any other placement has no side and so no arrow.
Side SideOf(int placement, bool flipped) {
  switch (placement) {
    case 0:
      return flipped ? Side::kBelow : Side::kAbove;
    case 1:
      return flipped ? Side::kLeft : Side::kRight;
    case 2:
      return flipped ? Side::kAbove : Side::kBelow;
    case 3:
      return flipped ? Side::kRight : Side::kLeft;
    default:
      return Side::kNone;
  }
}

}  // namespace

bool TooltipArrow(int placement, bool flipped, int w, int h, Point2 (&points)[4]) {
  // The fourth point repeats the first to close the triangle. For a 200 x 32 window above its
  // control, m is 100, the tip is (100, 31) and the base runs from (103, 27) to (97, 27).
  const int m = w >> 1;
  const int n = h >> 1;
  switch (SideOf(placement, flipped)) {
    case Side::kAbove:  // the tip on the bottom edge, pointing down at the control
      points[0] = {m, h - 1}, points[1] = {m + 3, h - 5}, points[2] = {m - 3, h - 5}, points[3] = {m, h - 1};
      return true;
    case Side::kBelow:
      points[0] = {m, 1}, points[1] = {m + 3, 5}, points[2] = {m - 3, 5}, points[3] = {m, 1};
      return true;
    case Side::kRight:
      points[0] = {1, n}, points[1] = {5, n - 3}, points[2] = {5, n + 3}, points[3] = {1, n};
      return true;
    case Side::kLeft:
      points[0] = {w - 1, n}, points[1] = {w - 5, n - 3}, points[2] = {w - 5, n + 3}, points[3] = {w - 1, n};
      return true;
    case Side::kNone:
      break;
  }
  return false;
}

SToolTip::SToolTip()
    : textColour(SCOL(0, 0, 0)), accentColour(SCOL(255, 0, 0)), arrowColour(SCOL(255, 128, 0)) {}

// The delegated constructor sets the text and arrow colours first. Without an owner the id is 0,
// the parent window is 0 and no one else holds the tooltip, so its creator must delete it.
SToolTip::SToolTip(SWindow* ownerWindow, bool) : SToolTip() {
  owner = ownerWindow;
  SGlobals* const g = owner != nullptr ? owner->globals : nullptr;
  const unsigned int newId = g != nullptr ? static_cast<unsigned int>(g->NextControlId()) : 0;
  const data::datastring<32, char> label(64, "%s (Tooltip)", owner != nullptr ? owner->name.buffer : "");
  Create(g, owner, newId, label.buffer, kTooltipStyle, 100, 100, 200, 32, owner != nullptr ? owner->window : 0,
         false);
  const int white = SCOL(255, 255, 255);
  const int black = SCOL(0, 0, 0);
  SetColours(white, white, white, black, black, white, white);
  font = new context::SDrawFont(kFontSize, false, false, false, nullptr);
  boldFont = new context::SDrawFont(kFontSize, true, false, false, nullptr);
  // Starts with the off colour, to agree with enabled being false.
  indicatorColour = statdata.GetColour(kIndicatorOffId);
  if (owner != nullptr) owner->Add(this);
}

SToolTip::~SToolTip() {
  // Controls outlive their tooltip window in a panel (children go last first): their data
  // must not reach this window any more.
  for (SControl* control : controls) {
    // A control may have moved to another tooltip window, so the data is detached only if it still
    // points here.
    if (control->tooltip != nullptr && control->tooltip->tip == this) control->tooltip->DetachTip();
  }
  controls.clear();
  data = nullptr;
  delete font;
  font = nullptr;
  delete boldFont;
  boldFont = nullptr;
}

// Content of 152 x 26 gives a window of 200 x 42. The round shape is switched off and on after the
// resize so that it is set again for the new size.
void SToolTip::FitTo(const SToolTipData* content) {
  SetSize(content->bounds.Width() + kTooltipMarginWidth, content->bounds.Height() + kTooltipMarginHeight);
  if (!rounded) return;
  SetRoundShape(false);
  SetRoundShape(true);
}

// Null content leaves an open tooltip untouched. The data is set before Show, so that a draw
// caused by showing finds the new content.
void SToolTip::Open(SToolTipData* content, const Point2& at) {
  if (content == nullptr) return;
  Close();
  data = content;
  FitTo(content);
  SetPosition(at.x, at.y);
  Show();
  open = true;
}

// Keeps data, so the window still knows its last content while hidden.
void SToolTip::Close() {
  if (!open) return;
  Hide();
  open = false;
}

bool SToolTip::SetData(SToolTipData* content) {
  if (content == nullptr) return false;
  data = content;
  FitTo(content);
  return true;
}

void SToolTip::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  // A null state tells nothing about the position and so does not count as outside.
  const bool outside = state != nullptr && !state[context::kMouseInside];
  if (code == context::kMouseLeft || outside) Close();
}

void SToolTip::DrawFrame(int w, int h) {
  const Rect2 all{0, 0, w, h};
  const int frame = statdata.GetColour(kFrameColourId);
  if (rounded) {
    // The fill uses the background colour for the pen as well as the brush; the frame is then
    // drawn over its edge.
    const int background = drawing->GetBackgroundColour();
    drawing->SetPen(statdata.FindPen(background));
    drawing->SetBrush(statdata.FindBrush(background));
    drawing->FillRoundedRect(all, kCornerRadius, kCornerRadius);
    drawing->SetPen(statdata.FindPen(frame));
    drawing->DrawRoundedRect(all, kCornerRadius, kCornerRadius);
    return;
  }
  drawing->DrawBackground(all, false);
  drawing->SetPen(statdata.FindPen(frame));
  drawing->DrawRect(all);
}

// Reads data unchecked: Draw calls it after its own null test.
void SToolTip::DrawArrow(int w, int h) {
  Point2 points[4];
  if (!TooltipArrow(data->placement, flipped, w, h, points)) return;
  drawing->SetPen(statdata.FindPen(arrowColour));
  drawing->SetBrush(statdata.FindBrush(arrowColour));
  drawing->FillPoly(points, 4);
}

void SToolTip::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  const int w = clientRect.Width();
  const int h = clientRect.Height();
  DrawFrame(w, h);
  // With no content the frame is all that is drawn. Otherwise the arrow comes last, on top of the
  // objects.
  if (data == nullptr || data->objects.empty()) return;
  for (SDrawObject* object : data->objects) object->Draw(drawing);
  DrawArrow(w, h);
}

void SToolTip::DrawTiprect(context::SDrawing* target) {
  if (target == nullptr) return;
  target->SetBrush(statdata.FindBrush(indicatorColour));
  target->FillRect(tipRect);
}

// Reaches the controls listed at this moment; AddControl does not set the bit on one that joins
// later.
void SToolTip::EnableTooltips(bool on) {
  enabled = on;
  for (SControl* control : controls) control->EnableTooltip(on);
  indicatorColour = statdata.GetColour(on ? kIndicatorOnId : kIndicatorOffId);
  if (!on) Close();
}

void SToolTip::ToggleTooltips() { EnableTooltips(!enabled); }

void SToolTip::AddControl(SControl* control) {
  if (control == nullptr) return;
  // One entry per control lets RemoveControl erase a single match and be done.
  if (std::find(controls.begin(), controls.end(), control) != controls.end()) return;
  controls.push_back(control);
}

void SToolTip::RemoveControl(SControl* control) {
  const auto found = std::find(controls.begin(), controls.end(), control);
  if (found != controls.end()) controls.erase(found);
}

}  // namespace quil::gui
