// Controls as X windows, read back from the server: creation, properties and hints,
// show and hide, geometry, reparenting, shapes, children and destruction.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>
#include <set>

#include "toolkit/gui/SControlRegistry.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

class ControlWindowTest : public ToolkitTest {
 protected:
  std::unique_ptr<ProbeControl> Make(int style, int x, int y, int w, int h, SControl* parent = nullptr,
                                     unsigned int id = 1, const char* name = "(VGRT2) Test: Window") {
    return std::make_unique<ProbeControl>(nullptr, parent, id, name, style, x, y, w, h);
  }
  XWindowAttributes Attributes(Window w) {
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), w, &a);
    return a;
  }
  std::vector<long> Longs(Window w, const char* property) {
    const Atom atom = XInternAtom(X(), property, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(X(), w, atom, 0, 16, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      const long* const v = reinterpret_cast<const long*>(data);
      out.assign(v, v + items);
      XFree(data);
    }
    return out;
  }
};

// Whether the server knows the window (any X error while asking means it does not).
bool WindowExists(Display* d, Window w) {
  XSync(d, False);
  static bool failed;
  failed = false;
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    failed = true;
    return 0;
  });
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  XSync(d, False);
  XSetErrorHandler(previous);
  return !failed;
}

TEST_F(ControlWindowTest, NewControlIsUnmappedAndShowMapsItWithOneRepaint) {
  auto c = Make(0, 10, 10, 20, 10);
  ASSERT_NE(c->window, 0u);
  EXPECT_EQ(c->state & kStateMapped, 0u);
  EXPECT_EQ(Attributes(c->window).map_state, IsUnmapped);
  EXPECT_TRUE(Attributes(c->window).override_redirect);
  EXPECT_EQ(Attributes(c->window).all_event_masks & 0x163a07f, 0x163a07f);

  c->Show();
  EXPECT_NE(c->state & kStateMapped, 0u);
  Pump();
  EXPECT_EQ(Attributes(c->window).map_state, IsViewable);
  EXPECT_EQ(c->draws.size(), 1u);
}

TEST_F(ControlWindowTest, ShowWhenShownAndHideWhenHiddenSendNothing) {
  auto c = Make(0, 0, 0, 20, 10);
  const unsigned long beforeHide = NextRequest(X());
  c->Hide();
  EXPECT_EQ(NextRequest(X()), beforeHide);
  c->Show();
  const unsigned long beforeShow = NextRequest(X());
  c->Show();
  EXPECT_EQ(NextRequest(X()), beforeShow);
  c->Hide();
  EXPECT_GT(NextRequest(X()), beforeShow);
  EXPECT_EQ(Attributes(c->window).map_state, IsUnmapped);
}

TEST_F(ControlWindowTest, MoveSetPositionAndSetSizeArithmetic) {
  auto c = Make(0, 10, 10, 20, 10);
  c->Move(5, -3);
  EXPECT_EQ(c->windowRect, (Rect2{15, 7, 35, 17}));
  XWindowAttributes a = Attributes(c->window);
  EXPECT_EQ(a.x, 15);
  EXPECT_EQ(a.y, 7);
  c->SetPosition(0, 0);
  EXPECT_EQ(c->windowRect, (Rect2{0, 0, 20, 10}));
  c->Move(Point2{1, 2});
  EXPECT_EQ(c->windowRect, (Rect2{1, 2, 21, 12}));
  c->SetSize(40, 20);
  EXPECT_EQ(c->windowRect, (Rect2{1, 2, 41, 22}));
  EXPECT_EQ(c->clientRect, (Rect2{0, 0, 40, 20}));
  a = Attributes(c->window);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.height, 20);
}

TEST_F(ControlWindowTest, ReparentToZeroGoesUnderTheRootKeepingPositionAndMapping) {
  auto parent = Make(0, 100, 100, 200, 200);
  auto child = Make(0, 30, 40, 20, 10, parent.get(), 2);
  parent->Show();
  child->Show();
  Pump();
  child->Reparent(0);
  XSync(X(), False);
  Window root = 0, up = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(X(), child->window, &root, &up, &kids, &count));
  if (kids != nullptr) XFree(kids);
  EXPECT_EQ(up, DefaultRootWindow(X()));
  EXPECT_EQ(child->parentWindow, DefaultRootWindow(X()));
  const XWindowAttributes a = Attributes(child->window);
  EXPECT_EQ(a.x, 30);
  EXPECT_EQ(a.y, 40);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_NE(child->state & kStateMapped, 0u);
}

TEST_F(ControlWindowTest, EventProcAndQuilPropertiesAndTopLevelHints) {
  // Only-if-exists hints need their atoms on the server.
  XInternAtom(X(), "_MOTIF_WM_HINTS", False);
  XInternAtom(X(), "_NET_WM_WINDOW_TYPE", False);
  auto dialog = Make(static_cast<int>(kStylePopup), 0, 0, 50, 40, nullptr, 1, "(VGRT2) Dialog: Message");

  const std::vector<long> proc = Longs(dialog->window, "_XEventProc");
  ASSERT_EQ(proc.size(), sizeof(void*) / 4);
  unsigned long long address = static_cast<unsigned long>(proc[0]) & 0xffffffffUL;
  if (proc.size() == 2) address |= static_cast<unsigned long long>(proc[1] & 0xffffffffL) << 32;
  EXPECT_EQ(address, reinterpret_cast<unsigned long long>(&SControl::eventProc));
  EXPECT_EQ(Longs(dialog->window, "_QUILWND"), std::vector<long>{static_cast<long>(ControlToken(dialog->window))});
  EXPECT_EQ(Longs(dialog->window, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0}));
  EXPECT_EQ(Longs(dialog->window, "_NET_WM_WINDOW_TYPE").size(), 2u);

  char* title = nullptr;
  ASSERT_TRUE(XFetchName(X(), dialog->window, &title));
  EXPECT_STREQ(title, "(VGRT2) Dialog: Message");
  XFree(title);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(X(), dialog->window, &hints, &supplied));
  EXPECT_EQ(hints.flags & 0x78, 0x78);
  EXPECT_EQ(hints.min_width, 50);
  EXPECT_EQ(hints.max_height, 40);

  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(X(), dialog->window, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(X(), "WM_DELETE_WINDOW", True));
  XFree(protocols);

  // Popups select only exposure, structure and focus; decorated ones keep a border.
  EXPECT_EQ(Attributes(dialog->window).your_event_mask, 0x228000);
  auto decorated = Make(static_cast<int>(kStylePopup | kStyleDecorated), 0, 0, 50, 40);
  EXPECT_EQ(Attributes(decorated->window).border_width, 3);
  EXPECT_FALSE(Attributes(decorated->window).override_redirect);
  EXPECT_TRUE(Longs(decorated->window, "_MOTIF_WM_HINTS").empty());
}

// The pixels of the window's bounding shape.
std::set<std::pair<int, int>> ShapePixels(Display* d, Window w) {
  int count = 0, ordering = 0;
  XRectangle* const rects = XShapeGetRectangles(d, w, ShapeBounding, &count, &ordering);
  std::set<std::pair<int, int>> pixels;
  for (int i = 0; i < count; ++i) {
    for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y) {
      for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x) pixels.insert({x, y});
    }
  }
  if (rects != nullptr) XFree(rects);
  return pixels;
}

TEST_F(ControlWindowTest, RoundShapeCutsExactlyTheSixteenCornerRectangles) {
  const int w = 20, h = 10;
  auto c = Make(0, 0, 0, w, h);
  c->SetRoundShape(true);
  XSync(X(), False);
  const int corners[16][4] = {
      {0, 0, 5, 1},         {0, 1, 3, 1},         {0, 2, 2, 1},         {0, 3, 1, 2},
      {w - 5, 0, 5, 1},     {w - 3, 1, 3, 1},     {w - 2, 2, 2, 1},     {w - 1, 3, 1, 2},
      {0, h - 1, 5, 1},     {0, h - 2, 3, 1},     {0, h - 3, 2, 1},     {0, h - 5, 1, 2},
      {w - 5, h - 1, 5, 1}, {w - 3, h - 2, 3, 1}, {w - 2, h - 3, 2, 1}, {w - 1, h - 5, 1, 2},
  };
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) expected.insert({x, y});
  }
  for (const auto& r : corners) {
    for (int y = r[1]; y < r[1] + r[3]; ++y) {
      for (int x = r[0]; x < r[0] + r[2]; ++x) expected.erase({x, y});
    }
  }
  EXPECT_EQ(ShapePixels(X(), c->window), expected);

  c->SetRoundShape(false);
  XSync(X(), False);
  Bool bounding = True, clip = False;
  int bx, by, cx, cy;
  unsigned int bw, bh, cw, ch;
  XShapeQueryExtents(X(), c->window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
  EXPECT_FALSE(bounding);
}

TEST_F(ControlWindowTest, AddAndRemoveKeepOrderIdBoundsAndTheChildrenBit) {
  auto window = Make(0, 0, 0, 100, 100);
  ProbeControl* kids[3];
  const unsigned int ids[3] = {12, 7, 30};
  int highest = 0;
  for (int i = 0; i < 3; ++i) {
    kids[i] = Make(0, 0, 0, 5, 5, window.get(), ids[i]).release();
    highest = window->Add(kids[i]);
  }
  EXPECT_EQ(highest, 30);
  EXPECT_EQ(window->lowestChildId, 7);
  EXPECT_EQ(window->highestChildId, 30);
  EXPECT_NE(window->style & kStyleHasChildren, 0u);
  EXPECT_EQ(window->Add(nullptr), 0);
  EXPECT_TRUE(window->IsSubcontrol(7u));
  EXPECT_TRUE(window->IsSubcontrol(static_cast<int>(window->window)));
  EXPECT_FALSE(window->IsSubcontrol(8u));

  auto stranger = Make(0, 0, 0, 5, 5, nullptr, 99);
  EXPECT_EQ(window->Remove(stranger.get(), true), 3);
  EXPECT_EQ(window->Remove(kids[1], true), 2);
  ASSERT_EQ(window->children.size(), 2u);
  EXPECT_EQ(window->children[0].id, 12u);
  EXPECT_EQ(window->children[1].id, 30u);
  EXPECT_EQ(window->Remove(kids[0], true), 1);
  EXPECT_EQ(window->Remove(kids[2], true), 0);
  EXPECT_EQ(window->style & kStyleHasChildren, 0u);
  EXPECT_EQ(window->lowestChildId, 7) << "the bounds remember every id ever added";
}

TEST_F(ControlWindowTest, DestroyingAWindowDestroysItsChildrenLastFirstWithTheirWindows) {
  const int registered = RegisteredControlCount();
  std::vector<std::string> log;
  auto* const window = Make(0, 0, 0, 100, 100, nullptr, 1, "window").release();
  std::vector<Window> xWindows;
  for (const char* name : {"first", "second", "third"}) {
    auto* const child = Make(0, 0, 0, 5, 5, window, 2, name).release();
    child->destroyed = &log;
    xWindows.push_back(child->window);
    window->Add(child);
  }
  window->destroyed = &log;
  const Window top = window->window;
  delete window;
  EXPECT_EQ(log, (std::vector<std::string>{"window", "third", "second", "first"}));
  for (const Window w : xWindows) EXPECT_FALSE(WindowExists(X(), w));
  EXPECT_FALSE(WindowExists(X(), top));
  EXPECT_EQ(RegisteredControlCount(), registered);
}

TEST_F(ControlWindowTest, CleanRessourcesDestroysOnlyTopLevelWindows) {
  auto plain = Make(0, 0, 0, 10, 10);
  plain->CleanRessources();
  EXPECT_TRUE(plain->cleaning.load());
  EXPECT_NE(plain->window, 0u);

  auto dialog = Make(static_cast<int>(kStylePopup), 0, 0, 10, 10);
  const Window w = dialog->window;
  dialog->CleanRessources();
  EXPECT_EQ(dialog->window, 0u);
  EXPECT_TRUE(dialog->cleanedUp);
  EXPECT_FALSE(WindowExists(X(), w));
}

TEST_F(ControlWindowTest, FocusIsTakenAndGivenBack) {
  auto c = Make(0, 0, 0, 20, 20);
  c->Focus(true);  // hidden: nothing
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(X(), &focus, &revert);
  EXPECT_NE(focus, c->window);

  c->Show();
  Pump();
  const Window before = focus;
  c->Focus(true);
  XSync(X(), False);
  XGetInputFocus(X(), &focus, &revert);
  EXPECT_EQ(focus, c->window);
  EXPECT_EQ(c->previousFocus, before);
  c->Focus(false);
  XSync(X(), False);
  XGetInputFocus(X(), &focus, &revert);
  EXPECT_EQ(focus, before);
}

TEST_F(ControlWindowTest, WindowMinimizeAsksTheRootForIconicOrNormalState) {
  XInternAtom(X(), "WM_CHANGE_STATE", False);
  Display* const watcher = XOpenDisplay(DisplayString(X()));
  ASSERT_NE(watcher, nullptr);
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureRedirectMask);
  XSync(watcher, False);
  auto c = Make(0, 0, 0, 10, 10);
  for (const bool normal : {false, true}) {
    c->WindowMinimize(normal);
    XSync(X(), False);
    XEvent e{};
    bool seen = false;
    for (int tries = 0; tries < 100 && !seen; ++tries) {
      XSync(watcher, False);
      while (XPending(watcher) > 0) {
        XNextEvent(watcher, &e);
        if (e.type == ClientMessage && e.xclient.window == c->window) seen = true;
        if (seen) break;
      }
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(e.xclient.data.l[0], normal ? NormalState : IconicState);
  }
  XCloseDisplay(watcher);
}

}  // namespace
}  // namespace velgate::testing
