/*
 * Draws primitives with a known pen and counts the pixels that come back, which pins down edge
 * rules that differ by a single pixel. Rectangles run from left and top up to, but not including,
 * right and bottom, and thin lines leave out their last point. Output goes from the SDrawing
 * through its current device to a drawable, and a gap anywhere in that chain has to result in
 * nothing drawn. Pen, logic code and device stay set on the drawing until changed, so the tests
 * depend on the order of those calls.
 */
#include "tests/drawing/DrawingFixture.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawPen.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawPen;

class PrimitivesTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    if (HasFatalFailure()) return;
    white_ = Rgb(255, 255, 255);
    black_ = Rgb(0, 0, 0);
    // FillRect takes its colour from the pen, so with this one set the tests can draw straight
    // away and count white.
    drawing_->SetPen(statdata.FindPen(static_cast<int>(white_)));
  }
  unsigned long white_ = 0;
  unsigned long black_ = 0;
};

TEST_F(PrimitivesTest, FillRectCoversExactlyTheRectangle) {
  drawing_->FillRect(0, 0, 10, 10);
  const Capture c = Grab(0, 0, 20, 20);
  EXPECT_EQ(c.BoundsOf(white_), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(c.Count(white_), 100);
}

TEST_F(PrimitivesTest, DrawRectOutlinesTheOutermostCoveredPixels) {
  // A plain X outline covers one column and one row more than the size it is given. Unshrunk, this
  // one would reach column 10 and count 40 pixels instead of 36.
  drawing_->DrawRect(Rect{0, 0, 10, 10});
  const Capture c = Grab(0, 0, 20, 20);
  EXPECT_EQ(c.BoundsOf(white_), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(c.Count(white_), 36) << c.Picture(white_);
  EXPECT_EQ(c.Count(white_, Rect{1, 1, 9, 9}), 0);
}

TEST_F(PrimitivesTest, PointAndRectangleFormsReachTheIntForms) {
  drawing_->FillRect(Point{20, 5}, Point{24, 9});
  drawing_->DrawRect(Point{30, 5}, Point{33, 8});
  drawing_->DrawLine(Point{40, 5}, Point{44, 5});
  drawing_->DrawPoint(Point{50, 5});
  const Capture c = Grab(0, 0, 60, 12);
  EXPECT_EQ(c.Count(white_, Rect{20, 5, 24, 9}), 16);
  EXPECT_EQ(c.Count(white_, Rect{30, 5, 33, 8}), 8);
  EXPECT_EQ(c.Count(white_, Rect{40, 5, 45, 6}), 4);  // CapNotLast leaves the end point
  EXPECT_EQ(c.Count(white_, Rect{50, 5, 51, 6}), 1);
}

TEST_F(PrimitivesTest, ReversedRectanglesDrawNothing) {
  // Equal corners are empty and the other shapes run backwards. X takes widths as unsigned, so a
  // negative one passed on would turn into a huge shape.
  drawing_->DrawRect(10, 10, 10, 10);
  drawing_->DrawRect(20, 20, 5, 5);
  drawing_->FillRect(30, 30, 20, 20);
  drawing_->FillRoundedRect(40, 40, 30, 30, 4, 4);
  drawing_->DrawEllipse(50, 50, 40, 40);
  EXPECT_EQ(Grab().Count(white_), 0);
}

TEST_F(PrimitivesTest, RoundedRectanglesKeepTheirCornersOpen) {
  drawing_->FillRoundedRect(0, 0, 40, 30, 10, 10);
  drawing_->DrawRoundedRect(50, 0, 90, 30, 4, 4);
  const Capture c = Grab(0, 0, 100, 40);
  // The corner sizes are radii. Filled: the same extent as FillRect, corners cut, the
  // middle of every edge covered.
  EXPECT_EQ(c.BoundsOf(white_), (Rect{0, 0, 90, 30}));
  for (const Point corner : {Point{0, 0}, Point{39, 0}, Point{0, 29}, Point{39, 29}}) {
    EXPECT_EQ(c.At(corner.x, corner.y), black_) << corner.x << "," << corner.y;
  }
  for (const Point edge : {Point{20, 0}, Point{0, 15}, Point{39, 15}, Point{20, 29}, Point{20, 15}}) {
    EXPECT_EQ(c.At(edge.x, edge.y), white_) << edge.x << "," << edge.y;
  }
  // Outlined: the outline's extent matches DrawRect's, the inside stays empty.
  EXPECT_EQ(c.At(70, 0), white_);
  EXPECT_EQ(c.At(89, 15), white_);
  EXPECT_EQ(c.At(70, 29), white_);
  EXPECT_EQ(c.At(50, 0), black_);
  // The inset of three clears the rounded corners: an arc of radius 4 cuts in by about 4 - 2.8 =
  // 1.2 pixels.
  EXPECT_EQ(c.Count(white_, Rect{53, 3, 87, 27}), 0);
}

TEST_F(PrimitivesTest, DrawPolyNeedsTwoPoints) {
  const Point one[] = {{5, 5}};
  const Point two[] = {{5, 10}, {15, 10}};
  const Point three[] = {{5, 20}, {15, 20}, {15, 30}};
  // The null case passes a valid count, so checking the count alone would not stop it.
  drawing_->DrawPoly(nullptr, 2);
  drawing_->DrawPoly(one, 1);
  EXPECT_EQ(Grab().Count(white_), 0);
  drawing_->DrawPoly(two, 2);
  EXPECT_EQ(Grab().BoundsOf(white_), (Rect{5, 10, 15, 11}));  // one segment, last point not drawn
  drawing_->DrawPoly(three, 3);
  const Capture c = Grab();
  // Each segment gives 10 pixels: columns 5 to 14 of row 20, then rows 20 to 29 of column 15. The
  // corner belongs to the second segment, the last point to neither.
  EXPECT_EQ(c.Count(white_, Rect{5, 20, 16, 31}), 20) << "an open polyline: no closing segment";
}

TEST_F(PrimitivesTest, FillPolyAndArcs) {
  const Point triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  drawing_->FillPoly(triangle, 3);
  drawing_->FillEllipse(40, 0, 60, 20);
  drawing_->FillPie(80, 0, 100, 20, 0, 90);  // the upper right quarter
  drawing_->FillChord(120, 0, 140, 20, 0, 90);  // the same quarter cut along its chord
  const Capture c = Grab(0, 0, 150, 22);
  EXPECT_EQ(c.At(2, 2), white_);
  EXPECT_EQ(c.At(18, 18), black_);
  EXPECT_EQ(c.At(50, 10), white_);
  EXPECT_EQ(c.At(40, 0), black_);
  EXPECT_EQ(c.At(95, 5), white_);
  EXPECT_EQ(c.At(85, 5), black_);
  EXPECT_EQ(c.At(95, 15), black_);
  EXPECT_EQ(c.At(92, 8), white_) << "the pie reaches the centre";
  // The chord runs from 130, 0 to 140, 10, where x - y = 130. The point 132, 8 gives 124 and lies
  // outside, while 136, 4 gives 132 and lies inside.
  EXPECT_EQ(c.At(132, 8), black_) << "the chord leaves the corner at the centre";
  EXPECT_EQ(c.At(136, 4), white_);
}

TEST_F(PrimitivesTest, PenWidthAndDashes) {
  SDrawPen wide(static_cast<int>(white_), 3, false);
  drawing_->SetPen(&wide);
  drawing_->DrawLine(10, 10, 60, 10);
  SDrawPen dashed(static_cast<int>(white_), 1, true);
  drawing_->SetPen(&dashed);
  drawing_->DrawLine(10, 30, 60, 30);
  const Capture c = Grab(0, 0, 70, 40);
  EXPECT_EQ(c.BoundsOf(white_).top, 9);
  // Three rows, 9 to 11, centred on row 10, times 50 columns, as the end column 60 is not drawn.
  EXPECT_EQ(c.Count(white_, Rect{10, 9, 60, 12}), 150);
  const int dashes = c.Count(white_, Rect{10, 30, 60, 31});
  EXPECT_GT(dashes, 10);
  EXPECT_LT(dashes, 50);
}

// Each digit's lines in the listed order with the current pen, as a 7 x 7 figure from
// row 3. The shared pens draw one-pixel strokes with butt ends (CapNotLast): a line
// covers its pixels from the left or top end up to, not including, the right or bottom
// end, whichever way it runs.
TEST_F(PrimitivesTest, SevenSegmentDigits) {
  // Each entry is seven rows of seven characters joined into one string. Bottom strokes stop at
  // column 4, since neither they nor the right-hand stroke cover their end point; top rows reach
  // column 5 where a right-hand stroke starts there.
  const char* const kDigits[10] = {
      // clang-format off
      ".#####." ".#...#." ".#...#." ".#...#." ".#...#." ".#...#." ".####..",
      "..##..." "...#..." "...#..." "...#..." "...#..." "...#..." ".......",
      ".#####." ".....#." ".....#." ".####.." ".#....." ".#....." ".####..",
      ".#####." ".....#." ".....#." ".#####." ".....#." ".....#." ".####..",
      ".#...#." ".#...#." ".#...#." ".#####." ".....#." ".....#." ".......",
      ".####.." ".#....." ".#....." ".#####." ".....#." ".....#." ".####..",
      ".####.." ".#....." ".#....." ".#####." ".#...#." ".#...#." ".####..",
      ".#####." ".....#." ".....#." ".....#." ".....#." ".....#." ".......",
      ".#####." ".#...#." ".#...#." ".#####." ".#...#." ".#...#." ".####..",
      ".#####." ".#...#." ".#...#." ".#####." ".....#." ".....#." ".####..",
      // clang-format on
  };
  for (int digit = 0; digit < 10; ++digit) {
    drawing_->DrawPixelNumber(Point{digit * 10, 0}, digit);
  }
  drawing_->DrawPixelNumber(0, 20, 10);
  drawing_->DrawPixelNumber(0, 20, -1);
  const Capture c = Grab(0, 0, 100, 40);
  for (int digit = 0; digit < 10; ++digit) {
    std::string seen;
    for (int y = 3; y <= 9; ++y) {
      for (int x = 0; x < 7; ++x) seen.push_back(c.At(digit * 10 + x, y) == white_ ? '#' : '.');
    }
    EXPECT_EQ(seen, kDigits[digit]) << "digit " << digit;
    EXPECT_EQ(c.Count(white_, Rect{digit * 10, 0, digit * 10 + 10, 3}), 0);
  }
  EXPECT_EQ(c.Count(white_, Rect{0, 20, 100, 40}), 0) << "digits outside 0 to 9 draw nothing";
}

TEST_F(PrimitivesTest, LogicCodesSelectTheirFunctions) {
  struct Case {
    int code;
    unsigned long expected;  // drawing white over a pixel of 0x00FF00
  };
  // White over 0x00FF00 gives 0xFF00FF both by xor and by inverting, so codes 1 and 2 cannot be
  // told apart here. Codes -1 and 99 paint plain white, just as 15 does.
  const Case cases[] = {{0, 0x000000}, {1, 0xFF00FF}, {2, 0xFF00FF}, {5, 0x00FF00}, {6, 0xFFFFFF},
                        {8, 0x00FF00}, {14, 0xFFFFFF}, {15, 0xFFFFFF}, {-1, 0xFFFFFF}, {99, 0xFFFFFF}};
  for (const Case& c : cases) {
    Clear(0x00FF00);
    drawing_->SetLogic(c.code);
    drawing_->SetPen(statdata.FindPen(static_cast<int>(white_)));
    drawing_->FillRect(0, 0, 4, 4);
    // The code stays set on the drawing until changed, so it is put back before the next round
    // clears and draws.
    drawing_->SetLogic(15);
    const unsigned long got = Grab(0, 0, 4, 4).At(1, 1) & 0xFFFFFF;
    EXPECT_EQ(got, c.expected) << "code " << c.code;
    EXPECT_EQ(drawing_->logic, 15);
  }
}

TEST_F(PrimitivesTest, DrawBackgroundUsesTheSharedPenAndBrush) {
  const int red = quil::gui::SCOL(255, 0, 0);
  const int green = quil::gui::SCOL(0, 255, 0);
  // The first colour is the drawing's own background, the third its parent's; passing true to
  // DrawBackground picks the parent's.
  drawing_->SetColours(red, 0, green, 0, 0, 0, 0);
  drawing_->DrawBackground(Rect{0, 0, 10, 10}, false);
  drawing_->DrawBackground(Rect{20, 0, 30, 10}, true);
  const Capture c = Grab(0, 0, 40, 10);
  EXPECT_EQ(c.Count(quil::gui::XPixel(red)), 100);
  EXPECT_EQ(c.Count(quil::gui::XPixel(green)), 100);
  EXPECT_EQ(drawing_->brush, statdata.FindBrush(green));

  quil::gui::context::SDrawing loose(nullptr, nullptr);
  // SetDevice swaps the pointer and leaves the old device alive, so that one is deleted first.
  // With a real window behind the new device, it is the missing globals that keep the red away.
  delete loose.GetDevice();
  loose.SetDevice(new quil::gui::context::SDrawDevice(window_));
  loose.SetColours(red, 0, 0, 0, 0, 0, 0);
  loose.DrawBackground(Rect{0, 20, 10, 30}, false);
  EXPECT_EQ(Grab(0, 20, 10, 10).Count(quil::gui::XPixel(red)), 0) << "no globals, no background";
}

// A drawing without a control, after CleanDrawing, or over a memory device without a
// bitmap has nothing to draw into, and says so by drawing nothing.
TEST_F(PrimitivesTest, NothingToDrawIntoDrawsNothing) {
  quil::gui::context::SDrawing orphan(nullptr, &globals_);
  ASSERT_NE(orphan.GetDevice(), nullptr);
  EXPECT_EQ(orphan.GetDevice()->Get(), nullptr);
  orphan.FillRect(0, 0, 10, 10);
  orphan.DrawText("x", 0, 0);
  orphan.SetForegroundColour(true);
  // Before this call the device exists without a drawable; after it there is no device at all. The
  // calls on either side have to cope with both states, setters included.
  orphan.CleanDrawing();
  EXPECT_EQ(orphan.GetDevice(), nullptr);
  orphan.FillRect(0, 0, 10, 10);
  orphan.SetLogic(2);
  orphan.DrawBackground(Rect{0, 0, 10, 10}, false);

  quil::gui::context::SDrawMemoryDevice empty(drawing_->GetDevice(), nullptr);
  EXPECT_EQ(empty.GetDrawable(), 0u);
  quil::gui::context::SDrawDevice* const saved = drawing_->GetDevice();
  drawing_->SetDevice(&empty);
  drawing_->FillRect(0, 0, 10, 10);
  drawing_->SetDevice(saved);
  drawing_->DrawMemory(&empty, 0, 0, 0, 0, 10, 10);
  EXPECT_EQ(Grab().Count(white_), 0);
}

TEST_F(PrimitivesTest, ColourState) {
  quil::gui::context::SDrawing& d = *drawing_;
  EXPECT_EQ(d.GetBackgroundColour(), quil::gui::SCOL(0, 0, 0));
  EXPECT_EQ(d.GetForegroundColour(), quil::gui::SCOL(255, 255, 255));
  EXPECT_EQ(d.frameDisabled, statdata.GetColour(23));
  d.SetColours(1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(d.GetBackgroundColour(), 1);
  EXPECT_EQ(d.GetParentBackgroundColour(), 3);
  // Right after SetColours an enabled frame takes the normal background 1, active or not. Once
  // set, 10, 11 and 12 are normal, active and disabled, and disabled wins over active.
  EXPECT_EQ(d.GetFrameColour(true, false), 1);
  EXPECT_EQ(d.GetFrameColour(true, true), 1);
  d.SetFrameColour(10, 11, 12);
  EXPECT_EQ(d.GetFrameColour(true, false), 10);
  EXPECT_EQ(d.GetFrameColour(true, true), 11);
  EXPECT_EQ(d.GetFrameColour(false, true), 12);
  d.SetBackgroundColour(true);
  EXPECT_EQ(d.GetBackgroundColour(), 2);
  // The new normal colour becomes current at once, although the active one was selected before;
  // the active slot keeps its 2.
  d.SetBackground(20, false);
  EXPECT_EQ(d.GetBackgroundColour(), 20);
  EXPECT_EQ(d.backgroundActive, 2);
  d.SetForegroundColour(true);
  EXPECT_EQ(d.GetForegroundColour(), 5);
  d.SetTextColour(30, true);
  EXPECT_EQ(d.GetTextColour(true), 30);
  EXPECT_EQ(d.GetTextColour(false), 6);
  d.SetFillMode(WindingRule);
  d.SetFillMode(EvenOddRule);
  EXPECT_EQ(d.GetFillMode(), EvenOddRule);
  EXPECT_EQ(d.previousFillMode, WindingRule);
  d.SetFillStyle(FillSolid);
  EXPECT_EQ(d.GetFillStyle(), FillSolid);
}

}  // namespace
}  // namespace velgate::testing
