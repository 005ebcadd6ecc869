/*
 * Paints stored records through the SDrawing passed to Draw, which returns at once on null. The
 * text records run the base Draw first, so that the label lands on top of its background.
 * SDrawRect skips the base and takes its brush and pen from statdata.
 */
#include "toolkit/gui/context/SDrawObject.h"

#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"

namespace quil::gui {

namespace {

void DrawText(STextObject& object, context::SDrawing* d) {
  // Has to come after the background, whose pen and brush set the same GC foreground that text
  // uses.
  d->SetTextColour(object.textColour, false);
  d->DrawLabel(object.text, context::Moved(object.rect, object.textOffset), object.alignment,
               math::geom::Point<int, 2>{});
}

}  // namespace

SDrawObject::SDrawObject() : backgroundColour(0), foregroundColour(0) {}

void SDrawObject::Draw(context::SDrawing* d) {
  if (d == nullptr) return;
  const int previous = d->GetBackgroundColour();
  d->SetBackground(backgroundColour, false);
  d->DrawBackground(context::Moved(rect, offset), false);
  d->SetBackground(previous, false);
}

STextObject::STextObject() : textColour(0), alignment(0) {}

void STextObject::Draw(context::SDrawing* d) {
  if (d == nullptr) return;
  SDrawObject::Draw(d);
  DrawText(*this, d);
}

STextObjectX::STextObjectX() : font(nullptr) {}

void STextObjectX::Draw(context::SDrawing* d) {
  if (d == nullptr) return;
  SDrawObject::Draw(d);
  d->SetFont(font);
  DrawText(*this, d);
}

SDrawRect::SDrawRect() : filled(false) {}

void SDrawRect::Draw(context::SDrawing* d) {
  if (d == nullptr) return;
  const math::geom::Rectangle<int, 2> r = context::Moved(rect, offset);
  if (filled) {
    d->SetBrush(statdata.FindBrush(backgroundColour));
    d->FillRect(r);
  }
  // The frame follows the fill, which would otherwise cover it.
  d->SetPen(statdata.FindPen(foregroundColour));
  d->DrawRect(r);
}

}  // namespace quil::gui
