/*
 * Draws a stored table of 128 outputs as a plot. SetCurve and Clear replace the table and the
 * input range and ask for a repaint. Draw then paints from back to front, each layer over the one
 * before: frame, ground, input range, grid, strokes and points.
 */
#include "editor/SMapCurve.h"

#include "editor/SMapPageLayout.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

using quil::gui::Rect2;
using quil::gui::context::SDrawBatchScope;

SMapCurve::SMapCurve(SGlobals* g, quil::gui::SControl* p, unsigned int id, const char* name, int x, int y, int w,
                     int h, Window parentWindow)
    : SWindow(g, p, id, name, 0, x, y, w, h, parentWindow, false) {
  // Fills outputs_, which has no initialiser of its own, before a first Draw can read it.
  Clear();
}

void SMapCurve::SetCurve(const int (&outputs)[kValues], int inLow, int inHigh) {
  for (int i = 0; i < kValues; ++i) outputs_[i] = outputs[i];
  inLow_ = inLow;
  inHigh_ = inHigh;
  empty_ = false;
  Refresh();
}

void SMapCurve::Clear() {
  for (int& out : outputs_) out = kNone;
  inLow_ = 0;
  inHigh_ = kValues - 1;
  empty_ = true;
  Refresh();
}

void SMapCurve::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  using mappage::CurvePointX;
  using mappage::CurvePointY;
  using mappage::kCurveScale;
  const int w = clientRect.Width();
  const int h = clientRect.Height();
  const auto colour = [this](int id) {
    drawing->SetPen(statdata.FindPen(ColourPixel(id)));
    drawing->SetBrush(statdata.FindBrush(ColourPixel(id)));
  };
  colour(kFrameColourId);
  drawing->FillRect(0, 0, w, h);
  colour(kOutsideColourId);
  drawing->FillRect(1, 1, w - 1, h - 1);
  if (!empty_) {
    colour(kGroundColourId);
    // The right edge is exclusive, hence inHigh_ + 1: the range 0 to 127 fills x from 1 up to, but
    // not including, 257.
    drawing->FillRect(CurvePointX(inLow_), 1, CurvePointX(inHigh_ + 1), h - 1);
  }
  {
    // Quarter lines of both axes, under the curve.
    const SDrawBatchScope batched(drawing);
    colour(kGridColourId);
    for (int q = 1; q < 4; ++q) {
      // Gives 65, 129 and 193, the first pixels of inputs 32, 64 and 96.
      const int at = 1 + q * 32 * kCurveScale;
      drawing->FillRect(at, 1, at + 1, h - 1);
      drawing->FillRect(1, at, w - 1, at + 1);
    }
  }
  if (empty_) return;
  {
    // Where the output jumps between neighbouring inputs, a stroke in the column of the
    // later one covers the rows between the two squares.
    const SDrawBatchScope batched(drawing);
    colour(kStrokeColourId);
    for (int in = 1; in < kValues; ++in) {
      const int a = outputs_[in - 1];
      const int b = outputs_[in];
      // Squares one step apart already touch, and a dropped input leaves a gap.
      if (a == kNone || b == kNone || (a - b <= 1 && b - a <= 1)) continue;
      const int high = a > b ? a : b;
      const int low = a > b ? b : a;
      const int x = CurvePointX(in);
      // For a jump from 10 to 20 the squares start at rows 235 and 215, so the stroke fills rows
      // 217 to 234.
      drawing->FillRect(x, CurvePointY(high) + kCurveScale, x + 1, CurvePointY(low));
    }
  }
  const SDrawBatchScope batched(drawing);
  colour(kPointColourId);
  for (int in = 0; in < kValues; ++in) {
    if (outputs_[in] == kNone) continue;
    const int x = CurvePointX(in);
    const int y = CurvePointY(outputs_[in]);
    drawing->FillRect(x, y, x + kCurveScale, y + kCurveScale);
  }
}
