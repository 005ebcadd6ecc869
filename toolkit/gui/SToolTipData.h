// What a control's tooltip shows: a list of draw objects (the text lines), their bounding
// box and the side of the control the tooltip appears on. The tooltip window (SToolTip)
// paints the objects; the event dispatch places the window from the bounding box.
//
// The data belongs to its control. While a tooltip window lives it lists the control, and
// the data and the window tell each other when one of them goes, so neither is left
// holding a pointer to the other after it was destroyed.
#pragma once

#include <vector>

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"

namespace quil::gui {

class SControl;
class SDrawObject;
class SToolTip;

class SToolTipData {
 public:
  using String = data::datastring<32, char>;
  using Point = math::geom::Point<int, 2>;
  using Rect = math::geom::Rectangle<int, 2>;

  SToolTip* tip;                      // the window that shows this content; not owned
  SControl* owner;                    // the control the content belongs to; not owned
  std::vector<SDrawObject*> objects;  // drawn in order; owned
  Rect bounds{};                      // bounding box of objects
  Point offset{};                     // extra displacement of the normal placement
  Point flippedOffset{};              // extra displacement of the flipped placement
  std::vector<String> lines;          // work list of a label's lines
  std::vector<Rect> lineRects;        // work list of the lines' rectangles
  int placement;                      // 0 above, 1 right, 2 below, 3 left
  int width = 16;                     // size of the last label including its margins
  int height = 16;

  SToolTipData(SToolTip* tooltipWindow, SControl* control, int side);
  // The same with the text as the first label, as a control's SetTooltip makes it.
  SToolTipData(SToolTip* tooltipWindow, SControl* control, int side, const char* label);
  virtual ~SToolTipData();
  SToolTipData(const SToolTipData&) = delete;
  SToolTipData& operator=(const SToolTipData&) = delete;

  // Appends the lines of a label (split at line feeds, tabs and carriage returns; empty
  // pieces are dropped) as text objects laid out in the tooltip's margins. The first line
  // takes the accent colour and the second the bold font when the tooltip asks for it.
  // The number is not read. Returns Calculate()'s result; 0 without a tooltip or font.
  int AddLabel(String& text, unsigned int unused);
  int AddLabel(const char* text, unsigned int unused);
  int AddLabel(const String& text, unsigned int unused);
  // One text object in rect with the tooltip's colours, alignment and font.
  int AddText(const char* text, Rect& rect, unsigned int unused);
  int AddText(const char* text, const Rect& rect, unsigned int unused);
  // Takes ownership; a null object is ignored.
  int AddObject(SDrawObject* object, unsigned int unused);
  // bounds = the box of all objects; when it grew wider, every object is widened to the
  // new width so that all lines are equally wide. Returns the number of objects.
  int Calculate();

  // The offset of the placement the tooltip window used last (flipped or not).
  void SetOffset(const Point& point, bool unused);
  Point GetOffset() const;
  // Closes the tooltip window.
  void Close();

  // What the control and the event dispatch use.
  const Rect& TextRect() const { return bounds; }
  // The tooltip window's flipped flag: the last placement went to the opposite side.
  void SetFlipped(bool value);
  // Opens the tooltip window with this content at a root-window point.
  void ShowAt(const Point& at);
  void HideTip();
  void CloseTip();
  // Adds the owner to the tooltip window's list of controls unless it is there.
  void Register();
  // Called by a tooltip window that goes away before its controls.
  void DetachTip() { tip = nullptr; }

 private:
  void AppendText(const char* text, const Rect& rect);
};

}  // namespace quil::gui
