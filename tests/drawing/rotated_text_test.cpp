#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    if (HasFatalFailure()) return;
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
    if (drawing_ != nullptr) drawing_->SetDevice(windowDevice_);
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

// The stamp the resampling makes, worked out here from its description: the text drawn
// by the server into a 1-bit bitmap, each destination pixel mapped back onto it in single
// precision, halves rounding up. Row spans swap their edges where the sine is negative.
class StampReference {
 public:
  StampReference(Display* display, const SDrawFont& font, const char* text, bool vertical) {
    XCharStruct overall{};
    int direction = 0, ascent = 0, descent = 0;
    XTextExtents(font.metrics, text, static_cast<int>(std::strlen(text)), &direction, &ascent, &descent, &overall);
    w_ = overall.width;
    h_ = ascent + descent;
    const int margin = vertical ? 0 : 2;
    ws_ = w_ + margin;
    hs_ = h_ + margin;
    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned int>(ws_),
                                        static_cast<unsigned int>(hs_), 1);
    GC const gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetFont(display, gc, font.fontId);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned int>(ws_), static_cast<unsigned int>(hs_));
    XSetForeground(display, gc, 1);
    XDrawString(display, pixmap, gc, 0, font.metrics->ascent, text, static_cast<int>(std::strlen(text)));
    const Capture bits(display, pixmap, 0, 0, ws_, hs_);
    for (int y = 0; y < hs_; ++y) {
      for (int x = 0; x < ws_; ++x) source_.push_back(bits.At(x, y) != 0);
    }
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
  }

  // The painted pixels of the stamp for angle (normalised, not 0) and align in r, as a
  // picture of the whole side x side area.
  std::string Rotated(int angle, int align, Rect r, const Point& offset, int side) const {
    const float theta = F(static_cast<float>(angle) * 0.017453292f);
    const float s = F(static_cast<float>(std::sin(static_cast<double>(theta))));
    const float c = F(static_cast<float>(std::cos(static_cast<double>(theta))));
    const float hs = static_cast<float>(hs_);
    const float ws = static_cast<float>(ws_);
    const int wd = Odd(Nearest(F(F(F(std::fabs(F(s * hs)) + std::fabs(F(c * ws))) + 0.99999f) + 2.0f)));
    const int hd = Odd(Nearest(F(F(F(std::fabs(F(c * hs)) + std::fabs(F(s * ws))) + 0.99999f) + 2.0f)));
    std::vector<bool> turned(static_cast<std::size_t>(wd * hd), false);
    float y = F(0.5f - F(static_cast<float>(hd) / 2.0f));
    float xs = 0.0f;
    float xe = static_cast<float>(wd);
    float k = 0.0f;
    const bool square = angle % 90 == 0;
    if (!square) {
      k = F(1.0f / F(static_cast<float>(std::tan(static_cast<double>(theta)))));
      const float reach = F(hs / F(2.0f * c));
      const float before = F(k * F(y - reach));
      const float after = F(k * F(y + reach));
      xs = F(F(static_cast<float>(wd) / 2.0f + (s < 0.0f ? after : before)) - 2.0f);
      xe = F(F(static_cast<float>(wd) / 2.0f + (s < 0.0f ? before : after)) + 2.0f);
    }
    for (int row = hd - 1; row >= 0; --row) {
      float x = F(F(std::max(xs, 0.0f) + 0.5f) - F(static_cast<float>(wd) / 2.0f));
      for (int j = xs < 0.0f ? 0 : Nearest(xs); j < std::min(wd, Nearest(xe)); ++j) {
        const int sx = Nearest(F(F(F(ws / 2.0f) + F(c * x)) + F(s * y)));
        const int sy = Nearest(F(F(F(hs / 2.0f) + F(s * x)) - F(c * y)));
        if (Source(sx, sy)) turned[static_cast<std::size_t>(row * wd + j)] = true;
        x = F(x + 1.0f);
      }
      y = F(y + 1.0f);
      xs = F(xs + k);
      xe = F(xe + k);
    }
    r = Rect{r.left - 1 + offset.x, r.top - 1 + offset.y, r.right + 1 + offset.x, r.bottom + 1 + offset.y};
    return Picture(turned, wd, hd, Place(r.left, r.right, align & 1, align & 4, wd),
                   Place(r.top, r.bottom, align & 2, align & 8, hd), side);
  }

  // The same for the quarter turn of the vertical label.
  std::string Vertical(int align, Rect r, const Point& offset, int side) const {
    const int hv = Odd(h_);
    const int wv = Odd(w_);
    std::vector<bool> turned(static_cast<std::size_t>(hv * wv), false);
    float y = F(0.5f - F(static_cast<float>(wv) / 2.0f));
    for (int row = wv - 1; row >= 0; --row) {
      float x = F(0.5f - F(static_cast<float>(h_) / 2.0f));
      for (int j = 0; j < h_; ++j) {
        const int sx = Nearest(F(F(static_cast<float>(w_) / 2.0f) + y));
        const int sy = Nearest(F(F(static_cast<float>(h_) / 2.0f) + x));
        if (Source(sx, sy)) turned[static_cast<std::size_t>(row * hv + j)] = true;
        x = F(x + 1.0f);
      }
      y = F(y + 1.0f);
    }
    r = Rect{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    return Picture(turned, hv, wv, Place(r.left, r.right, align & 1, align & 4, h_),
                   Place(r.top, r.bottom, align & 2, align & 8, wv), side);
  }

 private:
  // Every step is stored to single precision, as the 32-bit build would otherwise keep more.
  static float F(float v) {
    volatile float stored = v;
    return stored;
  }
  static int Nearest(float v) { return static_cast<int>(std::floor(static_cast<double>(v) + 0.5)); }
  static int Odd(int v) { return v % 2 == 0 ? v + 1 : v; }
  static int Place(int low, int high, int atLow, int atHigh, int size) {
    if (atLow != 0) return low;
    if (atHigh != 0) return high - size;
    return low + ((high - low - size) >> 1);
  }
  bool Source(int x, int y) const {
    return x >= 0 && x < ws_ && y >= 0 && y < hs_ && source_[static_cast<std::size_t>(y * ws_ + x)];
  }
  static std::string Picture(const std::vector<bool>& bits, int w, int h, int left, int top, int side) {
    std::string out(static_cast<std::size_t>(side * (side + 1)), '.');
    for (int y = 0; y < side; ++y) out[static_cast<std::size_t>(y * (side + 1) + side)] = '\n';
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const int x = left + col;
        const int y = top + row;
        if (!bits[static_cast<std::size_t>(row * w + col)] || x < 0 || y < 0 || x >= side || y >= side) continue;
        out[static_cast<std::size_t>(y * (side + 1) + x)] = '#';
      }
    }
    return out;
  }

  int w_ = 0, h_ = 0, ws_ = 0, hs_ = 0;
  std::vector<bool> source_;
};

// The painted pixels are exactly those of the described resampling, for angles in every
// quadrant, both signs, the quarter turns and the vertical label, and every alignment.
TEST_F(RotatedTextTest, PaintsExactlyTheDescribedStamp) {
  struct Case {
    int angle;  // 0 for the vertical label
    int align;
    Point offset;
  };
  const Case cases[] = {{90, 0, {}},      {270, 0, {}},     {180, 1 | 2, {}}, {1, 0, {}},       {30, 4 | 8, {3, -2}},
                        {45, 1 | 8, {}},  {89, 0, {}},      {91, 2 | 4, {}},  {135, 0, {-4, 5}}, {179, 0, {}},
                        {181, 0, {}},     {225, 1, {}},     {300, 8, {}},     {359, 0, {}},     {-30, 0, {}},
                        {-100, 0, {}},    {-200, 0, {}},    {0, 0, {}},       {0, 4 | 8, {2, 3}}, {0, 1 | 2, {}}};
  const char* const text = "Wg 0123";
  const Rect r{30, 40, 170, 160};
  SDrawFont fixed(5, false, false, false, nullptr);
  ASSERT_TRUE(fixed.Loaded());
  for (SDrawFont* const f : {font_.get(), &fixed}) {
    drawing_->SetFont(f);
    const StampReference rotated(display_, *f, text, false);
    const StampReference vertical(display_, *f, text, true);
    for (const Case& c : cases) {
      Wipe();
      if (c.angle == 0) {
        drawing_->DrawVerticalLabel(text, r, 0, c.align, c.offset, false, false, nullptr);
      } else {
        drawing_->DrawRotatedText(text, r, c.angle, c.align, c.offset);
      }
      const std::string expected = c.angle == 0 ? vertical.Vertical(c.align, r, c.offset, kSide)
                                                : rotated.Rotated(c.angle, c.align, r, c.offset, kSide);
      EXPECT_EQ(Read().Picture(white_), expected) << "angle " << c.angle << " align " << c.align;
    }
  }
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
