/*
 * Lays text out when it is set and draws from the stored result. SetLabel fills lines and
 * lineRects through LayOut, and DrawLines later pairs the two by index. The measured size of a
 * multi-line text is kept, so a resize can place the block again without measuring or splitting.
 * The font has to be there before the text, and the drawing before anything is painted.
 */
#include "toolkit/gui/widgets/SLabel.h"

#include <cstring>

#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/widgets/STextMeasure.h"

namespace quil::gui {

using context::kAlignBottom;
using context::kAlignLeft;
using context::kAlignRight;
using context::kAlignTop;

namespace {

// The block of a multi-line text of tw x th inside a w x h client area.
Rect2 LabelBlock(int w, int h, int tw, int th, int align) {
  // Right wins if both side bits are set, and neither means centred. A text 40 wide in a width of
  // 100 starts at 0, 30 or 60 for left, centre and right; in a width of 30, centring gives -5, so
  // it overhangs both sides equally.
  int left = 0;
  if ((align & kAlignRight) != 0) {
    left = w - tw;
  } else if ((align & kAlignLeft) == 0) {
    left = (w - tw) >> 1;
  }
  // Top keeps the block's height at the top edge; otherwise it is centred vertically.
  // Bottom puts it on the bottom edge, where a single-line label aligns its text too:
  // subtracting the height from a block already that tall would leave a left-aligned or
  // centred block at the top or in the middle, which is no bottom alignment.
  int top = (h - th) >> 1;
  // Top wins over bottom. With h 50 and th 30 the block starts at 0 for top, 20 for bottom and 10
  // when centred.
  if ((align & kAlignTop) != 0) {
    top = 0;
  } else if ((align & kAlignBottom) != 0) {
    top = h - th;
  }
  return Rect2{left, top, left + tw, top + th};
}

// The value a click reports for a mouse code, 0 for codes that are no click.
int MouseClickValue(int code) {
  switch (code) {
    case context::kMouseLeftDown:
    case context::kMouseLeftDouble:
      return 1;
    case context::kMouseRightDown:
    case context::kMouseRightDouble:
      return 3;
    case context::kMouseMiddleDown:
    case context::kMouseMiddleDouble:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void ReportClick(SControl& sender, int code) {
  const int click = MouseClickValue(code);
  if (click != 0) sender.SendEvent(kEventClick, kEventKindValue, click, 0.0f, nullptr, &sender, nullptr);
}

SLabel<false>::SLabel(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
                      Window parentXWindow, bool flag)
    : SWindow(g, p, i, n, st, x, y, w, h, parentXWindow, flag) {}

SLabel<false>::~SLabel() = default;

void SLabel<false>::SetLabelColours(int normal, int disabled) {
  labelColour = normal;
  labelColourDisabled = disabled;
}

int SLabel<false>::GetLabelColour() { return Enabled() ? labelColour : labelColourDisabled; }

void SLabel<false>::SetLabel(const char* text) {
  // Returns before storing, so a text given too early is not remembered; the overloads that take a
  // font avoid this.
  if (font == nullptr) return;
  label = text != nullptr ? text : "";
  LayOut();
}

void SLabel<false>::SetLabel(const String& text) { SetLabel(text.buffer); }

void SLabel<false>::SetLabel(const char* text, context::SDrawFont* newFont, int align) {
  // Font and alignment go first because the call below tests the one and places the block by the
  // other. A null font therefore leaves the old text and layout in place.
  font = newFont;
  alignment = align;
  SetLabel(text);
}

void SLabel<false>::SetLabel(const String& text, context::SDrawFont* newFont, int align) {
  SetLabel(text.buffer, newFont, align);
}

void SLabel<false>::LayOut() {
  lines.clear();
  lineRects.clear();
  // Only a newline makes a text multi-line, but then tabs and carriage returns split it as well:
  // "A\tB" stays one line, while "A\tB\nC" becomes A, B and C.
  if (std::strchr(label.buffer, '\n') == nullptr) {
    // One line: it fills the client rectangle, tabs and carriage returns included.
    lines.push_back(label);
    lineRects.push_back(clientRect);
    return;
  }
  const STextExtent extent = MeasureLines(label.buffer, font);
  textWidth = extent.width;
  textHeight = extent.height;
  label.Tokenize(lines, "\n\t\r");
  PlaceBlock();
}

void SLabel<false>::PlaceBlock() {
  const Rect2 block = LabelBlock(clientRect.Width(), clientRect.Height(), textWidth, textHeight, alignment);
  // Counts the split lines, so that each gets its own rectangle.
  lineRects = BlockLineRects(block, static_cast<int>(lines.size()));
}

// Depends on textWidth and textHeight from the last LayOut, which follow from text and font and
// not from the window's size.
void SLabel<false>::RedrawLabel() {
  if (font == nullptr || lines.empty()) return;
  lineRects.clear();
  if (lines.size() == 1) {
    lineRects.push_back(clientRect);
    return;
  }
  PlaceBlock();
}

void SLabel<false>::SetSize(int w, int h) {
  // Has to come first: RedrawLabel reads the client rectangle of the new size.
  SControl::SetSize(w, h);
  RedrawLabel();
}

// Only the position of a multi-line block waits for a new layout. DrawOneLine passes the alignment
// on at each draw, so inside a line's rectangle it counts from the next one.
void SLabel<false>::SetAlignment(int flags) { alignment = flags; }

void SLabel<false>::SetLabelOffset(Point2 offset) { labelOffset = offset; }

void SLabel<false>::SetLabelRounding(int corner) { rounding = corner; }

SLabel<false>::String* SLabel<false>::GetLabel() { return &label; }

void SLabel<false>::Highlight(bool on, int colour, int, int) {
  highlightColour = colour;
  if (on == highlighted) return;
  highlighted = on;
  RefreshOutlines();
}

bool SLabel<false>::UsePen(int pixel) {
  if (drawing == nullptr) return false;
  drawing->SetPen(statdata.FindPen(pixel));
  return true;
}

// Uses drawing unchecked; callers test it and choose the pen first.
void SLabel<false>::OutlineShape(const Rect2& r) {
  if ((style & kStyleRounded) != 0) {
    drawing->DrawRoundedRect(r, rounding, rounding);
  } else {
    drawing->DrawRect(r);
  }
}

void SLabel<false>::DrawOneLine(const String& text, const Rect2& r) {
  if (vertical) {
    drawing->DrawVerticalLabel(text, r, 8, alignment, labelOffset, false, false, nullptr);
  } else {
    drawing->DrawLabel(text, r, alignment, labelOffset);
  }
}

void SLabel<false>::DrawLines() {
  // Stopping at the shorter list means a mismatch leaves text out and never reads past the end.
  const std::size_t count = lines.size() < lineRects.size() ? lines.size() : lineRects.size();
  for (std::size_t i = 0; i < count; ++i) DrawOneLine(lines[i], lineRects[i]);
}

void SLabel<false>::DrawLabel() {
  if (lines.empty() || font == nullptr || drawing == nullptr) return;
  drawing->SetFont(font);
  drawing->SetTextColour(Enabled() ? labelColour : labelColourDisabled, false);
  UsePen(drawing->GetTextColour(false));
  DrawLines();
}

void SLabel<false>::Draw(const Rect2&) {
  if (drawing == nullptr) return;
  const Rect2 client = clientRect;
  if ((style & kStyleRounded) == 0) {
    // The plain look leaves all but the text to SControl. The rounded look below paints itself,
    // face first, so that text and outline end up on top.
    SControl::Draw(client);
    DrawLabel();
    return;
  }
  FillRoundedFace(client);
  DrawLabel();
  DrawOutlines(client);
}

void SLabel<false>::FillRoundedFace(const Rect2& r) {
  drawing->DrawBackground(r, true);
  const int background = drawing->GetBackgroundColour();
  // Pen and brush take the same pixel, so the edge of the face matches its inside.
  UsePen(background);
  drawing->SetBrush(statdata.FindBrush(background));
  drawing->FillRoundedRect(r, rounding, rounding);
}

void SLabel<false>::DrawOutlines(const Rect2& r) {
  if (drawing == nullptr) return;
  int colour = highlightColour;
  if (!highlighted) {
    // With neither a highlight nor the frame style, nothing is drawn.
    if ((style & kStyleOutlineFrame) == 0) return;
    colour = static_cast<int>(GetFrameColour(Enabled(), false));
  }
  UsePen(colour);
  OutlineShape(r);
}

void SLabel<false>::MouseStateChanged(bool* state, int code) {
  SControl::MouseStateChanged(state, code);
  ReportClick(*this, code);
}

}  // namespace quil::gui
