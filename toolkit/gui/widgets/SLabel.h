// A label: one or more lines of text in one font, laid out when the text is set and
// redrawn from that layout, with an optional rounded look and highlight frame. Clicks on
// it are reported to listeners (event type 3, kind 1: 1 left, 3 right, 2 middle).
#pragma once

#include <vector>

#include "toolkit/data/datastring.h"
#include "toolkit/gui/SWindow.h"

namespace quil::gui::context {
class SDrawFont;
}

namespace quil::gui {

// Style bits the widgets read on top of the core's.
inline constexpr unsigned int kStyleRounded = 0x10;

// The variant parameter selects the widget family; this toolkit builds only <false>.
template <bool Variant>
class SLabel;

template <>
class SLabel<false> : public SWindow {
 public:
  using String = data::datastring<32, char>;

  context::SDrawFont* font = nullptr;  // not owned; without it nothing is laid out or drawn
  String label;                        // the whole text
  std::vector<String> lines;           // the lines to draw
  std::vector<Rect2> lineRects;        // one per line, client coordinates
  int textWidth = 1;                   // widest line of a multi-line text
  int textHeight = 1;                  // total height of a multi-line text
  int labelColour = 0;                 // text pixel while enabled
  int labelColourDisabled = 0;         // text pixel while disabled
  Point2 labelOffset{};                // added to every line rectangle when drawing
  int alignment = 0;                   // 1 left, 2 top, 4 right, 8 bottom; 0 centres both ways
  bool vertical = false;               // lines turned a quarter counter-clockwise
  int rounding = 7;                    // corner size of the rounded look
  bool highlighted = false;
  int highlightColour = 0;

  SLabel(SGlobals* globals, SControl* parent, unsigned int id, const char* name, int style, int x, int y, int w,
         int h, Window parentXWindow, bool flag);

  ~SLabel() override;
  void Draw(const Rect2& r) override;
  void DrawOutlines(const Rect2& r) override;
  void MouseStateChanged(bool* state, int code) override;
  String* GetLabel() override;
  // Takes effect at the next SetLabel or RedrawLabel.
  void SetAlignment(int flags) override;
  // The frame takes the colour; it is redrawn only when the on/off state changes.
  void Highlight(bool on, int colour, int, int) override;
  // Resizes, then rebuilds the line rectangles for the new size.
  void SetSize(int w, int h) override;

  virtual void SetLabelColours(int normal, int disabled);
  virtual int GetLabelColour();
  // Does nothing at all while there is no font.
  virtual void SetLabel(const char* text);
  virtual void SetLabel(const String& text);
  virtual void SetLabel(const char* text, context::SDrawFont* newFont, int align);
  virtual void SetLabel(const String& text, context::SDrawFont* newFont, int align);
  // Rebuilds only the line rectangles, for the current size.
  virtual void RedrawLabel();
  virtual void SetLabelOffset(Point2 offset);
  virtual void SetLabelRounding(int corner);
  virtual void DrawLabel();

 protected:
  // Draws each line (or the one given text) in its rectangle with the current font and
  // text colour.
  void DrawLines();
  void DrawOneLine(const String& text, const Rect2& r);
  // The rounded look's face: the parent's background around a rounded rectangle filled
  // in the drawing's current background colour.
  void FillRoundedFace(const Rect2& r);
  // The pen of the pixel on the drawing's GC; false without a drawing.
  bool UsePen(int pixel);
  void OutlineShape(const Rect2& r);

 private:
  void LayOut();
  void PlaceBlock();
};

// Sends the click that a mouse code stands for to the sender's listeners (type 3, kind 1,
// value 1 left, 3 right, 2 middle, for presses and double presses); other codes send
// nothing.
void ReportClick(SControl& sender, int code);

}  // namespace quil::gui
