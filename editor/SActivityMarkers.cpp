/*
 * Remembers which controllers are lit and paints both strips from that memory. Light only compares
 * and stores, so a caller has to follow a true result with Paint for the change to show.
 */
#include "editor/SActivityMarkers.h"

#include "editor/SLearnLayout.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

using quil::gui::context::SDrawBatchScope;
using quil::gui::context::SDrawing;

namespace {

void Colour(SDrawing* drawing, int id) {
  const int pixel = statdata.GetColour(id);
  drawing->SetPen(statdata.FindPen(pixel));
  drawing->SetBrush(statdata.FindBrush(pixel));
}

void Fill(SDrawing* drawing, const learnlayout::Box& b) { drawing->FillRect(b.x, b.y, b.x + b.w, b.y + b.h); }

}  // namespace

bool SActivityMarkers::Light(const bool (&inputs)[kMarkers], const bool (&outputs)[kMarkers]) {
  bool changed = false;
  for (int i = 0; i < kMarkers; ++i) {
    // The comparison must come before the overwrite below, and the loop has no early exit because
    // the remaining markers still need copying.
    changed = changed || inputs[i] != inputs_[i] || outputs[i] != outputs_[i];
    inputs_[i] = inputs[i];
    outputs_[i] = outputs[i];
  }
  return changed;
}

void SActivityMarkers::Paint(SDrawing* drawing) const {
  using namespace learnlayout;
  if (drawing == nullptr) return;
  // Both grounds are filled first, which erases markers that have gone dark; only lit ones are
  // drawn afterwards.
  Colour(drawing, kInputGroundColourId);
  Fill(drawing, kInputMarkers);
  Colour(drawing, kOutputGroundColourId);
  Fill(drawing, kOutputMarkers);
  // The lit markers never overlap: one request for all of them.
  const SDrawBatchScope batched(drawing);
  Colour(drawing, kLitColourId);
  for (int c = 0; c < kMarkers; ++c) {
    // Input markers advance along x, output markers along y.
    if (inputs_[c]) Fill(drawing, Box{kInputMarkers.x + kMarkerPitch * c, kInputMarkers.y, kMarkerPitch, kInputMarkers.h});
    if (outputs_[c]) {
      Fill(drawing, Box{kOutputMarkers.x, kOutputMarkers.y + kMarkerPitch * c, kOutputMarkers.w, kMarkerPitch});
    }
  }
}
