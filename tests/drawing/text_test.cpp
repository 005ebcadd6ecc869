/*
 * Checks text drawing through the pixels it leaves: a test draws white text on a black window,
 * grabs the window and compares the result with values worked out from the font's own X metrics.
 * Positions are tested with a single "H", whose ink bounds are turned back into an origin and a
 * baseline. SetUp selects the font and the colour that the tests start from, and some tests then
 * swap the font or the device. The remaining cases cover measuring, empty or null text, and fonts
 * that are null or did not load.
 */
#include <cstring>

#include "tests/drawing/DrawingFixture.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawFont.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawFont;

// Text in white on the black window, with the 12-pixel helvetica of size 10.
class TextTest : public DrawingTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it is tested for here
  // before the fixture is used. The Loaded assertion protects the helpers below, which read the
  // metrics without a null check.
  void SetUp() override {
    DrawingTest::SetUp();
    if (HasFatalFailure()) return;
    white_ = Rgb(255, 255, 255);
    font_ = std::make_unique<SDrawFont>(10, false, false, false, nullptr);
    ASSERT_TRUE(font_->Loaded());
    drawing_->SetFont(font_.get());
    drawing_->SetTextColour(static_cast<int>(white_), false);
  }

  // Xlib leaves per_char null when all glyphs share max_bounds. Otherwise the table starts at the
  // font's first character: if that is 32, 'H' (72) is entry 40. The cast keeps codes above 127
  // from becoming negative, but c must lie within the font's range.
  const XCharStruct& Glyph(char c) const {
    const XFontStruct* const m = font_->metrics;
    return m->per_char != nullptr ? m->per_char[static_cast<unsigned char>(c) - m->min_char_or_byte2] : m->max_bounds;
  }
  int Width(const char* s) const { return XTextWidth(font_->metrics, s, static_cast<int>(std::strlen(s))); }

  // Where a one-glyph text was drawn: its origin x and its baseline, from its pixels.
  Point Origin(char c, const Capture& capture) const {
    // Ink starts lbearing to the right of the origin and ascent above the baseline. With ink at
    // left 11 and top 22, a bearing of 1 and an ascent of 9 give the point 10, 31.
    const Rect ink = capture.BoundsOf(white_);
    return Point{ink.left - Glyph(c).lbearing, ink.top + Glyph(c).ascent};
  }

  unsigned long white_ = 0;
  std::unique_ptr<SDrawFont> font_;
};

TEST_F(TextTest, DrawTextTakesYAsTheTopOfTheLine) {
  drawing_->DrawText("H", 10, 20);
  EXPECT_EQ(Origin('H', Grab()), (Point{10, 20 + font_->metrics->ascent}));
}

TEST_F(TextTest, EmptyAndMissingTextDrawNothing) {
  drawing_->DrawText(static_cast<const char*>(nullptr), 10, 20);
  drawing_->DrawText("", 10, 20);
  drawing_->DrawText(quil::data::datastring<32, char>(), Point{10, 20});
  drawing_->DrawLabel(static_cast<const char*>(nullptr), Rect{0, 0, 100, 20}, 0, Point{});
  drawing_->DrawRotatedText("", Rect{0, 0, 100, 100}, 90, 0, Point{});
  drawing_->DrawVerticalLabel(static_cast<const char*>(nullptr), Rect{0, 0, 100, 100}, 0, 0, Point{}, false, false,
                              nullptr);
  // From here the text is valid and the font is missing. One grab at the end covers both groups,
  // so a white pixel from any of the calls fails the test.
  drawing_->SetFont(nullptr);
  drawing_->DrawText("H", 10, 20);
  drawing_->DrawLabel("H", Rect{0, 0, 100, 20}, 0, Point{});
  drawing_->DrawRotatedText("H", Rect{0, 0, 100, 100}, 90, 0, Point{});
  EXPECT_EQ(Grab().Count(white_), 0);
}

struct LabelCase {
  const char* name;
  Rect rect;
  int align;
  Point offset;
};

// Baseline: top + ascent (2), bottom - descent (8), else top + ascent / 2 + height / 2 - 1.
// x: left (1), right - width (4), else left + width / 2 - text width / 2. Halves round down.
TEST_F(TextTest, DrawLabelAlignsTheBaselineAndTheText) {
  const int ascent = font_->metrics->ascent;
  const int descent = font_->metrics->descent;
  const int w = Width("H");
  const LabelCase cases[] = {
      {"centred", Rect{0, 0, 100, 20}, 0, Point{}},
      {"centred in odd sizes", Rect{3, 5, 58, 26}, 0, Point{}},
      {"left top", Rect{10, 10, 100, 60}, 1 | 2, Point{}},
      {"right bottom", Rect{10, 10, 100, 60}, 4 | 8, Point{}},
      {"moved by the offset", Rect{0, 0, 100, 20}, 0, Point{7, 30}},
  };
  // Matched to cases by index, so both lists need the same order and length. In the odd-sized case
  // the width 55 halves to 27 and the height 21 to 10.
  const Point expected[] = {
      {50 - (w >> 1), (ascent >> 1) + 10 - 1},
      {3 + 27 - (w >> 1), 5 + (ascent >> 1) + 10 - 1},
      {10, 10 + ascent},
      {100 - w, 60 - descent},
      {7 + 50 - (w >> 1), 30 + (ascent >> 1) + 10 - 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Origin measures all white pixels, so an "H" left from the previous case would widen the
    // bounds.
    Clear(0);
    drawing_->DrawLabel("H", cases[i].rect, cases[i].align, cases[i].offset);
    EXPECT_EQ(Origin('H', Grab()), expected[i]) << cases[i].name;
  }
}

TEST_F(TextTest, LabelRectFillsAndCentresInTheTextColour) {
  const unsigned long red = Rgb(255, 0, 0);
  drawing_->DrawLabelRect("H", Rect{20, 20, 60, 40}, static_cast<int>(red), Point{});
  const Capture c = Grab();
  EXPECT_EQ(c.BoundsNot(0), (Rect{20, 20, 60, 40}));
  EXPECT_GT(c.Count(white_), 0);
  EXPECT_EQ(Origin('H', c), (Point{40 - (Width("H") >> 1), 20 + (font_->metrics->ascent >> 1) + 10 - 1}));
}

TEST_F(TextTest, TextDimensions) {
  // Starting at -1 shows that a result of 0 was really written; both are reset below for the same
  // reason.
  int w = -1;
  int h = -1;
  drawing_->GetTextDimensions("Hello", &w, &h, font_.get());
  EXPECT_EQ(w, Width("Hello"));
  EXPECT_EQ(h, font_->metrics->ascent + font_->metrics->descent);
  drawing_->GetTextDimensions("Hello", nullptr, &h, font_.get());
  // Empty text has no height either, not the height of a line.
  drawing_->GetTextDimensions("", &w, &h, font_.get());
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  w = h = -1;
  drawing_->GetTextDimensions("Hello", &w, &h, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// A font whose server font did not load is never read through its missing metrics:
// nothing is drawn or measured, and a label rectangle is only filled.
TEST_F(TextTest, FontWithoutMetricsDrawsNoText) {
  SDrawFont missing(10, false, false, false, "nobody-nosuchfamily");
  ASSERT_FALSE(missing.Loaded());
  drawing_->SetFont(&missing);
  drawing_->DrawText("Hello", 10, 10);
  drawing_->DrawLabel("Hello", Rect{0, 0, 100, 20}, 0, Point{});
  drawing_->DrawRotatedText("Hello", Rect{0, 0, 100, 100}, 90, 0, Point{});
  drawing_->DrawRotatedText("Hello", Rect{0, 0, 100, 100}, 0, 0, Point{});
  drawing_->DrawVerticalLabel("Hello", Rect{0, 0, 100, 100}, 0, 0, Point{}, false, false, nullptr);
  EXPECT_EQ(Grab().Count(white_), 0);
  int w = -1;
  int h = -1;
  drawing_->GetTextDimensions("Hello", &w, &h, &missing);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  const unsigned long red = Rgb(255, 0, 0);
  drawing_->DrawLabelRect("Hello", Rect{0, 0, 10, 10}, static_cast<int>(red), Point{});
  // All 100 pixels of the 10 by 10 rectangle must be red, so the right and bottom edges are
  // exclusive and no text covers the fill.
  EXPECT_EQ(Grab().Count(red), 100);
  XSync(display_, False);
}

// The default font is the server's: a fresh GC already has it, so nothing is set.
TEST_F(TextTest, DefaultFontDrawsWithAFreshGcsFont) {
  SDrawFont fallback(true);
  quil::gui::context::SDrawDevice* const used = drawing_->GetDevice();
  // The fixture's device has already been used with helvetica, which a default font that sets
  // nothing would leave in place. A second device on the same window starts with an untouched GC.
  quil::gui::context::SDrawDevice fresh(window_);
  drawing_->SetDevice(&fresh);
  drawing_->SetFont(&fallback);
  drawing_->SetTextColour(static_cast<int>(white_), false);
  drawing_->DrawText("H", 10, 20);
  // Restored before fresh goes out of scope, as drawing_ lives longer.
  drawing_->SetDevice(used);
  const Rect ink = Grab().BoundsOf(white_);
  EXPECT_GT(ink.Height(), 0);
  EXPECT_LE(ink.bottom, 20 + fallback.Ascent() + fallback.Descent());
}

}  // namespace
}  // namespace velgate::testing
