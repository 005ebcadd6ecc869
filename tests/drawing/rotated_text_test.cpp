#include <cstring>
#include <memory>

#include "tests/drawing/DrawingFixture.h"
#include "tests/support/PngWriter.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawBitmap;
using quil::gui::context::SDrawFont;
using quil::gui::context::SDrawMemoryDevice;

constexpr int kSide = 200;

// Rotated text drawn in white into a black 200 x 200 pixmap through a memory device.
class RotatedTextTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    white_ = Rgb(255, 255, 255);
    font_ = std::make_unique<SDrawFont>(10, true, false, false, nullptr);
    ASSERT_TRUE(font_->Loaded());
    bitmap_ = std::make_unique<SDrawBitmap>(nullptr, kSide, kSide, false);
    memory_ = std::make_unique<SDrawMemoryDevice>(drawing_->GetDevice(), bitmap_.get());
    windowDevice_ = drawing_->GetDevice();
    drawing_->SetDevice(memory_.get());
    drawing_->SetFont(font_.get());
    Wipe();
  }
  void TearDown() override {
    drawing_->SetDevice(windowDevice_);
    memory_.reset();
    bitmap_.reset();
    DrawingTest::TearDown();
  }

  void Wipe(unsigned long pixel = 0) {
    drawing_->SetPen(statdata.FindPen(static_cast<int>(pixel)));
    drawing_->FillRect(0, 0, kSide, kSide);
    drawing_->SetTextColour(static_cast<int>(white_), false);
  }
  Capture Read() {
    XSync(display_, False);
    return Capture(display_, bitmap_->pixmap, 0, 0, kSide, kSide);
  }
  // The ink of text drawn at angle with align in r, on a wiped bitmap.
  Rect Ink(const char* text, int angle, int align, const Rect& r) {
    Wipe();
    drawing_->DrawRotatedText(text, r, angle, align, Point{});
    return Read().BoundsOf(white_);
  }
  Rect VerticalInk(const char* text, int align, const Rect& r) {
    Wipe();
    drawing_->DrawVerticalLabel(text, r, 0, align, Point{}, false, false, nullptr);
    return Read().BoundsOf(white_);
  }
  int TextWidth(const char* s) const { return XTextWidth(font_->metrics, s, static_cast<int>(std::strlen(s))); }
  int TextHeight() const { return font_->Ascent() + font_->Descent(); }

  // The ink of a capture inside r, as a picture: for comparing shapes wherever they are.
  static std::string Shape(const Capture& c, const Rect& r, unsigned long pixel) {
    std::string out;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) out.push_back(c.At(x, y) == pixel ? '#' : '.');
      out.push_back('\n');
    }
    return out;
  }
  // The same picture turned by half a turn.
  static std::string HalfTurn(const Capture& c, const Rect& r, unsigned long pixel) {
    std::string out;
    for (int y = r.bottom - 1; y >= r.top; --y) {
      for (int x = r.right - 1; x >= r.left; --x) out.push_back(c.At(x, y) == pixel ? '#' : '.');
      out.push_back('\n');
    }
    return out;
  }

  unsigned long white_ = 0;
  std::unique_ptr<SDrawFont> font_;
  std::unique_ptr<SDrawBitmap> bitmap_;
  std::unique_ptr<SDrawMemoryDevice> memory_;
  quil::gui::context::SDrawDevice* windowDevice_ = nullptr;
};

bool IsOdd(int v) { return (v & 1) == 1; }

// The stamp is not visible itself, but the distance the ink moves between left-top and
// right-bottom alignment is the grown rectangle's size less the stamp's.
TEST_F(RotatedTextTest, StampSizeAt270) {
  const char* const text = "Stamp";
  const Rect r{20, 20, 180, 180};
  const Rect topLeft = Ink(text, 270, 1 | 2, r);
  const Rect bottomRight = Ink(text, 270, 4 | 8, r);
  const Rect centred = Ink(text, 270, 0, r);
  ASSERT_GT(topLeft.Width(), 0);
  const int grownW = r.Width() + 2;
  const int grownH = r.Height() + 2;
  const int wd = grownW - (bottomRight.left - topLeft.left);
  const int hd = grownH - (bottomRight.top - topLeft.top);
  const int w = TextWidth(text);
  const int h = TextHeight();
  EXPECT_TRUE(IsOdd(wd) && (wd == h + 5 || wd == h + 6)) << "stamp width " << wd << " for text height " << h;
  EXPECT_TRUE(IsOdd(hd) && (hd == w + 5 || hd == w + 6)) << "stamp height " << hd << " for text width " << w;
  // Left-top places the stamp at the grown rectangle's corner; align 0 centres it.
  EXPECT_GE(topLeft.left, r.left - 1);
  EXPECT_GE(topLeft.top, r.top - 1);
  EXPECT_EQ(centred.left - topLeft.left, (grownW - wd) >> 1);
  EXPECT_EQ(centred.top - topLeft.top, (grownH - hd) >> 1);
}

struct Orientation {
  int angle;
  bool firstAtTop;   // the first character at the top of the stamp
  bool topsRight;    // the glyphs' tops face right
};

class RotatedOrientationTest : public RotatedTextTest, public ::testing::WithParamInterface<Orientation> {};

// "T" and then blanks: the ink is the first character alone, and the T's bar is its top.
TEST_P(RotatedOrientationTest, FirstCharacterAndGlyphTops) {
  const Orientation o = GetParam();
  const Rect r{0, 0, kSide, kSide};
  Wipe();
  if (o.angle == 0) {
    drawing_->DrawVerticalLabel("T      ", r, 0, 0, Point{}, false, false, nullptr);
  } else {
    drawing_->DrawRotatedText("T      ", r, o.angle, 0, Point{});
  }
  const Capture c = Read();
  const Rect ink = c.BoundsOf(white_);
  ASSERT_GT(ink.Height(), 0);
  const int middle = kSide / 2;
  EXPECT_EQ(ink.bottom <= middle, o.firstAtTop) << c.Picture(white_);
  EXPECT_EQ(ink.top >= middle, !o.firstAtTop);
  // The bar is the column with the most ink.
  int barColumn = ink.left;
  int most = 0;
  for (int x = ink.left; x < ink.right; ++x) {
    const int n = c.Count(white_, Rect{x, ink.top, x + 1, ink.bottom});
    if (n > most) most = n, barColumn = x;
  }
  const bool barRight = barColumn - ink.left > (ink.right - 1) - barColumn;
  EXPECT_EQ(barRight, o.topsRight) << c.Picture(white_);
}

// Angle 0 here stands for DrawVerticalLabel, which turns as 90 does.
INSTANTIATE_TEST_SUITE_P(Angles, RotatedOrientationTest,
                         ::testing::Values(Orientation{270, true, true}, Orientation{90, false, false},
                                           Orientation{0, false, false}));

// A quarter turn drawn by either operation shows the same glyphs, and 270 is 90 turned
// by half a turn.
TEST_F(RotatedTextTest, QuarterTurnsAgree) {
  const char* const text = "Quarter 90";
  const Rect r{0, 0, kSide, kSide};
  Wipe();
  drawing_->DrawRotatedText(text, r, 90, 0, Point{});
  const Capture at90 = Read();
  const Rect ink90 = at90.BoundsOf(white_);
  Wipe();
  drawing_->DrawVerticalLabel(text, r, 0, 0, Point{}, false, false, nullptr);
  const Capture vertical = Read();
  Wipe();
  drawing_->DrawRotatedText(text, r, 270, 0, Point{});
  const Capture at270 = Read();
  ASSERT_GT(ink90.Height(), TextWidth(text) - 4);
  EXPECT_EQ(Shape(vertical, vertical.BoundsOf(white_), white_), Shape(at90, ink90, white_));
  EXPECT_EQ(HalfTurn(at270, at270.BoundsOf(white_), white_), Shape(at90, ink90, white_));
}

// Turning keeps every glyph pixel: the ink of any angle is close to the upright text's.
TEST_F(RotatedTextTest, AnyAngleKeepsTheWholeText) {
  const char* const text = "Angles";
  const Rect r{0, 0, kSide, kSide};
  Wipe();
  drawing_->DrawLabel(text, r, 0, Point{});
  const int upright = Read().Count(white_);
  ASSERT_GT(upright, 0);
  for (const int angle : {15, 30, 45, 60, 120, 135, 200, 225, 300, 315, 345, -45, -135, -200, -300}) {
    Wipe();
    drawing_->DrawRotatedText(text, r, angle, 0, Point{});
    const Capture c = Read();
    const int n = c.Count(white_);
    EXPECT_GT(n, upright * 7 / 10) << "angle " << angle << "\n" << c.Picture(white_);
    EXPECT_LT(n, upright * 13 / 10) << "angle " << angle;
    const Rect ink = c.BoundsOf(white_);
    EXPECT_NEAR((ink.left + ink.right) / 2, kSide / 2, 4) << "angle " << angle;
    EXPECT_NEAR((ink.top + ink.bottom) / 2, kSide / 2, 4) << "angle " << angle;
  }
}

TEST_F(RotatedTextTest, AnglesAreNormalised) {
  const char* const text = "Normal";
  const Rect r{10, 10, 190, 190};
  struct Case {
    int angle;
    int same;  // the angle it draws as; 0 means DrawLabel in the ungrown rectangle
  };
  for (const Case c : {Case{720, 0}, Case{-360, 0}, Case{360, 0}, Case{450, 90}, Case{-90, 270}, Case{-630, 90}}) {
    Wipe();
    drawing_->DrawRotatedText(text, r, c.angle, 1 | 2, Point{});
    const std::string got = Read().Picture(white_);
    Wipe();
    if (c.same == 0) {
      drawing_->DrawLabel(text, r, 1 | 2, Point{});
    } else {
      drawing_->DrawRotatedText(text, r, c.same, 1 | 2, Point{});
    }
    EXPECT_EQ(got, Read().Picture(white_)) << "angle " << c.angle;
  }
}

// Only the glyphs' own pixels are painted: the pattern under the stamp stays visible
// between the strokes, unchanged.
TEST_F(RotatedTextTest, OnlySetBitsArePainted) {
  const unsigned long blue = Rgb(0, 0, 255);
  const unsigned long yellow = Rgb(255, 255, 0);
  const unsigned long red = Rgb(255, 0, 0);
  auto stripes = [&] {
    for (int x = 0; x < kSide; ++x) {
      drawing_->SetPen(statdata.FindPen(static_cast<int>((x & 1) != 0 ? yellow : blue)));
      drawing_->FillRect(x, 0, x + 1, kSide);
    }
  };
  for (const int angle : {270, 90, 33, 0}) {
    stripes();
    drawing_->SetTextColour(static_cast<int>(red), false);
    if (angle == 0) {
      drawing_->DrawVerticalLabel("Pattern", Rect{0, 0, kSide, kSide}, 0, 0, Point{}, false, false, nullptr);
    } else {
      drawing_->DrawRotatedText("Pattern", Rect{0, 0, kSide, kSide}, angle, 0, Point{});
    }
    const Capture c = Read();
    const Rect ink = c.BoundsOf(red);
    ASSERT_GT(ink.Width(), 0) << angle;
    int unchanged = 0;
    int wrong = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const unsigned long p = c.At(x, y);
        if (p == red) continue;
        if (p != ((x & 1) != 0 ? yellow : blue)) ++wrong;
        if (ink.Contains(Point{x, y})) ++unchanged;
      }
    }
    EXPECT_EQ(wrong, 0) << angle;
    EXPECT_GT(unchanged, c.Count(red)) << "the pattern shows between the strokes at " << angle;
  }
}

// The stamp keeps the foreground the GC had at the call; the GC then moves on to the
// normal text colour. The vertical label leaves the GC as it was.
TEST_F(RotatedTextTest, ForegroundAfterwards) {
  const unsigned long red = Rgb(255, 0, 0);
  const unsigned long green = Rgb(0, 255, 0);
  drawing_->SetTextColour(static_cast<int>(green), false);
  drawing_->SetTextColour(static_cast<int>(red), true);
  drawing_->DrawRotatedText("Colour", Rect{0, 0, 100, 100}, 90, 0, Point{});
  drawing_->FillRect(150, 150, 160, 160);
  Capture c = Read();
  EXPECT_GT(c.Count(red, Rect{0, 0, 100, 100}), 0);
  EXPECT_EQ(c.Count(green, Rect{0, 0, 100, 100}), 0);
  EXPECT_EQ(c.Count(green, Rect{150, 150, 160, 160}), 100);

  drawing_->SetTextColour(static_cast<int>(red), true);
  drawing_->DrawVerticalLabel("Colour", Rect{100, 0, 200, 100}, 0, 0, Point{}, false, false, nullptr);
  drawing_->FillRect(170, 150, 180, 160);
  c = Read();
  EXPECT_GT(c.Count(red, Rect{100, 0, 200, 100}), 0);
  EXPECT_EQ(c.Count(red, Rect{170, 150, 180, 160}), 100);
}

// The vertical label is stamped odd(H) wide and odd(W) high; it is placed by H
// horizontally (right - H with align 4) and by the odd height vertically.
TEST_F(RotatedTextTest, VerticalLabelPlacement) {
  const char* const text = "Vertical";
  const Rect r{20, 20, 180, 180};
  const int w = TextWidth(text);
  const int h = TextHeight();
  const int wv = IsOdd(w) ? w : w + 1;
  const Rect left = VerticalInk(text, 1 | 2, r);
  const Rect right = VerticalInk(text, 4 | 8, r);
  const Rect centred = VerticalInk(text, 0, r);
  ASSERT_GT(left.Height(), 0);
  EXPECT_EQ(right.left - left.left, r.Width() - h) << "align 4 puts the left edge at right - H";
  EXPECT_EQ(right.top - left.top, r.Height() - wv);
  EXPECT_EQ(centred.left - left.left, (r.Width() - h) >> 1);
  EXPECT_EQ(centred.top - left.top, (r.Height() - wv) >> 1);
  EXPECT_GE(left.left, r.left);
  EXPECT_LE(left.right, r.left + h);
  EXPECT_GE(left.top, r.top);
  EXPECT_LE(left.bottom, r.top + wv);
  const Rect moved = [&] {
    Wipe();
    drawing_->DrawVerticalLabel(text, r, 0, 1 | 2, Point{5, 7}, false, false, nullptr);
    return Read().BoundsOf(white_);
  }();
  EXPECT_EQ(moved.left - left.left, 5);
  EXPECT_EQ(moved.top - left.top, 7);
}

// The resampling gives the same bits on every build (the 32-bit one computes on the x87
// unit, which keeps more precision unless every step is rounded). The stamps of many
// angles, in the server's 4 x 6 fixed font whose glyphs never change, are summed up in
// one checksum; both architectures must agree with it. After a deliberate change to
// the resampling, the new value is printed here.
TEST_F(RotatedTextTest, SameBitsOnEveryBuild) {
  SDrawFont fixed(5, false, false, false, nullptr);
  ASSERT_TRUE(fixed.Loaded());
  drawing_->SetFont(&fixed);
  std::uint32_t sum = 0;
  for (const int angle : {1, 7, 30, 45, 60, 89, 91, 120, 135, 179, 181, 210, 225, 269, 271, 300, 315, 359, -30, -100}) {
    Wipe();
    drawing_->DrawRotatedText("Rotation 0123456789", Rect{0, 0, kSide, kSide}, angle, 0, Point{});
    const std::string picture = Read().Picture(white_);
    sum = Crc32(reinterpret_cast<const unsigned char*>(picture.data()), picture.size(), sum);
  }
  EXPECT_EQ(sum, 0x0fa12a7fu) << "checksum 0x" << std::hex << sum;
}

}  // namespace
}  // namespace velgate::testing
