// The transfer curve of a value map: for every input value 0 to 127 the output it sends,
// as a 2 x 2 square (input left to right, output bottom to top), joined by thin strokes
// where the curve is steep. Inputs a map drops show nothing; inputs outside the input
// range are on a darker ground.
#pragma once

#include "toolkit/gui/SWindow.h"

class SMapCurve : public quil::gui::SWindow {
 public:
  static constexpr int kValues = 128;
  static constexpr int kNone = -1;

  // Colour ids of the look, for the tests that read its pixels.
  static constexpr int kPointColourId = 17;    // (192, 255, 0)
  static constexpr int kStrokeColourId = 14;   // (0, 128, 0)
  static constexpr int kGroundColourId = 25;   // (22, 22, 22): inside the input range
  static constexpr int kOutsideColourId = 20;  // (0, 0, 0)
  static constexpr int kGridColourId = 27;     // (66, 66, 66)
  static constexpr int kFrameColourId = 23;    // (138, 145, 150)

  SMapCurve(SGlobals* globals, quil::gui::SControl* parent, unsigned int id, const char* name, int x, int y, int w,
            int h, Window parentWindow);

  // What each input sends (kNone: nothing) and the input range; repaints.
  void SetCurve(const int (&outputs)[kValues], int inLow, int inHigh);
  // No route: an empty plot.
  void Clear();

  void Draw(const quil::gui::Rect2& r) override;

 private:
  int outputs_[kValues];
  int inLow_ = 0;
  int inHigh_ = kValues - 1;
  bool empty_ = true;
};
