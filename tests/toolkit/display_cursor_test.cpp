// The monitor layout (estimates as a pure function, Xinerama screens and work areas read
// from real servers), centring, and the cursor.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xatom.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "toolkit/gui/SCursor.h"
#include "toolkit/gui/SDisplay.h"
#include "toolkit/gui/context/SDrawBitmap.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;
using Rect = SDisplay::Rect;

TEST(MonitorEstimate, TallWideAndSquareScreens) {
  struct Case {
    int w, h;
    bool estimated;
    std::vector<Rect> monitors;
  };
  const Case cases[] = {
      {960, 540, false, {{0, 0, 960, 540}}},
      {640, 256, true, {{0, 0, 320, 256}, {320, 0, 640, 256}}},
      {320, 512, true, {{0, 0, 320, 256}, {0, 256, 320, 512}}},
      {768, 240, true, {{0, 0, 300, 240}, {300, 0, 600, 240}, {600, 0, 900, 240}}},
      {1280, 1024, false, {{0, 0, 1280, 1024}}},
  };
  for (const Case& tc : cases) {
    std::vector<Rect> monitors;
    Rect bounds{};
    EXPECT_EQ(SDisplay::EstimateMonitors(tc.w, tc.h, monitors, bounds), tc.estimated) << tc.w << "x" << tc.h;
    EXPECT_EQ(monitors, tc.monitors) << tc.w << "x" << tc.h;
    EXPECT_EQ(bounds, (Rect{0, 0, tc.w, tc.h}));
  }
}

TEST(MonitorLayout, CentringArithmetic) {
  const std::vector<Rect> monitors = {{0, 0, 400, 300}, {400, 0, 800, 300}};
  EXPECT_EQ(SDisplay::FirstContaining(monitors, {600, 150}), monitors[1]);
  EXPECT_EQ(SDisplay::FirstContaining(monitors, {400, 10}), monitors[0]) << "a shared edge counts for the first";
  EXPECT_EQ(SDisplay::FirstContaining(monitors, {-50, 900}), monitors[0]) << "no monitor: the first";
  EXPECT_EQ(SDisplay::FirstContaining({}, {1, 1}), Rect{});
  EXPECT_EQ(SDisplay::CenteredPosition(monitors[1], 200, 100), (Point2{500, 100}));
  EXPECT_EQ(SDisplay::CenteredPosition(monitors[0], 501, 100).x, -51) << "101 wider: 51 to the left";
}

TEST(MonitorLayout, XineramaScreensSideBySide) {
  XvfbServer server({"+xinerama", "-screen", "0", "400x300x24", "-screen", "1", "320x200x24"});
  ASSERT_TRUE(server.Running());
  Display* const d = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(d, nullptr);
  SDisplay layout;
  layout.AllMonitorRects(d);
  // Xvfb reports each screen at its own origin; the layout lists them as reported, and its
  // bounds span them.
  EXPECT_EQ(layout.monitors, (std::vector<Rect>{{0, 0, 400, 300}, {0, 0, 320, 200}}));
  EXPECT_EQ(layout.bounds, (Rect{0, 0, 400, 300}));
  EXPECT_EQ(layout.count, 2);
  EXPECT_FALSE(layout.estimated);
  XCloseDisplay(d);
}

void SetWorkArea(Display* d, int screen, long x, long y, long w, long h) {
  const long area[4] = {x, y, w, h};
  XChangeProperty(d, RootWindow(d, screen), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
}

TEST(MonitorLayout, WorkAreasOfEachScreenWithoutXinerama) {
  XvfbServer server({"-extension", "XINERAMA", "-screen", "0", "640x500x24", "-screen", "1", "512x370x24"});
  ASSERT_TRUE(server.Running());
  Display* const d = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(d, nullptr);
  SDisplay unknown;
  unknown.AllMonitorRects(d);  // no work areas yet: the estimate of the default screen
  EXPECT_EQ(unknown.monitors, std::vector<Rect>{(Rect{0, 0, 640, 500})});

  SetWorkArea(d, 0, 0, 0, 640, 500);
  SetWorkArea(d, 1, 0, 0, 512, 370);
  XSync(d, False);
  SDisplay layout;
  layout.AllMonitorRects(d);
  EXPECT_EQ(layout.monitors, (std::vector<Rect>{{0, 0, 640, 500}, {0, 0, 512, 370}}));
  EXPECT_EQ(layout.bounds, (Rect{0, 0, 640, 500}));
  EXPECT_EQ(layout.count, 2);
  EXPECT_FALSE(layout.estimated);

  // A property of the wrong shape skips that screen.
  const long three[3] = {0, 0, 9};
  XChangeProperty(d, RootWindow(d, 1), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(three), 3);
  XSync(d, False);
  SDisplay skipped;
  skipped.AllMonitorRects(d);
  EXPECT_EQ(skipped.monitors, std::vector<Rect>{(Rect{0, 0, 640, 500})});
  XCloseDisplay(d);
}

TEST(MonitorLayout, NoDisplayStillGivesOneMonitor) {
  SDisplay layout;
  layout.AllMonitorRects(nullptr);
  EXPECT_EQ(layout.count, 1);
  EXPECT_EQ(layout.MonitorRect(Point2{5, 5}), Rect{});
}

class CentreAndCursorTest : public ToolkitTest {};

TEST_F(CentreAndCursorTest, CenterPutsATopLevelWindowInTheMiddleOfItsMonitor) {
  SDisplay layout;
  layout.AllMonitorRects(X());
  auto c = std::make_unique<ProbeControl>(nullptr, nullptr, 1, "(VGRT2) Test: Centre", 0, 10, 20, 200, 100);
  layout.CenterOnWindow(c.get());
  EXPECT_EQ(c->windowRect, (Rect2{540, 462, 740, 562}));
  Point2 far{5000, 5000};
  layout.CenterOnWindow(c.get(), far);  // no monitor holds it: the first
  EXPECT_EQ(c->windowRect.left, 540);
  layout.CenterOnWindow(nullptr);
}

// Any X error makes the cursor test fail; the default handler would end the process.
int errors = 0;
int CountError(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

TEST_F(CentreAndCursorTest, CursorsAreSetFreedAndReleased) {
  errors = 0;
  const XErrorHandler previous = XSetErrorHandler(&CountError);
  auto c = std::make_unique<ProbeControl>(nullptr, nullptr, 1, "(VGRT2) Test: Cursor", 0, 0, 0, 50, 50);
  {
    SCursor invisible(kCursorInvisible, c->window);
    EXPECT_TRUE(invisible.hidden);
    EXPECT_NE(invisible.handle, 0u);
    invisible.Free();
    EXPECT_FALSE(invisible.hidden);
  }
  {
    SCursor arrow;
    arrow.Set();  // no window, no handle: nothing
    arrow.CreateDefault();
    ASSERT_NE(arrow.handle, 0u);
    const Cursor made = arrow.handle;
    arrow.CreateDefault();
    EXPECT_EQ(arrow.handle, made) << "a cursor that has one keeps it";
    arrow.window = c->window;
    arrow.Set();
    arrow.Free();
    arrow.Set();
  }
  for (const unsigned int kind : {kCursorArrow, kCursorHand, kCursorWatch, 7u}) {
    SCursor font(kind, c->window);
    EXPECT_NE(font.handle, 0u);
    EXPECT_FALSE(font.hidden);
  }
  // The thick arrow of the second built-in pair, at its full size and cut to smaller ones;
  // a hot spot outside the picture makes no cursor rather than an X error.
  const struct {
    int w, h, hotX, hotY;
    bool made;
  } sizes[] = {
      {24, 24, 0, 0, true}, {16, 16, 2, 3, true}, {9, 5, 8, 4, true}, {0, 0, 23, 23, true},
      {16, 16, 16, 0, false}, {24, 24, -1, 0, false},
  };
  for (const auto& c : sizes) {
    SCursor thick;
    EXPECT_EQ(thick.Create(nullptr, nullptr, c.w, c.h, c.hotX, c.hotY), &thick);
    EXPECT_EQ(thick.handle != 0, c.made) << c.w << "x" << c.h << " hot " << c.hotX << "," << c.hotY;
  }
  {
    SCursor arrow;
    arrow.window = c->window;
    arrow.Create(nullptr, nullptr, 24, 24, 0, 0);
    ASSERT_NE(arrow.handle, 0u);
    arrow.Set();
  }
  {
    SCursorDefault root;
    EXPECT_EQ(root.window, DefaultRootWindow(X()));
    root.Set();
    EXPECT_TRUE(root.active);
    root.Free();
    EXPECT_FALSE(root.active);
  }
  XSync(X(), False);
  XSetErrorHandler(previous);
  EXPECT_EQ(errors, 0);
}

// One-bit bitmaps make a cursor; screen-depth ones (what XPM images give) or a hot spot
// outside make none and raise no X error. Either way the cursor deletes both bitmaps (the
// leak check of the sanitizer build sees any that stay).
TEST_F(CentreAndCursorTest, CursorFromBitmapsTakesThemAndNeedsOneBitPixmaps) {
  using quil::gui::context::SDrawBitmap;
  errors = 0;
  const XErrorHandler previous = XSetErrorHandler(&CountError);
  const Window root = DefaultRootWindow(X());
  const auto oneBit = [&](unsigned int w, unsigned int h) {
    auto* const b = new SDrawBitmap();
    b->pixmap = XCreatePixmap(X(), root, w, h, 1);
    b->width = static_cast<int>(w);
    b->height = static_cast<int>(h);
    return b;
  };
  const auto screenDepth = [&] {
    auto* const b = new SDrawBitmap();
    b->Create(nullptr, 16, 16, false);
    return b;
  };
  const struct {
    const char* what;
    std::function<SDrawBitmap*()> source, mask;
    int hotX, hotY;
    bool made;
  } cases[] = {
      {"one-bit pair", [&] { return oneBit(16, 16); }, [&] { return oneBit(16, 16); }, 4, 4, true},
      {"hot spot outside", [&] { return oneBit(16, 16); }, [&] { return oneBit(16, 16); }, 16, 4, false},
      {"sizes differ", [&] { return oneBit(16, 16); }, [&] { return oneBit(8, 8); }, 0, 0, false},
      {"screen depth", screenDepth, screenDepth, 0, 0, false},
      {"no pixmap", [] { return new SDrawBitmap(); }, [&] { return oneBit(16, 16); }, 0, 0, false},
      {"no mask", [&] { return oneBit(16, 16); }, [] { return static_cast<SDrawBitmap*>(nullptr); }, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCursor cursor;
    EXPECT_EQ(cursor.Create(c.source(), c.mask(), c.hotX, c.hotY), &cursor);
    EXPECT_EQ(cursor.handle != 0, c.made) << c.what;
    EXPECT_FALSE(cursor.hidden);
  }
  {
    SCursor same;  // one bitmap as source and mask is deleted once
    SDrawBitmap* const both = oneBit(8, 8);
    same.Create(both, both, 0, 0);
    EXPECT_NE(same.handle, 0u);
  }
  XSync(X(), False);
  XSetErrorHandler(previous);
  EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace velgate::testing
