// A small framed popup window next to a control, showing that control's tooltip content
// (SToolTipData) with an arrow pointing at the control. One tooltip window serves many
// controls; it also keeps the on/off switch of all their tooltips and draws the switch's
// indicator square into its owner's drawing.
#pragma once

#include <vector>

#include "toolkit/gui/SControl.h"

namespace quil::gui::context {
class SDrawFont;
class SDrawing;
}  // namespace quil::gui::context

namespace quil::gui {

class SWindow;

// The window's margins around the bounding box of its content.
inline constexpr int kTooltipMarginWidth = 48;
inline constexpr int kTooltipMarginHeight = 16;

class SToolTip : public SControl {
 public:
  SWindow* owner = nullptr;             // created the tooltip; its parent
  SToolTipData* data = nullptr;         // the content shown; not owned
  context::SDrawFont* font = nullptr;   // size 10; owned
  context::SDrawFont* boldFont = nullptr;  // size 10, bold; owned
  bool open = false;
  int textColour = 0;
  int textAlignment = 0;                // as SDrawing::DrawLabel; 0 centres
  bool accentFirstLine = true;
  int accentColour = 0;
  int arrowColour = 0;
  bool rounded = false;                 // rounded frame and window shape
  bool boldSecondLine = false;
  bool flipped = false;                 // the last placement went to the opposite side
  std::vector<SControl*> controls;      // every control using this tooltip, once; not owned
  Rect2 tipRect{1, 1, 10, 10};          // the on/off indicator square
  int indicatorColour = 0;
  bool enabled = false;                 // tooltips are on

  // An empty tooltip: no window, no fonts.
  SToolTip();
  // Creates the (hidden) tooltip window under the root and adds it to the owner's
  // children, which own it. The flag is not read.
  SToolTip(SWindow* ownerWindow, bool unused);
  ~SToolTip() override;

  void Draw(const Rect2& area) override;
  void MouseStateChanged(bool* state, int code) override;
  // Closes, then shows data at a root-window point, sized to its content.
  virtual void Open(SToolTipData* content, const Point2& at);
  virtual void Close();

  // Resizes (and reshapes) for the content without moving, showing or closing. False
  // for null.
  bool SetData(SToolTipData* content);
  // Fills the indicator square in the indicator colour on the given drawing.
  void DrawTiprect(context::SDrawing* target);
  // Sets or clears the tooltip bit of every control listed; switching off also closes an
  // open tooltip, whose control would otherwise never close it.
  void EnableTooltips(bool on);
  void ToggleTooltips();

  // The list of controls (used by SToolTipData).
  void AddControl(SControl* control);
  void RemoveControl(SControl* control);

 private:
  void FitTo(const SToolTipData* content);
  void DrawFrame(int w, int h);
  void DrawArrow(int w, int h);
};

// The four points of the arrow of a w x h tooltip whose content has the placement, the
// tip on the side that faces the control. False for a placement without an arrow.
bool TooltipArrow(int placement, bool flipped, int w, int h, Point2 (&points)[4]);

}  // namespace quil::gui
