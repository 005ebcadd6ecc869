/*
 * Shows one row or column of markers in a window of its own. Light stores the new states and
 * requests a repaint only if one differs; Draw later paints from the stored states.
 */
#include "editor/SActivityStrip.h"

#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

using quil::gui::Rect2;
using quil::gui::context::SDrawBatchScope;

// The longer side sets the direction for good; a square strip runs across.
SActivityStrip::SActivityStrip(SGlobals* g, quil::gui::SControl* p, unsigned int id, const char* name, int x, int y,
                               int w, int h, Window parentWindow, int groundColourId)
    : SWindow(g, p, id, name, 0, x, y, w, h, parentWindow, false), across_(w >= h), groundColourId_(groundColourId) {}

// Multiplying before dividing makes neighbours share an edge, without gaps or overlap. At width
// 200, marker 0 spans 0 to 1 and marker 1 spans 1 to 3. Below 128 pixels some markers come out
// empty.
Rect2 SActivityStrip::MarkerRect(int marker) const {
  const int w = clientRect.Width();
  const int h = clientRect.Height();
  if (across_) return Rect2{marker * w / kMarkers, 0, (marker + 1) * w / kMarkers, h};
  return Rect2{0, marker * h / kMarkers, w, (marker + 1) * h / kMarkers};
}

void SActivityStrip::Fill(int colourId, const Rect2& r) {
  const int pixel = statdata.GetColour(colourId);
  drawing->SetPen(statdata.FindPen(pixel));
  drawing->SetBrush(statdata.FindBrush(pixel));
  drawing->FillRect(r);
}

bool SActivityStrip::Light(const bool (&lit)[kMarkers]) {
  bool changed = false;
  for (int i = 0; i < kMarkers; ++i) {
    changed = changed || lit[i] != lit_[i];
    lit_[i] = lit[i];
  }
  // One repaint of the whole strip costs no more than one of a marker: the request's trip
  // through the server is the cost.
  if (changed) RefreshRectangle(Rect2{0, 0, clientRect.Width(), clientRect.Height()});
  return changed;
}

// Ignores the rectangle passed in and repaints everything, ground first.
void SActivityStrip::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  Fill(groundColourId_, Rect2{0, 0, clientRect.Width(), clientRect.Height()});
  const SDrawBatchScope batched(drawing);
  for (int i = 0; i < kMarkers; ++i) {
    if (lit_[i]) Fill(kLitColourId, MarkerRect(i));
  }
}
