/*
 * Draws single paint objects through the fixture's drawing and judges them by the pixels read
 * back. An object carries its own rectangle and colours, and Draw applies them to the drawing it
 * is given, so state left behind on that drawing, such as its font and backgrounds, is checked as
 * well. Separate colours for background and ink let the two be counted apart.
 */
#include <memory>

#include "tests/drawing/DrawingFixture.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

using quil::gui::SDrawObject;
using quil::gui::SDrawRect;
using quil::gui::STextObject;
using quil::gui::STextObjectX;
using quil::gui::context::SDrawFont;

class DrawObjectTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // font and colours would be made on a failed setup.
    if (HasFatalFailure()) return;
    font_ = std::make_unique<SDrawFont>(10, false, false, false, nullptr);
    ASSERT_TRUE(font_->Loaded());
    red_ = Rgb(255, 0, 0);
    white_ = Rgb(255, 255, 255);
    blue_ = Rgb(0, 0, 255);
  }
  std::unique_ptr<SDrawFont> font_;
  unsigned long red_ = 0, white_ = 0, blue_ = 0;
};

// The offset moves the background; only textOffset moves the text.
TEST_F(DrawObjectTest, TextObjectOffsets) {
  STextObject object;
  object.rect = Rect{10, 10, 110, 30};
  object.offset = Point{5, 5};
  object.backgroundColour = static_cast<int>(red_);
  object.textColour = static_cast<int>(white_);
  object.text = "H";
  drawing_->SetFont(font_.get());
  object.Draw(drawing_);
  Capture c = Grab();
  // Any pixel that is not 0 counts, the text's too, so the ink must also lie inside the shifted
  // background: 10 + 5 = 15 up to 110 + 5 = 115 across.
  EXPECT_EQ(c.BoundsNot(0), (Rect{15, 15, 115, 35}));

  Clear(0);
  drawing_->DrawLabel("H", Rect{10, 10, 110, 30}, 0, Point{});
  const Rect unmoved = Grab().BoundsOf(white_);
  Clear(0);
  object.Draw(drawing_);
  EXPECT_EQ(Grab().BoundsOf(white_), unmoved);

  Clear(0);
  object.textOffset = Point{3, -2};
  object.Draw(drawing_);
  const Rect moved = Grab().BoundsOf(white_);
  EXPECT_EQ(moved.left, unmoved.left + 3);
  EXPECT_EQ(moved.top, unmoved.top - 2);
}

// Painting leaves the drawing's normal and current background at the colour that was
// current before.
TEST_F(DrawObjectTest, BackgroundIsRestored) {
  drawing_->SetColours(10, 20, 0, 0, 0, 0, 0);
  // Normal is 10 and active 20; true makes 20 current, so after Draw both fields hold 20 and the
  // 10 is gone.
  drawing_->SetBackgroundColour(true);
  SDrawObject object;
  object.rect = Rect{0, 0, 10, 10};
  object.backgroundColour = static_cast<int>(blue_);
  object.Draw(drawing_);
  EXPECT_EQ(drawing_->GetBackgroundColour(), 20);
  EXPECT_EQ(drawing_->backgroundNormal, 20);
  EXPECT_EQ(drawing_->backgroundActive, 20);
  EXPECT_EQ(Grab().Count(blue_), 100);
  object.Draw(nullptr);
}

TEST_F(DrawObjectTest, TextObjectWithItsOwnFont) {
  STextObjectX object;
  object.rect = Rect{0, 0, 100, 20};
  object.backgroundColour = static_cast<int>(red_);
  object.textColour = static_cast<int>(white_);
  object.text = "H";
  object.font = font_.get();
  object.alignment = 1 | 2;
  object.Draw(drawing_);
  EXPECT_EQ(drawing_->font, font_.get()) << "the drawing keeps the object's font";
  const Rect ink = Grab().BoundsOf(white_);
  // Alignment bits 1 and 2 mean left and top. Centred in a width of 100, the H would start well
  // beyond column 5.
  EXPECT_LT(ink.left, 5);
  EXPECT_LT(ink.top, 5);
}

TEST_F(DrawObjectTest, RectangleOutlineAndFill) {
  SDrawRect frame;
  frame.rect = Rect{0, 0, 10, 10};
  frame.offset = Point{20, 20};
  frame.backgroundColour = static_cast<int>(red_);
  frame.foregroundColour = static_cast<int>(white_);
  frame.Draw(drawing_);
  Capture c = Grab();
  // Four sides of 10 share four corners: 4 x 10 - 4 = 36. Filling later adds the inner 8 x 8 = 64
  // and leaves the outline white.
  EXPECT_EQ(c.Count(white_), 36) << "only the one-pixel outline";
  EXPECT_EQ(c.Count(red_), 0);
  EXPECT_EQ(c.BoundsOf(white_), (Rect{20, 20, 30, 30}));
  frame.filled = true;
  frame.Draw(drawing_);
  c = Grab();
  EXPECT_EQ(c.Count(white_), 36);
  EXPECT_EQ(c.Count(red_), 64);
}

}  // namespace
}  // namespace velgate::testing
