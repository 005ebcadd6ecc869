// Where the value-map page and its controls lie: one table that the page and the tests that
// click it both read. The page covers the routing matrix while the panel's "Map" button is
// on; its positions are relative to the page, whose origin is the matrix's in the panel.
#pragma once

namespace mappage {

struct Box {
  int x, y, w, h;
  constexpr int CentreX() const { return x + w / 2; }
  constexpr int CentreY() const { return y + h / 2; }
};

// The panel's switch that shows the page, and the page itself, in panel coordinates.
inline constexpr Box kMapButton{300, 47, 42, 20};
inline constexpr Box kPage{25, 70, 512, 512};

// The transfer curve: a frame of one pixel around 256 x 256, two pixels per value, input
// left to right, output bottom to top.
inline constexpr Box kCurve{12, 32, 258, 258};
inline constexpr int kCurveScale = 2;
// The top left pixel of the 2 x 2 square that shows input `in` sent as `out`, in the curve
// view's own coordinates.
constexpr int CurvePointX(int in) { return 1 + kCurveScale * in; }
constexpr int CurvePointY(int out) { return 1 + kCurveScale * (127 - out); }

// The four value sliders under the curve: two pixels per value, the same columns as the
// curve's inputs.
inline constexpr Box kInLow{13, 304, 256, 22};
inline constexpr Box kInHigh{13, 332, 256, 22};
inline constexpr Box kOutLow{13, 360, 256, 22};
inline constexpr Box kOutHigh{13, 388, 256, 22};
// The curve slider: one step for each curve from -3 to 3.
inline constexpr Box kCurveSlider{290, 132, 210, 22};
inline constexpr int kCurveSteps = 7;

// Out of range: a pair that shows clamp or drop; the switch mode; the one-click edits.
inline constexpr Box kClamp{290, 48, 102, 20};
inline constexpr Box kDrop{398, 48, 102, 20};
inline constexpr Box kSwitch{290, 88, 210, 20};
inline constexpr Box kStraight{290, 176, 66, 20};
inline constexpr Box kInvert{362, 176, 66, 20};
inline constexpr Box kReset{434, 176, 66, 20};

// The pixel of a slider (page coordinates) that sets value v: the middle of its step.
constexpr int SliderX(const Box& slider, int low, int high, int v) {
  const int steps = high - low + 1;
  const int left = (v - low) * slider.w / steps;
  const int right = (v - low + 1) * slider.w / steps;
  return slider.x + (left + right) / 2;
}

}  // namespace mappage
