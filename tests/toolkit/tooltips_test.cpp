// Tooltips on Xvfb: the label layout, the window's size and place beside its control for
// each side and the flip at the screen's edges (through the event function and under the
// real pointer), the arrow, the on/off switch with its indicator square, what happens when
// either the tooltip or its control goes first, and a screenshot of an open tooltip.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/PngWriter.h"
#include "toolkit/gui/SDisplay.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SToolTipData.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawFont.h"
#include "toolkit/gui/context/SDrawObject.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/tooltips/SToolTip.h"
#include "toolkit/gui/widgets/SButton.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

constexpr int kControlW = 40;
constexpr int kControlH = 20;

// Gives each test a panel over the whole screen with one tooltip; the tests add controls to it.
// The panel owns both, and globals must outlive them because the windows are created with its
// address. Send hands an event to the toolkit directly, while MovePointer makes the X server
// produce real crossings.
class TooltipTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it must be checked
    // before the connection is used.
    if (HasFatalFailure()) return;
    if (statdata.colours.count == 0) statdata.AddColours();
    screenW = DisplayWidth(X(), DefaultScreen(X()));
    screenH = DisplayHeight(X(), DefaultScreen(X()));
    // Away from every control below, so that no crossing arrives unasked.
    MovePointer(screenW / 2, 1);
    // A panel over the whole screen: its children's positions are root positions.
    panel = new SWindow(&globals, nullptr, 1, "(VGRT2) Panel: Test", kStyleApplication, 0, 0, screenW, screenH, 0,
                        false);
    const int dark = statdata.GetColour(24);
    panel->SetColours(dark, dark, dark, dark, dark, dark, dark);
    // The colour is an int; going through unsigned int first keeps a set top bit from spreading
    // over the upper half of a 64-bit unsigned long.
    XSetWindowBackground(X(), panel->window, static_cast<unsigned long>(static_cast<unsigned int>(dark)));
    panel->Show();
    tip = new SToolTip(panel, false);
    ASSERT_NE(tip->font, nullptr);
    ASSERT_TRUE(tip->font->Loaded()) << "no core font for the tooltip";
    Pump();
  }
  void TearDown() override {
    delete panel;  // and with it the tooltip and the controls
    // Handles the events left by the destroyed windows while the connection is still open.
    if (X() != nullptr) Pump();
    ToolkitTest::TearDown();
  }

  // The panel sits at 0, 0, so x and y are also the root position. SetTooltip gives the control
  // its own tooltip data, but tooltips start switched off: a test has to call EnableTooltips
  // afterwards before entering the control opens anything.
  SControl* AddControl(int x, int y, const char* text, int placement) {
    auto* const c = new SControl(&globals, panel, static_cast<unsigned int>(globals.NextControlId()),
                                 "(VGRT2) Control: Test", 0, x, y, kControlW, kControlH, 0, false);
    panel->Add(c);
    c->Show();
    c->SetTooltip(tip, text, placement);
    Pump();
    return c;
  }
  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, CurrentTime);
    Pump();
  }
  // Asks the server for size, place and map state, so the checks don't rely on the tooltip's own
  // fields.
  XWindowAttributes TipOnServer() {
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), tip->window, &a);
    return a;
  }
  // The window must be viewable, since X answers XGetImage for an unmapped one with an error. A
  // null image gives ~0ul, a value with all bits set.
  unsigned long Pixel(Window w, int x, int y) {
    XSync(X(), False);
    XImage* const image = XGetImage(X(), w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  }
  int LineHeight() const { return tip->font->Ascent() + tip->font->Descent(); }
  int TextWidth(const char* text) const {
    return XTextWidth(tip->font->metrics, text, static_cast<int>(std::string(text).size()));
  }

  SGlobals globals;
  SWindow* panel = nullptr;
  SToolTip* tip = nullptr;
  int screenW = 0;
  int screenH = 0;
};

// The settings the editor's panel gives its tooltip.
void UsePanelLook(SToolTip& t) {
  // Use this look before a label is made, because the line objects carry their own colour and
  // font. The line at index 0 then gets the accent colour and the line at index 1 the bold font.
  t.SetColours(statdata.GetColour(24), statdata.GetColour(24), statdata.GetColour(24), statdata.GetColour(0),
               statdata.GetColour(0), statdata.GetColour(0), statdata.GetColour(0));
  t.textColour = statdata.GetColour(0);
  t.accentFirstLine = true;
  t.accentColour = statdata.GetColour(2);
  t.arrowColour = statdata.GetColour(4);
  t.rounded = true;
  t.boldSecondLine = true;
}

TEST_F(TooltipTest, OneLineLabelLeavesMarginsAndRoomForTheArrow) {
  const int w = TextWidth("Reset");
  const int f = LineHeight();
  struct Case {
    int placement;
    int textLeft;
  };
  // The 48 extra pixels of width are 24 on each side, shifted by 4 away from a side arrow:
  // placement 1 has it on the left and starts the text at 28, placement 3 has it on the right and
  // starts at 20.
  const Case cases[] = {{0, 24}, {1, 28}, {2, 24}, {3, 20}};
  for (const Case& c : cases) {
    SToolTipData data(tip, nullptr, c.placement, "Reset");
    EXPECT_EQ(data.width, w + 48) << c.placement;
    EXPECT_EQ(data.height, f + 20) << c.placement;
    ASSERT_EQ(data.objects.size(), 1u) << c.placement;
    EXPECT_EQ(data.objects[0]->rect, (Rect2{c.textLeft, 6, c.textLeft + w, 6 + f + 4})) << c.placement;
    EXPECT_EQ(data.bounds, data.objects[0]->rect) << c.placement;

    tip->Open(&data, Point2{200, 300});
    const XWindowAttributes a = TipOnServer();
    EXPECT_EQ(a.map_state, IsViewable) << c.placement;
    EXPECT_EQ(a.width, w + 48) << c.placement;
    EXPECT_EQ(a.height, f + 20) << c.placement;
    EXPECT_EQ(a.x, 200);
    EXPECT_EQ(a.y, 300);
    // data lives for one pass, so the tooltip is closed before it goes. Close unmaps the window
    // and keeps it for the next pass.
    tip->Close();
    EXPECT_EQ(TipOnServer().map_state, IsUnmapped);
  }
}

TEST_F(TooltipTest, LabelsCountEveryLineButDrawOnlyTheNonEmptyOnes) {
  UsePanelLook(*tip);
  const int f = LineHeight();
  struct Case {
    const char* text;
    int heights;  // font heights in the size
    std::vector<std::string> drawn;
    int widest;
  };
  // In the size, each "\n" adds a font height, also one at the end, but an empty line between
  // others makes no object. Tabs and carriage returns split the drawn lines without adding height,
  // and the width is still measured over the unsplit text. Empty text has no font height and yet
  // makes one empty object.
  const Case cases[] = {
      {"Action:\nClear Assignments", 2, {"Action:", "Clear Assignments"}, TextWidth("Clear Assignments")},
      {"Two\n\nWords", 3, {"Two", "Words"}, std::max(TextWidth("Two"), TextWidth("Words"))},
      {"Trailing\n", 2, {"Trailing"}, TextWidth("Trailing")},
      {"Tab\tand\rreturn\n", 2, {"Tab", "and", "return"}, TextWidth("Tab\tand\rreturn")},
      {"", 0, {""}, 0},
  };
  for (const Case& c : cases) {
    SToolTipData data(tip, nullptr, 2, c.text);
    EXPECT_EQ(data.height, c.heights * f + 20) << c.text;
    EXPECT_EQ(data.width, c.widest + 48) << c.text;
    ASSERT_EQ(data.objects.size(), c.drawn.size()) << c.text;
    const int n = static_cast<int>(c.drawn.size());
    // For "Two\n\nWords" and a font 13 high, the block is 3 * 13 + 4 = 43 and a share is 43 / 2 =
    // 21: the first line spans 6 to 27 and the last 27 to 49, which takes the odd pixel.
    const int block = c.heights * f + 4;
    for (int i = 0; i < n; ++i) {
      auto* const line = static_cast<STextObjectX*>(data.objects[static_cast<std::size_t>(i)]);
      EXPECT_EQ(std::string(line->text.buffer), c.drawn[static_cast<std::size_t>(i)]) << c.text;
      // Equal shares of the block, the last line taking what the division leaves.
      const int top = 6 + i * (block / n);
      const int bottom = i + 1 == n ? 6 + block : top + block / n;
      EXPECT_EQ(line->rect, (Rect2{24, top, 24 + c.widest, bottom})) << c.text << " line " << i;
      EXPECT_EQ(line->textColour, i == 0 ? tip->accentColour : tip->textColour) << c.text << " line " << i;
      EXPECT_EQ(line->font, i == 1 ? tip->boldFont : tip->font) << c.text << " line " << i;
      EXPECT_EQ(line->alignment, 0);
      EXPECT_EQ(line->backgroundColour, statdata.GetColour(24));
    }
  }
}

TEST_F(TooltipTest, WiderObjectsWidenAllLinesAndNothingIsAddedWithoutATooltip) {
  SToolTipData data(tip, nullptr, 0);
  // AddText and AddObject return the number of objects held afterwards, so the null object leaves
  // it at 2.
  EXPECT_EQ(data.AddText("narrow", Rect2{10, 0, 20, 10}, 0), 1);
  EXPECT_EQ(data.AddText("wide", Rect2{5, 10, 55, 20}, 0), 2);
  EXPECT_EQ(data.AddObject(nullptr, 0), 2);
  // The bounds are the union: left 5 and right 55 come from the second text, top 0 from the first.
  // Both lines then take its width of 50.
  EXPECT_EQ(data.bounds, (Rect2{5, 0, 55, 20}));
  for (const SDrawObject* object : data.objects) EXPECT_EQ(object->rect.Width(), 50);

  SToolTipData orphan(nullptr, nullptr, 0, "Reset");
  EXPECT_EQ(orphan.AddLabel("More", 0), 0);
  EXPECT_TRUE(orphan.objects.empty());
  orphan.ShowAt(Point2{1, 1});  // no tooltip window: nothing to open
  orphan.Close();

  SToolTip empty;  // no window and no fonts: no label, but opening and closing are safe
  SToolTipData unfit(&empty, nullptr, 0, "Reset");
  EXPECT_TRUE(unfit.objects.empty());
  EXPECT_EQ(unfit.AddText("x", Rect2{0, 0, 5, 5}, 0), 1);
  empty.Open(&unfit, Point2{1, 1});
  EXPECT_TRUE(empty.open);
  // The 5 by 5 text grows by 48 across and 16 down, which gives {1, 1, 54, 22}.
  EXPECT_EQ(empty.windowRect, (Rect2{1, 1, 1 + 5 + 48, 1 + 5 + 16}));
  empty.Close();
  EXPECT_FALSE(empty.open);
}

TEST_F(TooltipTest, SetDataResizesOnlyAndLeavingTheTooltipWindowClosesIt) {
  SToolTipData data(tip, nullptr, 0, "Reset");
  const int w = data.bounds.Width() + 48;
  const int h = data.bounds.Height() + 16;
  EXPECT_FALSE(tip->SetData(nullptr));
  // SetData stores the pointer and sizes the window but neither shows nor moves it; Open does
  // both.
  ASSERT_TRUE(tip->SetData(&data));
  EXPECT_EQ(tip->data, &data);
  EXPECT_FALSE(tip->open);
  XWindowAttributes a = TipOnServer();
  EXPECT_EQ(a.map_state, IsUnmapped) << "not shown";
  EXPECT_EQ(a.width, w);
  EXPECT_EQ(a.height, h);
  EXPECT_EQ(a.x, 100) << "not moved";

  // The pointer leaves the tooltip window itself.
  tip->Open(&data, Point2{200, 300});
  ASSERT_TRUE(tip->open);
  Send(PointerEvent(*tip, EnterNotify));
  EXPECT_TRUE(tip->open);
  Send(PointerEvent(*tip, LeaveNotify));
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(TipOnServer().map_state, IsUnmapped);
}

TEST_F(TooltipTest, EnteringPlacesTheTooltipBesideTheControlAndFlipsAtTheScreenEdges) {
  struct Case {
    const char* what;
    int placement;
    int x, y;  // the control's root position
    bool flipped;
  };
  // In the middle of the screen there is room on the chosen side. The last four rows put the
  // control against the edge the tooltip would cross, so it goes to the opposite side.
  const int midX = screenW / 2;
  const int midY = screenH / 2;
  const Case cases[] = {
      {"above", 0, midX, midY, false},
      {"right", 1, midX, midY, false},
      {"below", 2, midX, midY, false},
      {"left", 3, midX, midY, false},
      {"above at the top edge", 0, midX, 0, true},
      {"right at the right edge", 1, screenW - kControlW, midY, true},
      {"below at the bottom edge", 2, midX, screenH - kControlH, true},
      {"left at the left edge", 3, 0, midY, true},
  };
  const Point2 offset{5, 7};
  const Point2 flippedOffset{-4, -6};
  for (const Case& c : cases) {
    SControl* const control = AddControl(c.x, c.y, "Reset", c.placement);
    control->tooltip->offset = offset;
    control->tooltip->flippedOffset = flippedOffset;
    tip->EnableTooltips(true);
    const int tw = control->tooltip->bounds.Width() + 48;
    const int th = control->tooltip->bounds.Height() + 16;

    Send(PointerEvent(*control, EnterNotify));
    Pump();
    EXPECT_TRUE(tip->open) << c.what;
    EXPECT_EQ(tip->data, control->tooltip) << c.what;
    EXPECT_EQ(tip->flipped, c.flipped) << c.what;
    // The side the tooltip ends up on, with the offset of that placement.
    int side = c.flipped ? (c.placement + 2) % 4 : c.placement;
    // Sides run 0 above, 1 right, 2 below, 3 left, so adding 2 modulo 4 gives the opposite one: 3
    // becomes 1.
    const Point2 extra = c.flipped ? flippedOffset : offset;
    Point2 expected{};
    // The gap to the control is 3 pixels, and the other axis is centred. The tooltip is larger
    // than the control there, so the difference is negative and the shift rounds down: (40 - 73)
    // >> 1 is -17, where / 2 would give -16.
    if (side == 0) expected = {c.x + ((kControlW - tw) >> 1), c.y - th - 3};
    if (side == 1) expected = {c.x + kControlW + 3, c.y + ((kControlH - th) >> 1)};
    if (side == 2) expected = {c.x + ((kControlW - tw) >> 1), c.y + kControlH + 3};
    if (side == 3) expected = {c.x - 3 - tw, c.y + ((kControlH - th) >> 1)};
    const XWindowAttributes a = TipOnServer();
    EXPECT_EQ(a.map_state, IsViewable) << c.what;
    EXPECT_EQ(a.x, expected.x + extra.x) << c.what;
    EXPECT_EQ(a.y, expected.y + extra.y) << c.what;
    EXPECT_EQ(a.width, tw) << c.what;
    EXPECT_EQ(a.height, th) << c.what;

    // The arrow sits on the edge that faces the control.
    const int m = tw / 2;
    const int n = th / 2;
    // Indexed by side: a tooltip above its control points down, so entry 0 lies near the bottom
    // edge, at th - 3. The point on the opposite edge must not have the arrow's colour.
    const Point2 arrow[4] = {{m, th - 3}, {3, n}, {m, 3}, {tw - 3, n}};
    const Point2 opposite = arrow[(side + 2) % 4];
    EXPECT_EQ(Pixel(tip->window, arrow[side].x, arrow[side].y), XPixel(tip->arrowColour)) << c.what;
    EXPECT_NE(Pixel(tip->window, opposite.x, opposite.y), XPixel(tip->arrowColour)) << c.what;

    Send(PointerEvent(*control, LeaveNotify));
    EXPECT_FALSE(tip->open) << c.what;
    EXPECT_EQ(TipOnServer().map_state, IsUnmapped) << c.what;
    panel->Remove(control, true);
  }
  EXPECT_TRUE(tip->controls.empty()) << "removed controls leave the tooltip's list";
}

TEST_F(TooltipTest, RealPointerOpensAndClosesTheTooltip) {
  SControl* const control = AddControl(300, 300, "Reset", 2);
  tip->EnableTooltips(true);
  MovePointer(310, 310);
  EXPECT_TRUE(tip->open);
  EXPECT_EQ(TipOnServer().map_state, IsViewable);
  MovePointer(600, 600);
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(TipOnServer().map_state, IsUnmapped);

  // With the control's tooltip bit clear, entering opens nothing.
  control->EnableTooltip(false);
  MovePointer(310, 310);
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(TipOnServer().map_state, IsUnmapped);
  MovePointer(screenW / 2, 1);
}

TEST_F(TooltipTest, EnteringWithTheTooltipBitClearOpensNothing) {
  SControl* const control = AddControl(300, 300, "Reset", 0);
  EXPECT_EQ(control->state & kStateTooltip, 0u) << "tooltips start switched off";
  Send(PointerEvent(*control, EnterNotify));
  Pump();
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(TipOnServer().map_state, IsUnmapped);
}

TEST_F(TooltipTest, TogglingSwitchesEveryControlAndTheIndicatorSquare) {
  SControl* const a = AddControl(300, 300, "A", 0);
  SControl* const b = AddControl(400, 300, "B", 0);
  a->SetTooltip(tip, "A again", 0);  // replaced data: the control stays listed once
  // Setting a tooltip again moves the control to the end of the list: {a, b} becomes {b, a}.
  EXPECT_EQ(tip->controls, (std::vector<SControl*>{b, a}));
  EXPECT_FALSE(tip->enabled);
  // The square has three colours: 10 at the start, 4 while tooltips are on, and blue once a toggle
  // has switched them off.
  EXPECT_EQ(tip->indicatorColour, statdata.GetColour(10));

  tip->ToggleTooltips();
  EXPECT_TRUE(tip->enabled);
  EXPECT_NE(a->state & kStateTooltip, 0u);
  EXPECT_NE(b->state & kStateTooltip, 0u);
  EXPECT_EQ(tip->indicatorColour, statdata.GetColour(4));
  Send(PointerEvent(*a, EnterNotify));
  EXPECT_TRUE(tip->open);

  // Switching off closes the open tooltip: its control would no longer close it.
  tip->ToggleTooltips();
  EXPECT_FALSE(tip->enabled);
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(a->state & kStateTooltip, 0u);
  EXPECT_EQ(b->state & kStateTooltip, 0u);
  EXPECT_EQ(tip->indicatorColour, SCOL(0, 0, 255));

  // Resets the panel to its background, colour 24, so that the pixel at 10, 10, just past the
  // square, has a known value.
  XClearWindow(X(), panel->window);
  tip->DrawTiprect(panel->drawing);
  EXPECT_EQ(Pixel(panel->window, 1, 1), XPixel(SCOL(0, 0, 255)));
  EXPECT_EQ(Pixel(panel->window, 9, 9), XPixel(SCOL(0, 0, 255)));
  EXPECT_EQ(Pixel(panel->window, 10, 10), XPixel(statdata.GetColour(24)));
}

TEST_F(TooltipTest, NeitherTheTooltipNorItsControlsKeepPointersToWhatHasGone) {
  SControl* const kept = AddControl(300, 300, "Kept", 0);
  SControl* const gone = AddControl(400, 300, "Gone", 0);
  tip->EnableTooltips(true);
  Send(PointerEvent(*gone, EnterNotify));
  ASSERT_TRUE(tip->open);

  // The control goes while its tooltip shows: the tooltip closes and forgets it.
  panel->Remove(gone, true);
  EXPECT_FALSE(tip->open);
  EXPECT_EQ(tip->data, nullptr);
  EXPECT_EQ(tip->controls, (std::vector<SControl*>{kept}));
  // Switching off and on again walks the list of controls, which would reach the removed one if it
  // were still listed. The tooltips end switched on, as the next step needs.
  tip->ToggleTooltips();
  tip->ToggleTooltips();

  // New content for an open tooltip: the old content is no longer drawn.
  Send(PointerEvent(*kept, EnterNotify));
  ASSERT_EQ(tip->data, kept->tooltip);
  kept->SetTooltip(tip, "Kept, new text", 0);
  EXPECT_EQ(tip->data, nullptr);
  EXPECT_FALSE(tip->open);

  // The tooltip window goes first, as it does in a panel: the control still works.
  panel->Remove(tip, true);
  EXPECT_EQ(kept->tooltip->tip, nullptr);
  // These calls go through the control's tooltip data, which outlives the window; its null tip
  // means there is nothing to open or close. The fixture's own tip isn't used again in this test.
  Send(PointerEvent(*kept, EnterNotify));
  kept->CloseTip();
  Send(PointerEvent(*kept, LeaveNotify));
  kept->SetTooltip(nullptr, "No window", 0);
  EXPECT_TRUE(kept->tooltip->objects.empty());
}

TEST_F(TooltipTest, ScreenshotOfAnOpenTooltip) {
  UsePanelLook(*tip);
  auto* const button = new SButton<false>(&globals, panel, static_cast<unsigned int>(globals.NextControlId()),
                                          "(VGRT2) Button: Clear", 0x10, 200, 200, 60, 20, 0, false);
  panel->Add(button);
  const int grey = statdata.GetColour(26);
  button->SetColours(grey, grey, statdata.GetColour(24), statdata.GetColour(2), statdata.GetColour(2),
                     statdata.GetColour(0), statdata.GetColour(0));
  context::SDrawFont font(8, false, false, false, nullptr);
  button->SetLabel("Clear", &font, 0);
  button->SetLabelColours(statdata.GetColour(0), statdata.GetColour(19));
  button->Show();
  button->SetTooltip(tip, "Action:\nClear Assignments", 2);
  tip->EnableTooltips(true);
  Send(PointerEvent(*button, EnterNotify));
  Pump();
  ASSERT_TRUE(tip->open);

  const XWindowAttributes a = TipOnServer();
  // The side pixels are read at half height, away from the rounded corners: 0 is the frame and 2
  // already the background.
  const int n = a.height / 2;
  EXPECT_EQ(Pixel(tip->window, a.width / 2, 3), XPixel(statdata.GetColour(4))) << "the arrow points up";
  EXPECT_EQ(Pixel(tip->window, 0, n), XPixel(statdata.GetColour(20))) << "the frame";
  EXPECT_EQ(Pixel(tip->window, 2, n), XPixel(statdata.GetColour(24))) << "the background";

  // The picture covers the button, 200 to 260 across, and the tooltip below it, with 10 pixels to
  // spare on each side.
  const int left = std::min(a.x, 200) - 10;
  const int top = 190;
  const int width = std::max(a.x + a.width, 260) + 10 - left;
  const int height = a.y + a.height + 10 - top;
  XSync(X(), False);
  // Reads from the root because the button and the tooltip are in separate windows; the root's
  // image includes the visible windows on it.
  XImage* const image = XGetImage(X(), DefaultRootWindow(X()), left, top, static_cast<unsigned int>(width),
                                  static_cast<unsigned int>(height), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const std::string path = ArtifactPath(std::string("tooltip_open_") + VELGATE_ARCH + ".png");
  if (!path.empty()) {
    EXPECT_TRUE(WritePng(path, image)) << path;
  }
  XDestroyImage(image);
  Send(PointerEvent(*button, LeaveNotify));
  panel->Remove(button, true);  // before its font goes
}

}  // namespace
}  // namespace velgate::testing
