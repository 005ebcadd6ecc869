// Controls as X windows, read back from the server: creation, properties and hints,
// show and hide, geometry, reparenting, shapes, children and destruction.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>

#include "toolkit/gui/SControlRegistry.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

// The helpers ask the X server about a window, so a test can set the fields a control keeps about
// itself against what the server really holds. The two can drift apart, and most tests here check
// both sides.
class ControlWindowTest : public ToolkitTest {
 protected:
  // The control gets null globals, so a test that needs SGlobals builds its control directly. The
  // caller owns the result. A child that is handed to a parent with Add must be released from the
  // unique_ptr first, because the parent deletes its children.
  std::unique_ptr<ProbeControl> Make(int style, int x, int y, int w, int h, SControl* parent = nullptr,
                                     unsigned int id = 1, const char* name = "(VGRT2) Test: Window") {
    return std::make_unique<ProbeControl>(nullptr, parent, id, name, style, x, y, w, h);
  }
  XWindowAttributes Attributes(Window w) {
    // XSync with False waits until the server has handled the queued requests but keeps the events
    // that arrived, so a later Pump can still deliver them.
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), w, &a);
    return a;
  }
  // Returns the property's items, or an empty vector when the window does not have the property,
  // which tests use as the sign of a missing hint. At most 16 items of 32 bits are read.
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
      // For 32-bit properties Xlib hands back an array of C longs, which are 8 bytes each on a
      // 64-bit build. The cast therefore holds only for format 32, the format of the properties
      // read here.
      const long* const v = reinterpret_cast<const long*>(data);
      out.assign(v, v + items);
      XFree(data);
    }
    return out;
  }
};

// Whether the server knows the window (any X error while asking means it does not).
bool WindowExists(Display* d, Window w) {
  // Errors from earlier requests are delivered to the previous handler first, so they cannot be
  // mistaken for an answer about this window.
  XSync(d, False);
  // The handler must be a plain C function pointer, so the lambda cannot capture and reaches the
  // flag only because it is static. It keeps its value between calls and has to be cleared each
  // time.
  static bool failed;
  failed = false;
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    failed = true;
    return 0;
  });
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  // Any error of the query has to arrive before the previous handler is put back.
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
  // all_event_masks joins the selections of all clients, so the test demands that these bits are
  // present and tolerates others.
  EXPECT_EQ(Attributes(c->window).all_event_masks & 0x163a07f, 0x163a07f);

  c->Show();
  EXPECT_NE(c->state & kStateMapped, 0u);
  Pump();
  EXPECT_EQ(Attributes(c->window).map_state, IsViewable);
  // The Expose that follows mapping is delivered by Pump. Exactly one draw means that Show does
  // not paint a second time on its own account.
  EXPECT_EQ(c->draws.size(), 1u);
}

// NextRequest gives the serial number of the next request on this connection. If it is the same
// before and after a call, the call sent nothing, and the comparison itself needs no round trip.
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
  // beforeShow still serves as the baseline, because the repeated Show left the serial number
  // unchanged.
  EXPECT_GT(NextRequest(X()), beforeShow);
  EXPECT_EQ(Attributes(c->window).map_state, IsUnmapped);
}

TEST_F(ControlWindowTest, MoveSetPositionAndSetSizeArithmetic) {
  auto c = Make(0, 10, 10, 20, 10);
  c->Move(5, -3);
  // Rect2 holds left, top, right and bottom, with right and bottom one past the last pixel. From
  // {10, 10, 30, 20}, moving by (5, -3) gives {15, 7, 35, 17}, and the size stays 20 by 10.
  EXPECT_EQ(c->windowRect, (Rect2{15, 7, 35, 17}));
  XWindowAttributes a = Attributes(c->window);
  EXPECT_EQ(a.x, 15);
  EXPECT_EQ(a.y, 7);
  // SetPosition takes an absolute position while Move takes an offset, so the next Move by (1, 2)
  // starts from zero.
  c->SetPosition(0, 0);
  EXPECT_EQ(c->windowRect, (Rect2{0, 0, 20, 10}));
  c->Move(Point2{1, 2});
  EXPECT_EQ(c->windowRect, (Rect2{1, 2, 21, 12}));
  c->SetSize(40, 20);
  // Resizing keeps the top left corner: 1 + 40 = 41 and 2 + 20 = 22. The client rectangle has the
  // same size but starts at zero.
  EXPECT_EQ(c->windowRect, (Rect2{1, 2, 41, 22}));
  EXPECT_EQ(c->clientRect, (Rect2{0, 0, 40, 20}));
  a = Attributes(c->window);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.height, 20);
}

// The child keeps the numbers 30 and 40 as its position. They are not converted to the place it
// had on screen, which was (130, 140) inside the parent at (100, 100).
TEST_F(ControlWindowTest, ReparentToZeroGoesUnderTheRootKeepingPositionAndMapping) {
  auto parent = Make(0, 100, 100, 200, 200);
  auto child = Make(0, 30, 40, 20, 10, parent.get(), 2);
  // Both windows must be mapped before the move, or the check for IsViewable afterwards would say
  // nothing about keeping the mapping. The X server unmaps a mapped window while reparenting it
  // and then maps it again.
  parent->Show();
  child->Show();
  Pump();
  child->Reparent(0);
  XSync(X(), False);
  Window root = 0, up = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(X(), child->window, &root, &up, &kids, &count));
  // XQueryTree allocates the list of children and leaves it null for a window that has none.
  if (kids != nullptr) XFree(kids);
  EXPECT_EQ(up, DefaultRootWindow(X()));
  EXPECT_EQ(child->parentWindow, DefaultRootWindow(X()));
  const XWindowAttributes a = Attributes(child->window);
  EXPECT_EQ(a.x, 30);
  EXPECT_EQ(a.y, 40);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_NE(child->state & kStateMapped, 0u);
}

// Only-if-exists hints need their atoms on the server.
void InternHintAtoms(Display* d) {
  for (const char* name : {"_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_NET_WM_WINDOW_TYPE",
                           "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL", "WM_DELETE_WINDOW"}) {
    // False creates a missing atom. Lookups with True, as in the tests below, return None for a
    // name that nobody has interned.
    XInternAtom(d, name, False);
  }
}

TEST_F(ControlWindowTest, EventProcAndQuilPropertiesAndTopLevelHints) {
  InternHintAtoms(X());
  auto dialog = Make(static_cast<int>(kStylePopup), 0, 0, 50, 40, nullptr, 1, "(VGRT2) Dialog: Message");

  const std::vector<long> proc = Longs(dialog->window, "_XEventProc");
  // The address is stored as 32-bit items: one for a 4-byte pointer, two for an 8-byte pointer
  // with the low half first. For example, 0x7f1234567890 becomes 0x34567890 and then 0x7f12.
  ASSERT_EQ(proc.size(), sizeof(void*) / 4);
  // The mask drops the upper half of the long, which may be filled with copies of the sign bit
  // when the item has its top bit set.
  unsigned long long address = static_cast<unsigned long>(proc[0]) & 0xffffffffUL;
  if (proc.size() == 2) address |= static_cast<unsigned long long>(proc[1] & 0xffffffffL) << 32;
  EXPECT_EQ(address, reinterpret_cast<unsigned long long>(&SControl::eventProc));
  EXPECT_EQ(Longs(dialog->window, "_QUILWND"), std::vector<long>{static_cast<long>(ControlToken(dialog->window))});
  EXPECT_EQ(Longs(dialog->window, "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0}));
  EXPECT_EQ(Longs(dialog->window, "_WIN_HINTS"), std::vector<long>{0});
  EXPECT_EQ(Longs(dialog->window, "KWM_WIN_DECORATION"), std::vector<long>{2});
  // The order matters: the property lists window types by preference, so a window manager that
  // does not know the override type falls back to the normal one.
  EXPECT_EQ(Longs(dialog->window, "_NET_WM_WINDOW_TYPE"),
            (std::vector<long>{static_cast<long>(XInternAtom(X(), "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", True)),
                               static_cast<long>(XInternAtom(X(), "_NET_WM_WINDOW_TYPE_NORMAL", True))}));

  char* title = nullptr;
  ASSERT_TRUE(XFetchName(X(), dialog->window, &title));
  EXPECT_STREQ(title, "(VGRT2) Dialog: Message");
  XFree(title);
  char* iconName = nullptr;
  ASSERT_TRUE(XGetIconName(X(), dialog->window, &iconName));
  EXPECT_STREQ(iconName, "(VGRT2) Dialog: Message");
  XFree(iconName);
  dialog->SetTitleText("(VGRT2) Dialog: Renamed");
  ASSERT_TRUE(XFetchName(X(), dialog->window, &title));
  EXPECT_STREQ(title, "(VGRT2) Dialog: Renamed");
  XFree(title);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(X(), dialog->window, &hints, &supplied));
  // One minimum and one maximum are compared, and both equal the size the dialog was created with,
  // 50 by 40. The hints thus pin the size instead of leaving a range.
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
  // With kStyleDecorated the window manager is allowed to frame the popup: override_redirect is
  // off, and the Motif hint that asks for no decoration is absent.
  auto decorated = Make(static_cast<int>(kStylePopup | kStyleDecorated), 0, 0, 50, 40);
  EXPECT_EQ(Attributes(decorated->window).border_width, 3);
  EXPECT_FALSE(Attributes(decorated->window).override_redirect);
  EXPECT_TRUE(Longs(decorated->window, "_MOTIF_WM_HINTS").empty());
}

// The X parent of a window.
Window XParent(Display* d, Window w) {
  Window root = 0, up = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &up, &kids, &count)) return 0;
  if (kids != nullptr) XFree(kids);
  return up;
}

// Each row creates a control with one combination of styles and compares the X parent, attributes
// and hints it ends up with. A new style or a changed default should get its row here.
TEST_F(ControlWindowTest, CreateMakesChildPopupAndApplicationWindows) {
  InternHintAtoms(X());
  auto owner = Make(0, 0, 0, 100, 100, nullptr, 1, "owner");
  const Window root = DefaultRootWindow(X());
  const Window host = XCreateSimpleWindow(X(), root, 0, 0, 50, 50, 0, 0, 0);
  // The rows fix how the X parent is chosen. kStyleUnderRoot and kStyleApplication lead to the
  // root even when there is an owner. Otherwise the owner's window wins over the host window, and
  // the host window is used when there is no owner.
  enum Under { kRoot, kOwner, kHost };
  struct Case {
    const char* what;
    unsigned int style;
    bool withOwner;  // a parent control; the host window is always passed as the X parent
    Under under;
    // 3 is expected only for decorated popups and applications, the same rows in which
    // override_redirect is off. A decorated child still has no border.
    int border;
    bool overrideRedirect;
    bool saveUnder;
    long eventMask;
    // Set for the popup rows, also when they select all input, and 0 for children and
    // applications.
    long doNotPropagate;
    bool topLevel;  // names and WM_DELETE_WINDOW
    // Expected for popups and applications unless kStyleNoSizeHints is given. Children never get
    // them in this table.
    bool sizeHints;
    // True in the rows without kStyleDecorated, for children as well as for top-level windows. It
    // covers the Motif hint and the window type, which are expected together.
    bool undecorated;
  };
  // The two selections a control may make: popup is the narrow one, and kStyleAllInput brings a
  // popup back to the full one. keep is the mask of events that a popup does not pass on to its X
  // parent.
  const long all = 0x163a07f;
  const long popup = 0x228000;
  const long keep = 0x200f;
  const unsigned int tooltip = kStylePopup | kStyleUnderRoot;
  const Case cases[] = {
      {"child of a control", 0, true, kOwner, 0, true, false, all, 0, false, false, true},
      {"child of the host window", 0, false, kHost, 0, true, false, all, 0, false, false, true},
      {"decorated child: no hints, still no border", kStyleDecorated, true, kOwner, 0, true, false, all, 0, false,
       false, false},
      {"popup under its control", kStylePopup, true, kOwner, 0, true, true, popup, keep, true, true, true},
      {"popup under the host window", kStylePopup, false, kHost, 0, true, true, popup, keep, true, true, true},
      {"tooltip under the root", tooltip, true, kRoot, 0, true, true, popup, keep, true, true, true},
      {"popup with all input, no size hints", kStylePopup | kStyleAllInput | kStyleNoSizeHints, true, kOwner, 0, true,
       true, all, keep, true, false, true},
      {"decorated popup", kStylePopup | kStyleDecorated, true, kOwner, 3, false, true, popup, keep, true, true, false},
      {"application under the root", kStyleApplication, true, kRoot, 0, true, true, all, 0, true, true, true},
      {"decorated application", kStyleApplication | kStyleDecorated, false, kRoot, 3, false, true, all, 0, true, true,
       false},
  };
  for (const Case& tc : cases) {
    // The control lives for one turn of the loop, so its window is gone before the next row
    // creates one and before the host window is destroyed after the loop.
    ProbeControl c(nullptr, tc.withOwner ? owner.get() : nullptr, 2, "(VGRT2) Test: Kind", static_cast<int>(tc.style),
                   5, 6, 30, 20, host);
    ASSERT_NE(c.window, 0u) << tc.what;
    const Window expectedParent = tc.under == kRoot ? root : tc.under == kOwner ? owner->window : host;
    EXPECT_EQ(XParent(X(), c.window), expectedParent) << tc.what;
    EXPECT_EQ(c.parentWindow, expectedParent) << tc.what;
    const XWindowAttributes a = Attributes(c.window);
    EXPECT_EQ(a.x, 5) << tc.what;
    EXPECT_EQ(a.border_width, tc.border) << tc.what;
    EXPECT_EQ(a.override_redirect != 0, tc.overrideRedirect) << tc.what;
    EXPECT_EQ(a.save_under != 0, tc.saveUnder) << tc.what;
    EXPECT_EQ(a.your_event_mask, tc.eventMask) << tc.what;
    EXPECT_EQ(a.do_not_propagate_mask, tc.doNotPropagate) << tc.what;
    EXPECT_EQ(a.map_state, IsUnmapped) << tc.what;

    char* title = nullptr;
    // A window without a name leaves title null, so the same expression covers both the rows that
    // want a name and those that must not have one.
    EXPECT_EQ(XFetchName(X(), c.window, &title) != 0 && title != nullptr, tc.topLevel) << tc.what;
    if (title != nullptr) XFree(title);
    Atom* protocols = nullptr;
    int count = 0;
    EXPECT_EQ(XGetWMProtocols(X(), c.window, &protocols, &count) != 0 && count == 1, tc.topLevel) << tc.what;
    if (protocols != nullptr) XFree(protocols);
    // The control keeps the atom it registered, so a nonzero deleteAtom has to go together with
    // the protocol found on the server.
    EXPECT_EQ(c.deleteAtom != 0, tc.topLevel) << tc.what;
    XSizeHints hints{};
    long supplied = 0;
    EXPECT_EQ(XGetWMNormalHints(X(), c.window, &hints, &supplied) != 0, tc.sizeHints) << tc.what;
    EXPECT_EQ(!Longs(c.window, "_MOTIF_WM_HINTS").empty(), tc.undecorated) << tc.what;
    EXPECT_EQ(!Longs(c.window, "_NET_WM_WINDOW_TYPE").empty(), tc.undecorated) << tc.what;
  }
  XDestroyWindow(X(), host);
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
  // Each entry is x, y, width, height, with four entries to a corner. The rows of the top left
  // corner lose 5, 3, 2, 1 and 1 pixels, 12 in all, so 200 - 48 = 152 pixels stay. A height of 10
  // is just enough for the upper and lower corners not to overlap.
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
  // bounding starts as True, so the check fails if the query writes nothing. False afterwards
  // means that the window has no shape at all, rather than a shape that happens to be the full
  // rectangle.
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
    // The unique_ptr lets go because the window takes over the child in Add. Without release the
    // child would be deleted at the end of the statement.
    kids[i] = Make(0, 0, 0, 5, 5, window.get(), ids[i]).release();
    highest = window->Add(kids[i]);
  }
  // Add hands back an id and not a count: 30 is the highest of 12, 7 and 30. The ids are out of
  // order so that the lowest one is not simply the first.
  EXPECT_EQ(highest, 30);
  EXPECT_EQ(window->lowestChildId, 7);
  EXPECT_EQ(window->highestChildId, 30);
  EXPECT_NE(window->style & kStyleHasChildren, 0u);
  EXPECT_EQ(window->Add(nullptr), 0);
  // The argument's type selects the overload: unsigned asks for a control id, int for an X window.
  // The window's own X window counts as belonging to it.
  EXPECT_TRUE(window->IsSubcontrol(7u));
  EXPECT_TRUE(window->IsSubcontrol(static_cast<int>(window->window)));
  EXPECT_FALSE(window->IsSubcontrol(8u));

  auto stranger = Make(0, 0, 0, 5, 5, nullptr, 99);
  // Remove returns how many children are left. A control that is not a child changes nothing, so
  // the count stays 3 and the unique_ptr still owns the stranger.
  EXPECT_EQ(window->Remove(stranger.get(), true), 3);
  EXPECT_EQ(window->Remove(kids[1], true), 2);
  ASSERT_EQ(window->children.size(), 2u);
  // Taking out the middle child must leave the others in the order in which they were added.
  EXPECT_EQ(window->children[0].id, 12u);
  EXPECT_EQ(window->children[1].id, 30u);
  EXPECT_EQ(window->Remove(kids[0], true), 1);
  EXPECT_EQ(window->Remove(kids[2], true), 0);
  // The bit goes only with the last child, while the id bounds are not narrowed by Remove.
  EXPECT_EQ(window->style & kStyleHasChildren, 0u);
  EXPECT_EQ(window->lowestChildId, 7) << "the bounds remember every id ever added";
}

TEST_F(ControlWindowTest, DestroyingAWindowDestroysItsChildrenLastFirstWithTheirWindows) {
  // Counted before anything is built, so controls that already exist do not disturb the comparison
  // at the end.
  const int registered = RegisteredControlCount();
  std::vector<std::string> log;
  // Released because the test deletes the window itself, and that delete must take the children
  // along.
  auto* const window = Make(0, 0, 0, 100, 100, nullptr, 1, "window").release();
  std::vector<Window> xWindows;
  for (const char* name : {"first", "second", "third"}) {
    auto* const child = Make(0, 0, 0, 5, 5, window, 2, name).release();
    child->destroyed = &log;
    // The X ids are saved now, since the control objects can no longer be asked once they are
    // deleted.
    xWindows.push_back(child->window);
    window->Add(child);
  }
  window->destroyed = &log;
  const Window top = window->window;
  delete window;
  // The window logs first, then the children in reverse order of Add. The log must outlive them
  // all, as each holds a pointer to it.
  EXPECT_EQ(log, (std::vector<std::string>{"window", "third", "second", "first"}));
  for (const Window w : xWindows) EXPECT_FALSE(WindowExists(X(), w));
  EXPECT_FALSE(WindowExists(X(), top));
  EXPECT_EQ(RegisteredControlCount(), registered);
}

TEST_F(ControlWindowTest, CleanRessourcesDestroysOnlyTopLevelWindows) {
  auto plain = Make(0, 0, 0, 10, 10);
  plain->CleanRessources();
  EXPECT_TRUE(plain->cleaning.load());
  // For a control without a top-level style the call only marks it as cleaning, and its X window
  // stays until the object is destroyed.
  EXPECT_NE(plain->window, 0u);

  auto dialog = Make(static_cast<int>(kStylePopup), 0, 0, 10, 10);
  // Saved first, because CleanRessources sets the field to 0. The dialog's destructor later runs
  // with no X window left and has to cope with that.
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

  // X refuses the focus to a window that is not viewable, so the control has to be mapped before
  // it can take it.
  c->Show();
  Pump();
  // The focus as it was while the control was hidden. Focus(true) has to remember this value in
  // previousFocus, and Focus(false) has to give it back.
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

TEST_F(ControlWindowTest, FocusTopParentFocusesTheHostWindowsParentOrTheHostWindow) {
  SGlobals globals;
  auto c = std::make_unique<ProbeControl>(&globals, nullptr, 1, "(VGRT2) Test: Focus", 0, 0, 0, 10, 10);
  const Window root = DefaultRootWindow(X());
  const Window frame = XCreateSimpleWindow(X(), root, 0, 0, 100, 100, 0, 0, 0);
  const Window embedded = XCreateSimpleWindow(X(), frame, 0, 0, 50, 50, 0, 0, 0);
  const Window topLevel = XCreateSimpleWindow(X(), root, 200, 0, 50, 50, 0, 0, 0);
  // The windows are mapped because the server rejects a focus request for a window that is not
  // viewable.
  XMapWindow(X(), frame);
  XMapWindow(X(), embedded);
  XMapWindow(X(), topLevel);
  struct Case {
    const char* what;
    Window hostWindow;
    Window focus;
  };
  const Case cases[] = {
      {"a host window inside a frame: the frame", embedded, frame},
      {"a host window under the root: the host window", topLevel, topLevel},
      {"no host window: nothing", 0, PointerRoot},
  };
  for (const Case& tc : cases) {
    // Every row starts from PointerRoot, so the focus left by the row before cannot pass for a
    // result, and the row without a host window can show that nothing changed.
    XSetInputFocus(X(), PointerRoot, RevertToNone, CurrentTime);
    XSync(X(), False);
    globals.hostWindow = tc.hostWindow;
    c->FocusTopParent();
    XSync(X(), False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(X(), &focus, &revert);
    EXPECT_EQ(focus, tc.focus) << tc.what;
  }
  // The control still has these globals when it is destroyed, so they must not name a window that
  // is already gone. Destroying the frame also destroys the embedded window.
  globals.hostWindow = 0;
  XDestroyWindow(X(), frame);
  XDestroyWindow(X(), topLevel);
}

// A pixel of a window, read back from the server.
unsigned long WindowPixel(Display* d, Window w, int x, int y) {
  XSync(d, False);
  XImage* const image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

TEST_F(ControlWindowTest, DefaultLookPaintsTheFrameStripsAndTheOutline) {
  // The colour table is shared by the process, so it is filled only when no earlier test has done
  // so.
  if (statdata.colours.count == 0) statdata.AddColours();
  SGlobals globals;  // the background is drawn only for a control with globals
  const int background = SCOL(40, 50, 60);
  const int outline = SCOL(200, 0, 0);
  // No row expects the active colour, so a control that wrongly picks it fails the check of its
  // left edge.
  const int outlineActive = SCOL(0, 200, 0);
  const int outlineDisabled = SCOL(0, 0, 200);
  const unsigned long strip = XPixel(statdata.GetColour(20));
  const unsigned long edge = XPixel(statdata.GetColour(10));
  struct Case {
    const char* what;
    unsigned int style;
    bool enabled;
    unsigned long left;  // the left edge, under the outline
  };
  const Case cases[] = {
      {"frame look", kStyleDefaultFrame, true, edge},
      {"frame look and outline", kStyleDefaultFrame | kStyleOutlineFrame, true, XPixel(outline)},
      {"outline of a disabled control", kStyleDefaultFrame | kStyleOutlineFrame, false, XPixel(outlineDisabled)},
      {"outline alone", kStyleOutlineFrame, true, XPixel(outline)},
      {"decorated: only DrawBorder paints", kStyleDecorated, true, XPixel(background)},
  };
  for (const Case& tc : cases) {
    // A plain SControl: its own Draw paints on Expose.
    SControl c(&globals, nullptr, 1, "(VGRT2) Test: Look", static_cast<int>(tc.style), 600, 500, 60, 40, 0, false);
    c.SetColours(background, background, background, 0, 0, 0, 0);
    // The colours and the enabled state are set before Show, so that the first Expose already
    // paints with them.
    c.SetFrameColour(outline, outlineActive, outlineDisabled);
    c.Enable(tc.enabled);
    c.Show();
    Pump();
    const bool frame = (tc.style & kStyleDefaultFrame) != 0;
    EXPECT_EQ(WindowPixel(X(), c.window, 0, 20), tc.left) << tc.what;
    EXPECT_EQ(WindowPixel(X(), c.window, 30, 20), XPixel(background)) << tc.what;
    EXPECT_EQ(WindowPixel(X(), c.window, 5, 5), frame ? edge : XPixel(background)) << tc.what;
    // The middles of the top, left, right and bottom strips, each 5 pixels from its edge of the 60
    // by 40 window: 60 - 5 = 55 and 40 - 5 = 35. At (5, 5), where two strips meet, the edge colour
    // is expected instead.
    for (const auto& [x, y] : {std::pair{30, 5}, std::pair{5, 30}, std::pair{55, 20}, std::pair{30, 35}}) {
      EXPECT_EQ(WindowPixel(X(), c.window, x, y), frame ? strip : XPixel(background)) << tc.what << " " << x << "," << y;
    }
    // The rectangle is centred on (30, 20), which held the background a moment ago. The pixel
    // turns to the strip colour only for a decorated control; otherwise DrawBorder leaves it
    // alone.
    c.DrawBorder(Rect2{20, 15, 40, 25});
    const bool border = (tc.style & kStyleDecorated) != 0;
    EXPECT_EQ(WindowPixel(X(), c.window, 30, 20), border ? strip : XPixel(background)) << tc.what;
  }
}

// The vtable index of a virtual member function (Itanium C++ ABI: the pointer holds one
// plus the byte offset in the vtable). The destructor takes indexes 0 and 1, so a slot
// number of the table below is its index.
template <typename Member>
std::ptrdiff_t Slot(Member member) {
  struct {
    std::ptrdiff_t pointer;
    std::ptrdiff_t adjustment;
  } raw{};
  static_assert(sizeof(member) == sizeof(raw));
  // The bytes are copied because the language has no conversion from a member pointer to integers.
  // The assertion above stops the build where a member pointer is not two words.
  std::memcpy(&raw, &member, sizeof(raw));
  return (raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Adding, removing or reordering a virtual function in SControl shifts the slots after it, and
// those of SWindow too, which follow directly after SetRoundShape at 105.
TEST_F(ControlWindowTest, VirtualOperationsKeepTheirSlots) {
  EXPECT_EQ(Slot(&SControl::Create), 2);
  EXPECT_EQ(Slot(&SControl::CreateContexts), 3);
  EXPECT_EQ(Slot(&SControl::Reparent), 8);
  EXPECT_EQ(Slot(&SControl::Show), 14);
  // Move is overloaded, so the cast names the one whose slot is meant.
  EXPECT_EQ(Slot(static_cast<void (SControl::*)(int, int)>(&SControl::Move)), 18);
  EXPECT_EQ(Slot(&SControl::Foreground), 23);
  EXPECT_EQ(Slot(&SControl::Refresh), 35);
  EXPECT_EQ(Slot(&SControl::Draw), 41);
  EXPECT_EQ(Slot(&SControl::MousePosition), 47);
  EXPECT_EQ(Slot(&SControl::MouseStateChanged), 49);
  EXPECT_EQ(Slot(&SControl::KeyStateChanged), 54);
  EXPECT_EQ(Slot(&SControl::SetDrawingMode), 60);
  EXPECT_EQ(Slot(&SControl::SetTitleText), 70);
  EXPECT_EQ(Slot(&SControl::SetFrameColour), 72);
  EXPECT_EQ(Slot(&SControl::CreateTimer), 79);
  EXPECT_EQ(Slot(&SControl::ParseEvent), 91);
  EXPECT_EQ(Slot(static_cast<void (SControl::*)(SToolTip*, const char*, int)>(&SControl::SetTooltip)), 97);
  EXPECT_EQ(Slot(&SControl::SetSize), 103);
  EXPECT_EQ(Slot(&SControl::SetRoundShape), 105);
  EXPECT_EQ(Slot(&SWindow::Add), 106);
  EXPECT_EQ(Slot(static_cast<bool (SWindow::*)(int)>(&SWindow::IsSubcontrol)), 108);
  EXPECT_EQ(Slot(&SWindow::Loop), 109);
  EXPECT_EQ(Slot(&SWindow::TooltipEnable), 112);
}

TEST_F(ControlWindowTest, WindowMinimizeAsksTheRootForIconicOrNormalState) {
  // The atom exists before WindowMinimize runs, so the request can be built even if the lookup
  // accepts only known names.
  XInternAtom(X(), "WM_CHANGE_STATE", False);
  Display* const watcher = XOpenDisplay(DisplayString(X()));
  ASSERT_NE(watcher, nullptr);
  // The second connection plays the window manager: requests of this kind go to the root and reach
  // the client that selected SubstructureRedirectMask. Only one client at a time may select it, so
  // this needs a server on which no window manager runs.
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureRedirectMask);
  XSync(watcher, False);
  auto c = Make(0, 0, 0, 10, 10);
  for (const bool normal : {false, true}) {
    c->WindowMinimize(normal);
    XSync(X(), False);
    XEvent e{};
    bool seen = false;
    // Each XSync is a round trip that brings in what the server has sent, so the loop needs no
    // sleep, and it gives up after 100 tries.
    for (int tries = 0; tries < 100 && !seen; ++tries) {
      XSync(watcher, False);
      while (XPending(watcher) > 0) {
        XNextEvent(watcher, &e);
        if (e.type == ClientMessage && e.xclient.window == c->window) seen = true;
        // Leaving at once keeps the matching event in e, which is read after the loop. Another
        // XNextEvent would overwrite it.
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
