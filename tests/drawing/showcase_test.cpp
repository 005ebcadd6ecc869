// Paints every primitive, the fonts, rotated text, draw objects and the logo into one
// window and keeps a screenshot of it as a test artefact for a person to look at.
#include <memory>
#include <string>
#include <vector>

#include "tests/drawing/DrawingFixture.h"
// After the fixture, which brings in gtest before Xlib.
#include <X11/Xutil.h>

#include "tests/support/PngWriter.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawBitmap.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/context/SDrawPen.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/images/BuiltinImages.h"

namespace velgate::testing {
namespace {

using quil::gui::context::SDrawBitmap;
using quil::gui::context::SDrawFont;
using quil::gui::context::SDrawMemoryDevice;
using quil::gui::context::SDrawPen;
using quil::gui::context::SDrawing;

constexpr int kW = 560;
constexpr int kH = 400;

// Sets pen and brush to one colour, so outline and fill calls that follow both take it, whatever
// was selected before.
void Pen(SDrawing& d, int colourId) {
  d.SetPen(statdata.FindPen(statdata.GetColour(colourId)));
  d.SetBrush(statdata.FindBrush(statdata.GetColour(colourId)));
}

// The first row uses cells 50 wide and 40 high at a step of 60, from x 12 to 542. It begins at y
// 52, below the logo, which ends at y 42 and is compared pixel by pixel later.
void Shapes(SDrawing& d) {
  Pen(d, 0);
  d.DrawRect(12, 52, 62, 92);
  Pen(d, 4);
  d.FillRect(72, 52, 122, 92);
  Pen(d, 12);
  d.DrawRoundedRect(132, 52, 182, 92, 12, 12);
  Pen(d, 13);
  d.FillRoundedRect(192, 52, 242, 92, 12, 12);
  Pen(d, 1);
  d.DrawEllipse(252, 52, 302, 92);
  Pen(d, 2);
  d.FillEllipse(312, 52, 362, 92);
  Pen(d, 9);
  d.FillPie(372, 52, 422, 92, 30, 270);
  Pen(d, 11);
  d.FillChord(432, 52, 482, 92, 30, 270);
  Pen(d, 7);
  d.DrawPie(492, 52, 542, 92, 0, 120);
  d.DrawChord(492, 52, 542, 92, 180, 120);

  const Point zigzag[] = {{12, 132}, {32, 102}, {52, 132}, {72, 102}, {92, 132}};
  Pen(d, 17);
  d.DrawPoly(zigzag, 5);
  // The points skip round the star, so its edges cross. An even-odd fill leaves the middle
  // pentagon empty and a winding fill covers it, which makes the fill rule visible.
  const Point star[] = {{132, 102}, {142, 132}, {112, 114}, {152, 114}, {122, 132}};
  Pen(d, 8);
  d.FillPoly(star, 5);
  Pen(d, 18);
  for (int i = 0; i < 6; ++i) d.DrawLine(172 + i * 8, 102, 212 + i * 8, 132);
  // Both local pens are passed by address and end with this function. The later Pen(d, 0) selects
  // a pen from statdata again, so it must stay after their last use.
  SDrawPen dashed(statdata.GetColour(21), 1, true);
  d.SetPen(&dashed);
  d.DrawLine(272, 104, 372, 104);
  SDrawPen wide(statdata.GetColour(22), 4, false);
  d.SetPen(&wide);
  d.DrawLine(272, 118, 372, 118);
  Pen(d, 0);
  for (int x = 272; x < 372; x += 4) d.DrawPoint(x, 130);
  Pen(d, 13);
  for (int digit = 0; digit < 10; ++digit) d.DrawPixelNumber(392 + digit * 8, 108, digit);
}

// Draws one line per sample and leaves the fonts in the caller's vector, because later steps pick
// them by index: 3 is plain size 10 and 4 is bold size 10. The vector must be empty on entry, and
// reordering the samples changes what those indexes mean.
void Fonts(SDrawing& d, std::vector<std::unique_ptr<SDrawFont>>& fonts) {
  struct Sample {
    int size;
    bool bold;
    const char* text;
  };
  const Sample samples[] = {{5, false, "size 5: misc fixed 6"},    {7, false, "size 7: helvetica 8"},
                            {8, false, "size 8: helvetica 10"},    {10, false, "size 10: helvetica 12"},
                            {10, true, "size 10 bold: helvetica 12"}, {24, true, "24 bold"}};
  int y = 144;
  for (const Sample& s : samples) {
    fonts.push_back(std::make_unique<SDrawFont>(s.size, s.bold, false, false, nullptr));
    d.SetFont(fonts.back().get());
    d.SetTextColour(statdata.GetColour(s.bold ? 2 : 0), false);
    d.DrawText(s.text, 12, y);
    // DrawText takes y as the top of the line, so y moves by the height of the font just used plus
    // a gap of 2.
    y += fonts.back()->Ascent() + fonts.back()->Descent() + 2;
  }
  d.SetFont(fonts[3].get());
  Pen(d, 27);
  d.FillRect(250, 144, 400, 164);
  d.SetTextColour(statdata.GetColour(1), false);
  d.DrawLabel("centred label", Rect{250, 144, 400, 164}, 0, Point{});
  Pen(d, 27);
  d.FillRect(250, 170, 400, 190);
  d.SetTextColour(statdata.GetColour(12), false);
  d.DrawLabel("right, bottom", Rect{250, 170, 400, 190}, 4 | 8, Point{});
}

// The panel is cut into two strips 32 wide for the quarter turns and two tiles of 64 by 80 for the
// oblique angles. The vertical label stands outside it, in the 20 pixels to its left.
void Rotated(SDrawing& d, SDrawFont* font) {
  d.SetFont(font);
  Pen(d, 26);
  d.FillRect(420, 140, 548, 300);
  d.SetTextColour(statdata.GetColour(2), false);
  d.DrawRotatedText("270 degrees", Rect{420, 140, 452, 300}, 270, 0, Point{});
  d.SetTextColour(statdata.GetColour(12), false);
  d.DrawRotatedText("90 degrees", Rect{452, 140, 484, 300}, 90, 0, Point{});
  d.SetTextColour(statdata.GetColour(1), false);
  d.DrawRotatedText("30 degrees", Rect{484, 140, 548, 220}, 30, 0, Point{});
  d.SetTextColour(statdata.GetColour(16), false);
  d.DrawRotatedText("-45", Rect{484, 220, 548, 300}, -45, 0, Point{});
  d.SetTextColour(statdata.GetColour(9), false);
  d.DrawVerticalLabel("vertical label", Rect{400, 140, 420, 300}, 0, 0, Point{}, false, false, nullptr);
}

void Objects(SDrawing& d, SDrawFont* font) {
  quil::gui::STextObjectX line;
  line.rect = Rect{250, 200, 400, 220};
  line.backgroundColour = statdata.GetColour(5);
  line.textColour = statdata.GetColour(0);
  line.text = "a text object";
  line.font = font;
  line.Draw(&d);
  quil::gui::SDrawRect frame;
  frame.rect = Rect{250, 226, 400, 246};
  frame.backgroundColour = statdata.GetColour(15);
  frame.foregroundColour = statdata.GetColour(13);
  frame.filled = true;
  frame.Draw(&d);
}

class ShowcaseTest : public DrawingTest {};

TEST_F(ShowcaseTest, EveryPrimitiveFontAndTheLogo) {
  const Window window = MapWindow(kW, kH);
  SDrawing d(nullptr, &globals_);
  // The code relies on SetDevice not freeing the device it replaces: the window device is swapped
  // out further down and then used again. So the first device is deleted by hand here.
  delete d.GetDevice();
  d.SetDevice(new quil::gui::context::SDrawDevice(window));
  d.SetColours(statdata.GetColour(24), statdata.GetColour(24), statdata.GetColour(24), 0, 0, 0, 0);
  d.DrawBackground(Rect{0, 0, kW, kH}, false);

  SDrawBitmap logo(quil::images::text_logo, 378, 30, false);
  SDrawMemoryDevice logoDevice(d.GetDevice(), &logo);
  d.DrawMemory(&logoDevice, 12, 12, 0, 0, logo.Width(), logo.Height());

  std::vector<std::unique_ptr<SDrawFont>> fonts;
  Shapes(d);
  Fonts(d, fonts);
  Rotated(d, fonts[4].get());
  Objects(d, fonts[3].get());

  // Drawn off-screen, then copied: a memory device as the panel uses it.
  SDrawBitmap offscreen(nullptr, 140, 80, false);
  SDrawMemoryDevice memory(d.GetDevice(), &offscreen);
  quil::gui::context::SDrawDevice* const onWindow = d.GetDevice();
  d.SetDevice(&memory);
  Pen(d, 25);
  // A new X pixmap has undefined contents, so the whole 140 by 80 area is filled before anything
  // else is drawn.
  d.FillRect(0, 0, 140, 80);
  Pen(d, 10);
  d.FillRoundedRect(10, 10, 130, 70, 16, 16);
  d.SetFont(fonts[3].get());
  d.SetTextColour(statdata.GetColour(0), false);
  d.DrawLabel("off-screen", Rect{0, 0, 140, 80}, 0, Point{});
  // The window device must be back before the copy, which goes to the window. The drawing also
  // outlives memory, so it must not keep that address.
  d.SetDevice(onWindow);
  d.DrawMemory(&memory, 250, 260, 0, 0, 140, 80);
  XSync(display_, False);

  const Capture c(display_, window, 12, 12, 378, 30);
  const Capture original(display_, logo.pixmap, 0, 0, 378, 30);
  int differing = 0;
  for (int y = 0; y < 30; ++y) {
    // Counting gives one failure message instead of up to 11340, one per pixel. The check on the
    // count is not fatal, so the screenshot is still written when the logo differs.
    for (int x = 0; x < 378; ++x) differing += c.At(x, y) != original.At(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << "the logo is copied unchanged";

  XImage* const shot = XGetImage(display_, window, 0, 0, kW, kH, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  const std::string path = ArtifactPath(std::string("drawing_showcase_") + VELGATE_ARCH + ".png");
  ASSERT_FALSE(path.empty()) << "VELGATE_ARTIFACTS is not set";
  // A failed write is not fatal either, so the image and the window are still released.
  EXPECT_TRUE(WritePng(path, shot));
  XDestroyImage(shot);
  XDestroyWindow(display_, window);
}

}  // namespace
}  // namespace velgate::testing
