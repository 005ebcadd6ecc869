// The event function against real windows on Xvfb: mouse flags, double presses, the
// wheel, grabs, repaint messages and their compression, client messages and the registry.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "toolkit/gui/SControlRegistry.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/SKeyTable.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;
using namespace quil::gui::context;

// Feeds X events to the toolkit's event function and checks what the controls recorded.
// ProbeControl keeps its callbacks in lists such as codes, draws and areas, and Flags() gives its
// mouse flags. Send passes one hand-built event and returns the function's result, while Pump
// works through what the server has queued. Tests that need a viewable window, for a pointer grab
// or a repaint, call ShowAndSettle first. The grab holder is the global capture, shared by all
// controls, so a grab taken in a test has to be given up again.
class EventDispatchTest : public ToolkitTest {
 protected:
  // Uses EXPECT because ASSERT returns without a value, which a function returning a pointer does
  // not allow.
  std::unique_ptr<ProbeControl> Make(int style = 0, int w = 40, int h = 30, SControl* parent = nullptr) {
    auto c = std::make_unique<ProbeControl>(nullptr, parent, 1, "(VGRT2) Test: Probe", style, 10, 10, w, h);
    EXPECT_NE(c->window, 0u);
    return c;
  }
  // Shows the control and takes what its mapping sends back, so tests start clean.
  void ShowAndSettle(ProbeControl& c) {
    // The order matters: mapping makes the server send events such as Expose, and clearing before
    // Pump would leave their records in the lists. Only draws and codes are emptied; areas,
    // outlines and regions keep their contents.
    c.Show();
    Pump();
    c.draws.clear();
    c.codes.clear();
  }
};

TEST_F(EventDispatchTest, PlainClickMovesTheFlagsThroughEnterMovePressReleaseMoveLeave) {
  auto c = Make();
  // Points at the control's live flags, so each check below sees the state after the latest event.
  bool* const m = c->Flags();
  struct Step {
    XEvent event;
    int code;  // -1: no MouseStateChanged
    std::vector<int> trueFlags;
    std::vector<int> falseFlags;
  };
  // The steps share one control and build on each other: the release ends both the down and the
  // moving flag, and the leave also ends the inside flag set by the first step.
  const Step steps[] = {
      {PointerEvent(*c, EnterNotify), kMouseEntered, {kMouseEntered, kMouseInside}, {kMouseLeft}},
      {PointerEvent(*c, MotionNotify, 6, 6), kMouseMoving, {kMouseMoving}, {kMouseEntered}},
      {ButtonEvent(*c, ButtonPress, Button1, 1000, 6, 6), kMouseLeftDown, {kMouseLeftDown}, {kMouseReleased}},
      {ButtonEvent(*c, ButtonRelease, Button1, 1050, 6, 6),
       kMouseReleased,
       {kMouseReleased},
       {kMouseLeftDown, kMouseMoving}},
      {PointerEvent(*c, MotionNotify, 7, 7), kMouseMoving, {kMouseMoving}, {}},
      {PointerEvent(*c, LeaveNotify, 50, 7), kMouseLeft, {kMouseLeft}, {kMouseInside, kMouseEntered}},
  };
  for (const Step& step : steps) {
    c->codes.clear();
    Send(step.event);
    const std::vector<int> expected = step.code < 0 ? std::vector<int>{} : std::vector<int>{step.code};
    EXPECT_EQ(c->codes, expected) << "event type " << step.event.type;
    for (int f : step.trueFlags) EXPECT_TRUE(m[f]) << "flag " << f << " after event " << step.event.type;
    for (int f : step.falseFlags) EXPECT_FALSE(m[f]) << "flag " << f << " after event " << step.event.type;
  }
}

TEST_F(EventDispatchTest, DoublePressesAndOtherButtons) {
  struct Case {
    const char* what;
    std::vector<XEvent (*)(const SControl&)> events;
    std::vector<int> codes;
  };
  // Two presses of button 1 without a release between them.
  static auto press1At0 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button1, 5000); };
  // Event times are in milliseconds: 5359 - 5000 = 359 is the longest gap here that still makes a
  // double press.
  static auto press1At359 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button1, 5359); };
  static auto press1At360 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button1, 5360); };
  static auto release1At50 = [](const SControl& c) { return ButtonEvent(c, ButtonRelease, Button1, 5050); };
  static auto press3At100 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button3, 5100); };
  static auto press3At200 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button3, 5200); };
  static auto press2At0 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button2, 5000); };
  static auto press2At300 = [](const SControl& c) { return ButtonEvent(c, ButtonPress, Button2, 5300); };
  // The unary plus turns each lambda without captures into a plain function pointer, which is what
  // the vector holds.
  const Case cases[] = {
      {"359 ms apart is a double press", {+press1At0, +press1At359}, {kMouseLeftDown, kMouseLeftDouble}},
      {"360 ms apart, flag 3 still set: no code", {+press1At0, +press1At360}, {kMouseLeftDown}},
      {"press, release, other button", {+press1At0, +release1At50, +press3At100},
       {kMouseLeftDown, kMouseReleased, kMouseRightDown}},
      {"right double press", {+press3At100, +press3At200}, {kMouseRightDown, kMouseRightDouble}},
      {"middle double press", {+press2At0, +press2At300}, {kMouseMiddleDown, kMouseMiddleDouble}},
      {"right then middle: each its own code", {+press3At100, +press2At300}, {kMouseRightDown, kMouseMiddleDown}},
  };
  for (const Case& tc : cases) {
    // Each case needs a fresh control, because the time of the last press and the flags would
    // carry over into the next case, whose times start again near 5000.
    auto c = Make();
    for (auto make : tc.events) Send(make(*c));
    EXPECT_EQ(c->codes, tc.codes) << tc.what;
  }
  // A right double press after a left one clears the left double flag, but the right
  // button clears only the middle button's down flag, not the left one's.
  auto c = Make();
  // 100 ms lie between any two neighbouring presses, yet the one at 5200 is a single press,
  // because the button changed from 1 to 3.
  for (const unsigned long t : {5000ul, 5100ul}) Send(ButtonEvent(*c, ButtonPress, Button1, t));
  for (const unsigned long t : {5200ul, 5300ul}) Send(ButtonEvent(*c, ButtonPress, Button3, t));
  EXPECT_EQ(c->codes, (std::vector<int>{kMouseLeftDown, kMouseLeftDouble, kMouseRightDown, kMouseRightDouble}));
  const bool* const m = c->Flags();
  EXPECT_TRUE(m[kMouseLeftDown]);
  EXPECT_TRUE(m[kMouseRightDown]);
  EXPECT_TRUE(m[kMouseRightDouble]);
  EXPECT_FALSE(m[kMouseMiddleDown]);
  EXPECT_FALSE(m[kMouseLeftDouble]);
  EXPECT_FALSE(m[kMouseMiddleDouble]);
}

TEST_F(EventDispatchTest, WheelGoesToTheParentWithTheChildsCoordinates) {
  auto parent = Make();
  // The child carries both wheel style bits; the plain control further down has neither and keeps
  // the step.
  auto child = std::make_unique<ProbeControl>(nullptr, parent.get(), 2, "(VGRT2) Test: Child",
                                              static_cast<int>(kStyleWheelToParent | kStyleWheelToParent2), 2, 2, 10,
                                              10);
  EXPECT_EQ(Send(ButtonEvent(*child, ButtonPress, Button5, 100, 3, 4)), 1);
  EXPECT_TRUE(child->codes.empty());
  ASSERT_EQ(parent->codes, std::vector<int>{kMouseWheel});
  EXPECT_TRUE(parent->Flags()[kMouseWheelDown]);
  EXPECT_FALSE(parent->Flags()[kMouseWheelUp]);
  // The point stays relative to the child. The child was placed at (2, 2), so a translation into
  // the parent would have given (5, 6).
  EXPECT_EQ(parent->input->lastX, 3);
  EXPECT_EQ(parent->input->lastY, 4);

  // Without both bits the control takes the step itself.
  auto plain = Make();
  EXPECT_EQ(Send(ButtonEvent(*plain, ButtonPress, Button4, 100)), 1);
  EXPECT_EQ(plain->codes, std::vector<int>{kMouseWheel});
  EXPECT_TRUE(plain->Flags()[kMouseWheelUp]);
}

TEST_F(EventDispatchTest, GrabHolderGetsMotionOfOtherWindowsAndCrossingsAreIgnored) {
  auto a = Make(static_cast<int>(kStyleGrabOnPress));
  auto b = Make();
  // The server refuses a pointer grab on a window that is not viewable, so the holder has to be
  // shown before the press.
  ShowAndSettle(*a);
  ShowAndSettle(*b);

  Send(ButtonEvent(*a, ButtonPress, Button1, 100));
  // The press is reported first and the change of the grab after it.
  EXPECT_EQ(a->codes, (std::vector<int>{kMouseLeftDown, kMouseGrabbed}));
  ASSERT_EQ(capture.load(), a.get());

  // Set by hand, because no EnterNotify was sent to this control.
  a->Flags()[kMouseInside] = true;
  Send(PointerEvent(*b, MotionNotify, 9, 8));
  EXPECT_TRUE(b->codes.empty());
  // -1 is the position before any motion, so b did not even record the point.
  EXPECT_EQ(b->input->lastX, -1);
  // Both controls were made at the same place with the same size, so (9, 8) names the same point
  // in either.
  EXPECT_EQ(a->input->lastX, 9);
  EXPECT_EQ(a->input->lastY, 8);

  // The result 1 says the crossing was taken, although it left neither a code nor a flag on b.
  EXPECT_EQ(Send(PointerEvent(*b, EnterNotify)), 1);
  EXPECT_TRUE(b->codes.empty());
  EXPECT_FALSE(b->Flags()[kMouseEntered]);

  a->codes.clear();
  // The release happens in b's window, but it belongs to the holder and ends the grab.
  Send(ButtonEvent(*b, ButtonRelease, Button1, 200));
  // kMouseGrabbed is reported both when a grab begins and when it ends; the flag, cleared by now,
  // tells which.
  EXPECT_EQ(a->codes, (std::vector<int>{kMouseReleased, kMouseGrabbed}));
  EXPECT_EQ(capture.load(), nullptr);
  EXPECT_FALSE(a->Flags()[kMouseGrabbed]);
}

TEST_F(EventDispatchTest, PopupsReleaseTheGrabOnLosingTheFocusAndCleanUpReleasesIt) {
  struct Case {
    const char* what;
    unsigned int style;
    bool keepsGrab;
    int closeMenus;
  };
  const unsigned int grabbing = kStyleGrabOnPress | kStyleAllInput;
  const Case cases[] = {
      {"child control keeps its grab", kStyleGrabOnPress, true, 0},
      {"popup releases it", kStylePopup | grabbing, false, 0},
      {"popup menu releases it and closes", kStylePopup | kStyleMenu | grabbing, false, 1},
  };
  for (const Case& tc : cases) {
    auto c = Make(static_cast<int>(tc.style));
    ShowAndSettle(*c);
    // Takes the grab without a press, so no kMouseLeftDown appears among the codes checked below.
    c->MouseSetCapture();
    ASSERT_EQ(capture.load(), c.get()) << tc.what;
    // Sets the focus first, so the FocusOut has a state bit to clear.
    c->Focussing(true);
    XEvent out{};
    out.xfocus.type = FocusOut;
    out.xfocus.display = X();
    out.xfocus.window = c->window;
    EXPECT_EQ(Send(out), 0);
    EXPECT_EQ(c->state & kStateFocused, 0u) << tc.what;
    EXPECT_EQ(capture.load() == c.get(), tc.keepsGrab) << tc.what;
    // MouseSetCapture reports no code by itself, as the empty list of the first row shows, so a
    // lone kMouseGrabbed comes from the release.
    EXPECT_EQ(c->codes, tc.keepsGrab ? std::vector<int>{} : std::vector<int>{kMouseGrabbed}) << tc.what;
    EXPECT_EQ(c->closeMenus, tc.closeMenus) << tc.what;

    // Two of the cases have lost the grab by now, so it is taken again to give CleanUp something
    // to release.
    c->MouseSetCapture();
    c->CleanUp();
    // A holder left in capture would point at a destroyed control once c goes out of scope.
    EXPECT_EQ(capture.load(), nullptr) << tc.what;
    EXPECT_EQ(c->input, nullptr) << tc.what;
    EXPECT_TRUE(c->cleanedUp);
  }
}

TEST_F(EventDispatchTest, FailedGrabLeavesNoHolderAndThePressIsDelivered) {
  auto c = Make(static_cast<int>(kStyleGrabOnPress));  // never shown: not viewable
  Send(ButtonEvent(*c, ButtonPress, Button1, 100));
  // The grab code arrives even though the grab failed, so a handler has to look at the flag to
  // learn whether it is held.
  EXPECT_EQ(c->codes, (std::vector<int>{kMouseLeftDown, kMouseGrabbed}));
  EXPECT_EQ(capture.load(), nullptr);
  EXPECT_FALSE(c->Flags()[kMouseGrabbed]);
}

TEST_F(EventDispatchTest, MousePositionReportsOnlyChanges) {
  auto c = Make();
  c->MousePosition(4, 6);
  EXPECT_TRUE(c->Flags()[kMouseMoving]);
  c->MousePosition(4, 6);
  // The same point again is no motion, and it also clears the moving flag left by the call before.
  EXPECT_FALSE(c->Flags()[kMouseMoving]);
  EXPECT_EQ(c->input->deltaX, 0);
  c->MousePosition(5, 8);
  // The list holds differences: 4 - (-1) = 5 and 6 - (-1) = 7, nothing for the repeated point,
  // then 5 - 4 = 1 and 8 - 6 = 2.
  EXPECT_EQ(c->moves, (std::vector<std::pair<int, int>>{{5, 7}, {1, 2}}));  // from (-1, -1) first
}

TEST_F(EventDispatchTest, RepaintRequestsArriveOnceAndOnlyWhileMapped) {
  auto c = Make();
  c->Refresh();
  c->RefreshArea(7);
  Pump();
  EXPECT_TRUE(c->draws.empty()) << "an unmapped control sends nothing";
  EXPECT_TRUE(c->areas.empty());
  // Handing over an Expose directly tests the drawing side by itself, since the unmapped control
  // never sent one.
  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.display = X();
  expose.xexpose.window = c->window;
  EXPECT_EQ(Send(expose), 0);
  EXPECT_TRUE(c->draws.empty()) << "nor does an unmapped control draw";

  ShowAndSettle(*c);
  c->Refresh();
  c->Refresh();
  c->Refresh();
  Pump();
  ASSERT_EQ(c->draws.size(), 1u) << "pending Expose events are compressed";
  EXPECT_EQ(c->draws[0], (Rect2{0, 0, 40, 30}));

  c->RefreshArea(7);
  c->SetSize(60, 20);
  c->RefreshOutlines();
  Pump();
  EXPECT_EQ(c->areas, std::vector<unsigned int>{7});
  ASSERT_EQ(c->outlines.size(), 1u);
  EXPECT_EQ(c->outlines[0], (Rect2{0, 0, 60, 20})) << "outlines of the size at arrival";
}

// A region travels as a token: the one sent arrives as the same address (a 64-bit address
// would not fit the message), and a message another client makes up draws nothing.
TEST_F(EventDispatchTest, PaintRegionDrawsOnlyTheRegionsThisProcessSent) {
  auto c = Make();
  ShowAndSettle(*c);
  // The storage only lends two distinct addresses to compare; no real region stands behind them.
  static int regionStorage[2];
  auto* const region = reinterpret_cast<SDrawRegion*>(&regionStorage[0]);
  auto* const other = reinterpret_cast<SDrawRegion*>(&regionStorage[1]);
  c->RefreshRegion(region);
  c->RefreshRegion(other);
  Pump();
  EXPECT_EQ(c->regions, (std::vector<SDrawRegion*>{region, other}));

  c->regions.clear();
  // A second connection to the same server counts as another client.
  Display* const stranger = XOpenDisplay(DisplayString(X()));
  ASSERT_NE(stranger, nullptr);
  XEvent forged{};
  forged.xclient.type = ClientMessage;
  forged.xclient.window = c->window;
  // Atoms are shared by the whole server, so this name gives the stranger the same message type
  // the toolkit uses.
  forged.xclient.message_type = XInternAtom(stranger, "WM_PAINT_REGION", False);
  forged.xclient.format = 32;
  forged.xclient.data.l[1] = 1;  // the first token there was, long taken
  XSendEvent(stranger, c->window, False, 0, &forged);
  // The second attempt carries the low 31 bits of a real region's address, to show that an address
  // is not accepted in place of a token.
  forged.xclient.data.l[1] = static_cast<long>(reinterpret_cast<std::uintptr_t>(region) & 0x7fffffff);
  XSendEvent(stranger, c->window, False, 0, &forged);
  // Waits until the server has handled both sends, so the messages are on their way before the
  // connection closes.
  XSync(stranger, False);
  XCloseDisplay(stranger);
  Pump();
  EXPECT_TRUE(c->regions.empty());
}

TEST_F(EventDispatchTest, MapAndUnmapNotifyFollowTheServer) {
  auto c = Make();
  ShowAndSettle(*c);
  XUnmapWindow(X(), c->window);  // by another hand than Hide
  Pump();
  // The bit follows the UnmapNotify, since Hide was never called.
  EXPECT_EQ(c->state & kStateMapped, 0u);
  c->Refresh();
  Pump();
  EXPECT_TRUE(c->draws.empty());
  XMapWindow(X(), c->window);
  Pump();
  EXPECT_NE(c->state & kStateMapped, 0u);
  // One draw only: the Refresh made while unmapped was dropped rather than kept for later, or
  // there could be a second.
  EXPECT_EQ(c->draws.size(), 1u) << "the server's own Expose";
}

TEST_F(EventDispatchTest, ConfigureNotifyIsCompressedToTheLastGeometry) {
  auto c = Make();
  ShowAndSettle(*c);
  XMoveResizeWindow(X(), c->window, 1, 2, 30, 40);
  XMoveResizeWindow(X(), c->window, 3, 4, 50, 60);
  Pump();
  // Rectangles hold edges, not sizes: 3 + 50 = 53 and 4 + 60 = 64. The client rectangle has the
  // same size but starts at 0, 0.
  EXPECT_EQ(c->windowRect, (Rect2{3, 4, 53, 64}));
  EXPECT_EQ(c->clientRect, (Rect2{0, 0, 50, 60}));
}

TEST_F(EventDispatchTest, WmProtocolsClosesDialogsStopsApplicationsAndLeavesTooltipsAlone) {
  struct Case {
    unsigned int style;
    int result;
    int closes;
    int stops;
  };
  // kStyleUnderRoot on top of kStylePopup is what keeps a tooltip from closing like a dialog, and
  // a control with none of these styles leaves the message untaken.
  const Case cases[] = {
      {kStylePopup | kStyleUnderRoot, 0, 0, 0},  // tooltip
      {kStylePopup, 1, 1, 0},                    // dialog
      {kStyleApplication, 1, 0, 1},
      {0, 0, 0, 0},
  };
  for (const Case& tc : cases) {
    auto c = Make(static_cast<int>(tc.style));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = X();
    e.xclient.window = c->window;
    e.xclient.message_type = XInternAtom(X(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(X(), "WM_DELETE_WINDOW", False));
    EXPECT_EQ(Send(e), tc.result) << "style " << std::hex << tc.style;
    EXPECT_EQ(c->closeDialogs, tc.closes);
    EXPECT_EQ(c->stops, tc.stops);
  }
  // The menu messages are taken without effect; unknown ones are not taken.
  auto dialog = Make(static_cast<int>(kStylePopup));
  for (const auto& [name, result] : {std::pair{"WM_MENU_ENTERED", 1}, std::pair{"WM_MENU_LEFT", 1},
                                     std::pair{"VELGATE_TEST_MESSAGE", 0}}) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = X();
    e.xclient.window = dialog->window;
    e.xclient.message_type = XInternAtom(X(), name, False);
    e.xclient.format = 32;
    EXPECT_EQ(Send(e), result) << name;
  }
  // Taking the menu messages must not be mistaken for a request to close.
  EXPECT_EQ(dialog->closeDialogs, 0);
}

TEST_F(EventDispatchTest, KeysMapThroughTheKeyTable) {
  struct Case {
    unsigned long symbol;
    int code;
    int category;
  };
  // Keypad keys give the character they type, so XK_KP_7 becomes 55, the digit 7, and both Enter
  // keys share code 0. Code 0 is thus a valid result that only has meaning with its category.
  // XK_a, XK_F24 and XK_KP_F4 keep their symbol as the code, the last two under category 5.
  const Case cases[] = {
      {XK_space, 32, 0}, {XK_KP_Multiply, 42, 0}, {XK_KP_7, 55, 0},  {XK_equal, 61, 0},
      {XK_Return, 0, 4}, {XK_KP_Enter, 0, 4},     {XK_Escape, 1, 4}, {XK_KP_Next, 11, 4},
      {XK_Break, 16, 4}, {XK_Control_R, 18, 3},   {XK_F24, static_cast<int>(XK_F24), 5},
      {XK_KP_F4, static_cast<int>(XK_KP_F4), 5},  {XK_a, static_cast<int>(XK_a), 0},
  };
  for (const Case& tc : cases) {
    const SKeyCode key = MapKeySymbol(tc.symbol);
    EXPECT_EQ(key.code, tc.code) << std::hex << tc.symbol;
    EXPECT_EQ(key.category, tc.category) << std::hex << tc.symbol;
  }
}

// Records the toolkit events it receives; the key-binding words are copied on arrival.
struct Listener : ProbeControl {
  using ProbeControl::ProbeControl;
  std::vector<int> types;
  std::vector<int> values;
  std::vector<std::vector<unsigned int>> words;
  void ParseEvent(SEvent* e) override {
    types.push_back(e->type);
    values.push_back(e->value);
    // Only events of the data kind are read through the pointer, and the block must hold at least
    // three words. They are copied, so nothing here relies on the block after the call.
    if (e->kind == kEventKindData && e->data != nullptr) {
      const auto* const w = static_cast<const unsigned int*>(e->data);
      words.emplace_back(w, w + 3);
    }
  }
};

TEST_F(EventDispatchTest, KeyEventsCarryTheModifiersAndGoToTheGrabHolder) {
  auto c = Make();
  Listener bound(nullptr, nullptr, 3, "(VGRT2) Test: Bindings", 0, 0, 0, 5, 5);
  c->AddEventListener(&bound, kEventKeyBinding);
  c->keyBindings.push_back(SKeyBinding{0, static_cast<unsigned int>(XK_Escape), 0});
  // The server's own keymap turns the symbol into a keycode. The state field stays 0, so any
  // modifier seen below comes from the toolkit following the Shift key, not from the event.
  auto key = [&](KeySym symbol, int type) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.display = X();
    e.xkey.window = c->window;
    e.xkey.keycode = XKeysymToKeycode(X(), symbol);
    return Send(e);
  };
  EXPECT_EQ(key(XK_Shift_L, KeyPress), 1);
  EXPECT_EQ(key(XK_Escape, KeyPress), 1);
  key(XK_Shift_L, KeyRelease);
  ASSERT_EQ(c->keys.size(), 3u);
  EXPECT_EQ(c->keys[0].key, 17);
  EXPECT_EQ(c->keys[0].category, 3);
  // The press of Shift already carries its own bit, and its release below no longer does: the
  // modifiers are updated before the key is reported.
  EXPECT_EQ(c->keys[0].modifiers, 0x1);
  EXPECT_EQ(c->keys[1].key, 1);
  EXPECT_EQ(c->keys[1].modifiers, 0x1);
  EXPECT_FALSE(c->keys[2].pressed);
  EXPECT_EQ(c->keys[2].modifiers, 0);
  // Only the press of the bound key sends event type 11, with its symbol and the modifiers.
  EXPECT_EQ(bound.types, std::vector<int>{kEventKeyBinding});
  // The last word is 0x1 although the binding was stored with 0, so Shift being held did not stop
  // the match.
  EXPECT_EQ(bound.words, (std::vector<std::vector<unsigned int>>{{0, static_cast<unsigned int>(XK_Escape), 0x1}}));
  key(XK_Escape, KeyRelease);
  EXPECT_EQ(bound.types.size(), 1u);

  // While another control holds the grab, key events go to it.
  auto holder = Make(static_cast<int>(kStyleGrabOnPress));
  ShowAndSettle(*holder);
  holder->MouseSetCapture();
  key(XK_Tab, KeyPress);
  // Given up before the checks, because a failing ASSERT returns at once and would leave the grab
  // in place.
  holder->MouseReleaseCapture();
  ASSERT_EQ(holder->keys.size(), 1u);
  EXPECT_EQ(holder->keys[0].key, 2);
  // The four are Shift down, Escape down, Shift up and Escape up.
  EXPECT_EQ(c->keys.size(), 4u) << "the Tab went to the grab holder";
}

TEST_F(EventDispatchTest, DisabledControlsDropInputAndChildrenFollowTheirParent) {
  auto parent = Make();
  auto child = std::make_unique<ProbeControl>(nullptr, parent.get(), 2, "(VGRT2) Test: Child", 0, 0, 0, 5, 5);
  parent->Enable(false);
  // Only the parent was disabled; the child's answer follows from it.
  EXPECT_FALSE(child->Enabled());
  // The press counts as taken, with result 1, even though the control is told nothing.
  EXPECT_EQ(Send(ButtonEvent(*child, ButtonPress, Button1, 10)), 1);
  EXPECT_TRUE(child->codes.empty());
  // This setting outweighs a disabled parent.
  child->alwaysEnabled = true;
  EXPECT_TRUE(child->Enabled());
}

TEST_F(EventDispatchTest, ToolkitEventsReachTheirListenersOnce) {
  auto sender = Make();
  auto listener = Make();
  Listener receiver(nullptr, nullptr, 3, "(VGRT2) Test: Receiver", 0, 0, 0, 5, 5);
  sender->AddEventListener(&receiver, kEventClick);
  // Registering the same listener twice must not deliver the event twice, which the single 42
  // below proves.
  sender->AddEventListener(&receiver, kEventClick);
  sender->AddEventListener(nullptr, kEventClick);
  // Type 13 is not accepted for listeners, so sending it later reaches nobody.
  sender->AddEventListener(&receiver, 13);
  // The result is the number of listeners reached: 1, despite four registrations.
  EXPECT_EQ(sender->SendEvent(kEventClick, kEventKindValue, 42, 0.0f, nullptr, sender.get(), nullptr), 1u);
  EXPECT_EQ(sender->SendEvent(13, kEventKindValue, 1, 0.0f, nullptr, sender.get(), nullptr), 0u);
  EXPECT_EQ(sender->SendEvent(kEventTimer, kEventKindValue, 1, 0.0f, nullptr, sender.get(), nullptr), 0u);
  EXPECT_EQ(receiver.values, std::vector<int>{42});
  EXPECT_EQ(sender->event.type, kEventTimer) << "the record is filled even without listeners";
  sender->RemoveEventListener(&receiver, kEventClick);
  EXPECT_EQ(sender->SendEvent(kEventClick, kEventKindValue, 43, 0.0f, nullptr, sender.get(), nullptr), 0u);

  EXPECT_FALSE(listener->EventHandled(kEventClick));
  listener->EnableEventHandler(kEventClick);
  EXPECT_TRUE(listener->EventHandled(kEventClick));
  EXPECT_FALSE(listener->EventHandled(13));
}

// A window of another client carrying a forged _QUILWND must not reach any control.
TEST_F(EventDispatchTest, ForeignWindowsAndDestroyedControlsAreIgnored) {
  auto c = Make();
  // Made directly with Xlib, so the toolkit has no control for this window.
  const Window foreign = XCreateSimpleWindow(X(), DefaultRootWindow(X()), 0, 0, 10, 10, 0, 0, 0);
  const Atom quil = XInternAtom(X(), "_QUILWND", False);
  // The copied token is a genuine one, so only the mismatch with the window can give it away.
  const long forged = static_cast<long>(ControlToken(c->window));
  XChangeProperty(X(), foreign, quil, quil, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&forged), 1);
  XSync(X(), False);
  // Confirms that the property really is in place; otherwise the press could be ignored just for
  // want of one.
  EXPECT_EQ(SControl::getProperty(foreign, quil), forged);

  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.display = X();
  press.xbutton.window = foreign;
  press.xbutton.button = Button1;
  EXPECT_EQ(Send(press), 0);
  EXPECT_TRUE(c->codes.empty());

  // Our own window carries its registry token.
  EXPECT_EQ(SControl::getProperty(c->window, quil), static_cast<long>(ControlToken(c->window)));

  // An event that arrives after its control is gone.
  const Window gone = c->window;
  // Built while the control still exists, because ButtonEvent reads from it.
  XEvent late = ButtonEvent(*c, ButtonPress, Button1, 10);
  c.reset();
  // The registry must forget the window along with its control, or the late event would lead to
  // freed memory.
  EXPECT_EQ(FindControl(gone), nullptr);
  EXPECT_EQ(Send(late), 0);
  XDestroyWindow(X(), foreign);
  XSync(X(), False);
}

TEST_F(EventDispatchTest, SelfDrivenDispatchTakesWhatIsPendingAndNeverBlocks) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(DispatchPendingEvents(nullptr), 0);
  // An endless wait would never get this far; the generous limit catches waits that time out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  auto c = Make();
  ShowAndSettle(*c);
  c->RefreshArea(1);
  c->RefreshArea(2);
  // The sync brings both messages back into the local queue, so a single call can count two.
  XSync(X(), False);
  EXPECT_EQ(DispatchPendingEvents(X()), 2);
  EXPECT_EQ(c->areas, (std::vector<unsigned int>{1, 2}));

  // A control that asks for another repaint while it draws is served once a call, even
  // when the new request is already back in the queue (the sync) before the call ends.
  struct Restless : ProbeControl {
    using ProbeControl::ProbeControl;
    void DrawArea(unsigned int area) override {
      ProbeControl::DrawArea(area);
      // The limit ends the chain, so a dispatcher that kept serving new requests would fail the
      // check instead of hanging the test.
      if (area >= 50) return;
      RefreshArea(area + 1);
      XSync(dps, False);
    }
  };
  Restless restless(nullptr, nullptr, 2, "(VGRT2) Test: Restless", 0, 0, 0, 10, 10);
  ShowAndSettle(restless);
  restless.RefreshArea(1);
  XSync(X(), False);
  EXPECT_EQ(DispatchPendingEvents(X()), 1);
  XSync(X(), False);
  EXPECT_EQ(DispatchPendingEvents(X()), 1);
  // The first call drew area 1 and queued 2, the second drew 2 and queued 3, which still waits.
  EXPECT_EQ(restless.areas, (std::vector<unsigned int>{1, 2}));
  // Compression may empty the queue below the count taken at the start: no wait then.
  restless.areas.clear();
  // Without this the waiting request for area 3 would be served below and raise the count.
  Drain();
  c->Refresh();
  c->Refresh();
  c->Refresh();
  XSync(X(), False);
  // Three events are pending at the start, but the first one served absorbs the other two, so the
  // result is 1.
  EXPECT_EQ(DispatchPendingEvents(X()), 1);
  EXPECT_EQ(c->draws.size(), 1u);
}

// The real pointer, driven through XTest: the server's own events make a click.
TEST_F(EventDispatchTest, RealPointerClickThroughTheServer) {
  // The four numbers are not used; the call just requires places to store them.
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(X(), &event, &error, &major, &minor));
  auto c = Make(0, 100, 100);
  c->SetPosition(200, 200);
  ShowAndSettle(*c);
  // Parks the pointer outside the control, which covers 200 to 300 on both axes, so the next
  // motion is certain to cross its edge. The codes are cleared only after this has been handled.
  XTestFakeMotionEvent(X(), DefaultScreen(X()), 10, 10, CurrentTime);
  Pump();
  c->codes.clear();
  XTestFakeMotionEvent(X(), DefaultScreen(X()), 240, 240, CurrentTime);
  // A second point inside the window guarantees a motion after the enter, which the last check
  // relies on.
  XTestFakeMotionEvent(X(), DefaultScreen(X()), 242, 241, CurrentTime);
  XTestFakeButtonEvent(X(), 1, True, CurrentTime);
  XTestFakeButtonEvent(X(), 1, False, CurrentTime);
  XTestFakeMotionEvent(X(), DefaultScreen(X()), 10, 10, CurrentTime);
  Pump();
  // The server may report a motion at the entry point too; each motion at a new point
  // after the enter reports moving again.
  std::vector<int> withoutMoves;
  // Leaves out the moves, whose number depends on the server, so the rest can be compared exactly.
  for (const int code : c->codes) {
    if (code != kMouseMoving) withoutMoves.push_back(code);
  }
  EXPECT_EQ(withoutMoves, (std::vector<int>{kMouseEntered, kMouseLeftDown, kMouseReleased, kMouseLeft}));
  EXPECT_EQ(c->codes[1], kMouseMoving);
}

}  // namespace
}  // namespace velgate::testing
