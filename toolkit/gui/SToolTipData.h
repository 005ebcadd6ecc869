// What a control's tooltip shows and where: its text, the text's rectangle and the side
// of the control it appears on. The tooltip window itself (SToolTip) draws and places it.
//
// For now this holds the content only; showing and hiding do nothing until the tooltip
// window exists.
#pragma once

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"

namespace quil::gui {

class SControl;
class SToolTip;

class SToolTipData {
 public:
  SToolTip* tip;       // not owned
  SControl* control;   // not owned
  int placement;       // 0 above, 1 right, 2 below, 3 left
  data::datastring<32, char> text;
  math::geom::Rectangle<int, 2> textRect{};
  math::geom::Point<int, 2> offset{};
  bool flipped = false;

  SToolTipData(SToolTip* tooltipWindow, SControl* owner, int side, const char* label)
      : tip(tooltipWindow), control(owner), placement(side) {
    text = label;
  }
  virtual ~SToolTipData() = default;
  SToolTipData(const SToolTipData&) = delete;
  SToolTipData& operator=(const SToolTipData&) = delete;

  const math::geom::Rectangle<int, 2>& TextRect() const { return textRect; }
  math::geom::Point<int, 2> GetOffset() const { return offset; }
  // The tooltip window's flipped flag: the tip sits on the opposite side.
  virtual void SetFlipped(bool value) { flipped = value; }
  virtual void ShowAt(const math::geom::Point<int, 2>&) {}
  virtual void HideTip() {}
  virtual void CloseTip() {}
  // Adds the control to the tooltip window's list of controls.
  virtual void Register() {}
};

}  // namespace quil::gui
