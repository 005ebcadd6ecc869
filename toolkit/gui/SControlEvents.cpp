// The event function: X events to a control's virtual operations, the mouse and key
// state, repaint messages, and the toolkit's own event delivery.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>

#include "toolkit/gui/SControl.h"
#include "toolkit/gui/SControlRegistry.h"
#include "toolkit/gui/SCursor.h"
#include "toolkit/gui/SDisplay.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/SKeyTable.h"
#include "toolkit/gui/SToolTipData.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SMutex.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

using namespace context;

namespace {

// The limit is inclusive: two presses 359 ms apart make a double press, 360 ms apart they do not.
constexpr unsigned int kDoublePressMs = 359;
// XGrabPointer accepts pointer event bits only, so key events cannot be added to this mask.
constexpr long kGrabEventMask =
    ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask;
// The sum is 0x04 + 0x08 + 0x10 + 0x20 + 0x40 + 0x2000, in the order of the names above.
static_assert(kGrabEventMask == 0x207c);

// Xlib keeps interned atoms per connection, so asking again costs no round trip.
Atom NamedAtom(Display* d, const char* name) { return XInternAtom(d, name, False); }

void SetCursor(SGlobals* globals) {
  if (globals != nullptr && globals->cursor != nullptr) globals->cursor->Set();
}

void FreeCursor(SGlobals* globals) {
  if (globals != nullptr && globals->cursor != nullptr) globals->cursor->Free();
}

// The control that holds the grab gets key, release and motion events of any window.
SControl* GrabTarget(SControl* control) {
  // One load serves both the test and the result, so a grab released by another thread in between
  // cannot turn the result into null.
  SControl* const holder = capture.load();
  return holder != nullptr ? holder : control;
}

// The result is the input record's own array, not a copy: what Modifiers or MousePosition change
// shows up in it at once. It is null when there is no input record, and callers test for that.
bool* FlagsOf(SControl* c) { return c->input != nullptr ? c->input->mouseState : nullptr; }

// Sets the cursor when the pointer lies in the control's client rectangle.
void SetCursorIfPointerIn(Display* d, SControl* over, SGlobals* globals) {
  if (globals == nullptr || over == nullptr || over->window == 0) return;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // The pointer is read relative to the root first and then translated into the window. The query
  // returns False when the pointer is on another screen, and the cursor is then left alone.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(d, DefaultRootWindow(d), over->window, rootX, rootY, &x, &y, &child)) return;
  if (over->clientRect.Contains(Point2{x, y})) SetCursor(globals);
}

// Every further pending event of the type for the window, keeping the last in event.
void CompressPending(Display* d, Window w, int type, XEvent* event) {
  // The check does not wait and takes each match off the queue. With no match, event keeps the one
  // already being handled.
  while (XCheckTypedWindowEvent(d, w, type, event)) {
  }
}

// Notes where a pointer event happened in the target's window (the event's own window, or
// the grab holder's) and returns it.
// (The grab holder's events come in its own window, so a translation is rare.) A wheel
// handed to the parent keeps the child's coordinates.
template <typename PointerEvent>
Point2 NoteEventPosition(SControl* target, const PointerEvent* e, bool translate = true) {
  Point2 p{e->x, e->y};
  if (translate && e->window != target->window && target->window != 0) {
    Display* const d = e->display != nullptr ? e->display : CurrentDisplay();
    Window child = 0;
    int x = 0, y = 0;
    if (d != nullptr) {
      const Window root = e->root != 0 ? e->root : DefaultRootWindow(d);
      // Root coordinates are translated because e->x and e->y belong to the other window. If the
      // translation fails, the event's own coordinates stay in use.
      if (XTranslateCoordinates(d, root, target->window, e->x_root, e->y_root, &x, &y, &child)) p = Point2{x, y};
    }
  }
  if (target->input != nullptr) {
    target->input->eventX = p.x;
    target->input->eventY = p.y;
  }
  return p;
}

int OnKey(SControl* c, XKeyEvent* e, bool press) {
  // The test is on the control whose window got the key, before the grab holder is looked up.
  if (!c->Enabled()) return 1;
  SControl* const target = GrabTarget(c);
  bool* const m = FlagsOf(target);
  static char text[20];  // the text is not used, only the key symbol
  KeySym symbol = NoSymbol;
  // The symbol already takes Shift into account: Shift with the A key gives XK_A, not XK_a.
  // Bindings are compared with this result, so they need the symbol in that form.
  XLookupString(e, text, sizeof(text), &symbol, nullptr);
  const SKeyCode key = MapKeySymbol(static_cast<unsigned long>(symbol));
  if (m != nullptr) {
    // The flags change before the modifiers are computed, so pressing Shift is itself reported
    // with modifier 0x1 and its release without it.
    if (symbol == XK_Shift_L || symbol == XK_Shift_R) m[kMouseShift] = press;
    if (symbol == XK_Control_L || symbol == XK_Control_R) m[kMouseControl] = press;
    if (symbol == XK_Alt_L || symbol == XK_Alt_R) m[kMouseAlt] = press;
  }
  // Shift and Alt together give 0x1 | 0x4 = 0x5.
  const int modifiers = m == nullptr ? 0 : (m[kMouseShift] ? 0x1 : 0) | (m[kMouseControl] ? 0x2 : 0) |
                                               (m[kMouseAlt] ? 0x4 : 0);
  if (press) {
    for (const SKeyBinding& binding : target->keyBindings) {
      if (binding.keySymbol != static_cast<unsigned int>(symbol)) continue;
      unsigned int words[3] = {0, static_cast<unsigned int>(symbol), static_cast<unsigned int>(modifiers)};
      // The words live on this stack frame. Delivery ends before SendEvent returns, so a listener
      // that needs them later has to copy them. The first binding with the symbol ends the search,
      // and KeyStateChanged still runs afterwards.
      target->SendEvent(kEventKeyBinding, kEventKindData, 0, 0.0f, words, target, nullptr);
      break;
    }
  }
  target->KeyStateChanged(key.code, press, modifiers, key.category);
  return 1;
}

int OnWheel(SControl* c, XButtonEvent* e) {
  SControl* target = c;
  const unsigned int both = kStyleWheelToParent | kStyleWheelToParent2;
  // Both bits are required; with just one of them the control handles the wheel itself. A control
  // that passes the wheel on to a missing or disabled parent drops it.
  if ((c->style & both) == both) {
    target = c->parent;
    if (target == nullptr || !target->Enabled()) return 1;
  }
  bool* const m = FlagsOf(target);
  if (m == nullptr) return 1;
  const Point2 at = NoteEventPosition(target, e, false);
  m[kMouseWheel] = true;
  m[kMouseLeftDown] = m[kMouseRightDown] = m[kMouseMiddleDown] = false;
  m[kMouseWheelUp] = e->button == Button4;
  m[kMouseWheelDown] = e->button == Button5;
  // Modifiers runs before the report so that MouseStateChanged finds the Shift, Control and Alt
  // flags of this event in m.
  target->Modifiers(static_cast<int>(e->state));
  target->MouseStateChanged(m, kMouseWheel);
  target->MousePosition(at.x, at.y);
  return 1;
}

// Sets flag `down` for a press; the code, or -1 when it was already set.
int PressCode(bool* m, int down, int clearA, int clearB) {
  // The old flag is read before it is set. That is how a repeated press without a release in
  // between gives -1, which callers take as nothing to report.
  const int code = m[down] ? -1 : down;
  m[down] = true;
  // A negative index means there is no flag to clear; the middle and right presses use it to leave
  // the left button's flag as it is.
  if (clearA >= 0) m[clearA] = false;
  if (clearB >= 0) m[clearB] = false;
  return code;
}

// The three double flags exclude each other: setting one clears the other two.
int DoubleCode(bool* m, unsigned int button) {
  if (button == Button1) return PressCode(m, kMouseLeftDouble, kMouseRightDouble, kMouseMiddleDouble);
  if (button == Button2) return PressCode(m, kMouseMiddleDouble, kMouseLeftDouble, kMouseRightDouble);
  if (button == Button3) return PressCode(m, kMouseRightDouble, kMouseLeftDouble, kMouseMiddleDouble);
  return -1;
}

int OnButtonPress(SControl* c, XButtonEvent* e) {
  SetCursor(c->globals);
  if (!c->Enabled()) return 1;
  // The wheel leaves before the press time and button are stored, so a wheel step between two
  // clicks does not break up a double press.
  if (e->button == Button4 || e->button == Button5) return OnWheel(c, e);
  bool* const m = FlagsOf(c);
  if (m == nullptr) return 0;
  const Point2 at = NoteEventPosition(c, e);
  SInput* const in = c->input;
  int code = -1;
  if (e->button == Button1) code = PressCode(m, kMouseLeftDown, kMouseRightDown, kMouseMiddleDown);
  if (e->button == Button2) code = PressCode(m, kMouseMiddleDown, kMouseRightDown, -1);
  if (e->button == Button3) code = PressCode(m, kMouseRightDown, kMouseMiddleDown, -1);
  int doubleCode = -1;
  const unsigned int time = static_cast<unsigned int>(e->time);
  // A stored time of 0 stands for no earlier press. The unsigned difference also holds when the
  // server's millisecond clock wraps: from 0xFFFFFF00 to 0x64 it is 0x164 = 356, still a double
  // press.
  if (in->lastPressTime != 0 && time - in->lastPressTime <= kDoublePressMs && e->button == in->lastButton) {
    doubleCode = DoubleCode(m, e->button);
  }
  in->lastPressTime = time;
  in->lastButton = e->button;
  m[kMouseInside] = true;
  m[kMouseEntered] = m[kMouseLeft] = m[kMouseReleased] = m[kMouseWheel] = false;
  c->Modifiers(static_cast<int>(e->state));
  // A double press replaces the plain report, so an override gets one call for it, although the
  // button's down flag is set as well.
  if (doubleCode >= 0) {
    c->MouseStateChanged(m, doubleCode);
  } else if (code >= 0) {
    c->MouseStateChanged(m, code);
  }
  // The grab follows the press report. The code kMouseGrabbed is sent both for taking and for
  // releasing the grab, and also when the grab failed; the flag in m tells which state holds.
  if ((c->style & kStyleGrabOnPress) != 0 && !m[kMouseGrabbed]) {
    c->MouseSetCapture();
    c->MouseStateChanged(m, kMouseGrabbed);
  }
  c->MousePosition(at.x, at.y);
  return 0;
}

int OnButtonRelease(SControl* c, XButtonEvent* e) {
  if (!c->Enabled()) return 1;
  SControl* const target = GrabTarget(c);
  bool* const m = FlagsOf(target);
  if (m == nullptr) return 0;
  const Point2 at = NoteEventPosition(target, e);
  // Read before it is set, so a second release without a press in between is not reported again.
  const bool wasReleased = m[kMouseReleased];
  m[kMouseReleased] = true;
  m[kMouseMoving] = m[kMouseLeftDown] = m[kMouseRightDown] = m[kMouseMiddleDown] = false;
  m[kMouseLeftDouble] = m[kMouseRightDouble] = m[kMouseMiddleDouble] = m[kMouseWheel] = false;
  if (m[kMouseInside]) {
    m[kMouseEntered] = m[kMouseLeft] = false;
    SetCursor(target->globals);
  } else {
    m[kMouseEntered] = false;
    m[kMouseLeft] = true;
    FreeCursor(target->globals);
  }
  target->Modifiers(static_cast<int>(e->state));
  if (!wasReleased) target->MouseStateChanged(m, kMouseReleased);
  target->MousePosition(at.x, at.y);
  // The grab ends after the release report, so that override still runs while its control holds
  // the pointer. If the override has released the grab itself, the flag is false and nothing more
  // is sent.
  if ((target->style & kStyleGrabOnPress) != 0 && m[kMouseGrabbed]) {
    target->MouseReleaseCapture();
    target->MouseStateChanged(m, kMouseGrabbed);
  }
  return 0;
}

int OnMotion(SControl* c, XMotionEvent* e) {
  SetCursor(c->globals);
  if (!c->Enabled()) return 1;
  SControl* const target = GrabTarget(c);
  bool* const m = FlagsOf(target);
  if (m == nullptr) return 0;
  const Point2 at = NoteEventPosition(target, e);
  if (!m[kMouseInside]) {
    m[kMouseEntered] = m[kMouseMoving] = m[kMouseWheel] = false;
    target->Modifiers(static_cast<int>(e->state));
  } else {
    // kMouseMoving is reported when motion starts, not for each step; the steps go to
    // MousePosChanged. kMouseEntered is tested too because MousePosition, called on entry, may
    // already have set the moving flag, which would hide the first motion.
    const bool report = m[kMouseEntered] || !m[kMouseMoving];
    m[kMouseEntered] = false;
    m[kMouseMoving] = true;
    m[kMouseWheel] = false;
    target->Modifiers(static_cast<int>(e->state));
    if (report) target->MouseStateChanged(m, kMouseMoving);
  }
  // Also called when the pointer is outside, so the last position stays current. It sets
  // kMouseMoving anew by comparing with that position.
  target->MousePosition(at.x, at.y);
  return 0;
}

// Root-relative position of a point of the control's window, plus the tooltip's offset.
Point2 TooltipCandidate(SControl* c, int x, int y) {
  Point2 p{x, y};
  c->GetClient2Screen(p);
  const Point2 offset = c->tooltip->GetOffset();
  return Point2{p.x + offset.x, p.y + offset.y};
}

void ShowTooltipOnEnter(SControl* c) {
  SToolTipData* const tip = c->tooltip;
  const Rect2& text = tip->TextRect();
  // The tooltip's box is the text plus 48 across and 16 down. A control of 100 by 20 with a text
  // of 52 by 14 gives tw = 100 and th = 30.
  const int tw = text.Width() + 48;
  const int th = text.Height() + 16;
  const int cw = c->windowRect.Width();
  const int ch = c->windowRect.Height();
  const Rect2 b = ProcessDisplayLayout().bounds;
  // The tooltip data outlives one showing, so a flip left from the last time has to be cleared
  // first.
  tip->SetFlipped(false);
  Point2 at{0, 0};
  // Placements 0 to 3 are above, right, below and left, each with a gap of 3. When the candidate
  // leaves the display bounds, the opposite side is taken. With the sizes above, placement 0
  // starts at (0, -33) and flips to (0, 23). Centring also works for a tip wider than its control:
  // (40 - 100) >> 1 = -30.
  switch (tip->placement) {
    case 0:
      at = TooltipCandidate(c, (cw - tw) >> 1, -th - 3);
      if (at.y < b.top) {
        tip->SetFlipped(true);
        at = TooltipCandidate(c, (cw - tw) >> 1, ch + 3);
      }
      break;
    case 1:
      at = TooltipCandidate(c, cw + 3, (ch - th) >> 1);
      if (at.x + text.Width() > b.right) {
        tip->SetFlipped(true);
        at = TooltipCandidate(c, -3 - tw, (ch - th) >> 1);
      }
      break;
    case 2:
      at = TooltipCandidate(c, (cw - tw) >> 1, ch + 3);
      if (at.y + text.Height() > b.bottom) {
        tip->SetFlipped(true);
        at = TooltipCandidate(c, (cw - tw) >> 1, -th - 3);
      }
      break;
    case 3:
      at = TooltipCandidate(c, -3 - tw, (ch - th) >> 1);
      if (at.x < b.left) {
        tip->SetFlipped(true);
        at = TooltipCandidate(c, cw + 3, (ch - th) >> 1);
      }
      break;
    default:
      break;
  }
  c->ShowTooltip(at);
}

int OnCrossing(SControl* c, XCrossingEvent* e, bool enter) {
  if (enter) {
    SetCursor(c->globals);
  } else {
    FreeCursor(c->globals);
  }
  if (!c->Enabled()) return 1;
  // Starting or ending a grab can itself cause crossing events. Ignoring them while a control
  // holds the pointer keeps its inside and button flags as they were.
  if (capture.load() != nullptr) return 1;
  bool* const m = FlagsOf(c);
  if (m == nullptr) return 0;
  const Point2 at = NoteEventPosition(c, e);
  int code = -1;
  const bool tooltipOn = c->tooltip != nullptr && (c->state & kStateTooltip) != 0;
  if (enter) {
    // A code is chosen only when the flag changes, so a repeated enter updates the position but
    // sends no second report. Leaving works the same way.
    if (!m[kMouseEntered]) code = kMouseEntered;
    m[kMouseInside] = m[kMouseEntered] = true;
    m[kMouseLeft] = false;
    if (tooltipOn) ShowTooltipOnEnter(c);
  } else {
    if (!m[kMouseLeft]) code = kMouseLeft;
    m[kMouseEntered] = m[kMouseInside] = false;
    m[kMouseLeft] = true;
    if (tooltipOn) c->HideTooltip();
  }
  // Without a grab a crossing forgets held buttons, so a drag that leaves and comes back does not
  // go on as a press.
  if (!m[kMouseGrabbed]) {
    m[kMouseLeftDown] = m[kMouseRightDown] = m[kMouseMiddleDown] = false;
    m[kMouseLeftDouble] = m[kMouseRightDouble] = m[kMouseMiddleDouble] = false;
  }
  m[kMouseWheel] = false;
  c->Modifiers(static_cast<int>(e->state));
  if (code >= 0) c->MouseStateChanged(m, code);
  c->MousePosition(at.x, at.y);
  // This only sends a message; the outlines are drawn when it comes back through eventProc.
  if ((c->style & kStyleCrossingOutlines) != 0) c->RefreshOutlines();
  return 0;
}

int OnFocusOut(SControl* c) {
  if ((c->style & kStylePopup) != 0) {
    bool* const m = FlagsOf(c);
    // MouseReleaseCapture clears the holder whoever it is, so this test keeps a popup from ending
    // another control's grab.
    if (capture.load() == c) {
      c->MouseReleaseCapture();
      if (m != nullptr) c->MouseStateChanged(m, kMouseGrabbed);
    }
    // The grab is given up before the menu closes, while the control still has its window to
    // report to.
    if ((c->style & kStyleMenu) != 0) c->CloseMenu();
  }
  c->Focussing(false);
  return 0;
}

// Runs a drawing call with the display locked, then flushes.
template <typename Paint>
int PaintLocked(Display* d, Paint paint) {
  // The same thread may lock again, so paint can call Xlib freely. Lock and unlock are plain
  // calls, so paint has to return normally or the display stays locked.
  XLockDisplay(d);
  paint();
  XFlush(d);
  XUnlockDisplay(d);
  return 1;
}

int OnClientMessage(SControl* c, Display* d, XClientMessageEvent* e) {
  const Atom type = e->message_type;
  if (type == NamedAtom(d, "WM_PAINT_REGION")) {
    // The item is a hand-over token (sign-extended by Xlib on 64-bit builds); a message
    // that another client made up, or one that was already drawn, draws nothing.
    SDrawRegion* region = nullptr;
    // The mask undoes the sign extension: token 0x80000001 arrives as 0xffffffff80000001 and would
    // not be found without it.
    if (!TakeRegion(c->window, static_cast<unsigned long>(e->data.l[1]) & 0xffffffffUL, &region)) return 1;
    return PaintLocked(d, [&] { c->DrawRegion(region); });
  }
  if (type == NamedAtom(d, "WM_PAINT_AREA")) {
    const auto area = static_cast<unsigned int>(e->data.l[1]);
    return PaintLocked(d, [&] { c->DrawArea(area); });
  }
  if (type == NamedAtom(d, "WM_PAINT_OUTLINES")) {
    // The outline is in the window's own coordinates, so a windowRect of (30, 40, 130, 90) becomes
    // (0, 0, 100, 50). The current size is used, not the one sent with the message.
    const Rect2 outline{0, 0, c->windowRect.Width(), c->windowRect.Height()};
    return PaintLocked(d, [&] { c->DrawOutlines(outline); });
  }
  if (type == NamedAtom(d, "WM_MENU_ENTERED") || type == NamedAtom(d, "WM_MENU_LEFT")) return 1;
  if (type == NamedAtom(d, "WM_PROTOCOLS")) {
    // The order matters for a control with both styles: a popup outside the root closes as a
    // dialog and never reaches Stop.
    if ((c->style & kStylePopup) != 0 && (c->style & kStyleUnderRoot) == 0) {
      c->CloseDialog();
      return 1;
    }
    if ((c->style & kStyleApplication) != 0) {
      c->Stop();
      return 1;
    }
  }
  return 0;
}

int Dispatch(SControl* c, Display* d, XEvent* event) {
  switch (event->type) {
    case KeyPress:
      return OnKey(c, &event->xkey, true);
    case KeyRelease:
      return OnKey(c, &event->xkey, false);
    case ButtonPress:
      return OnButtonPress(c, &event->xbutton);
    case ButtonRelease:
      return OnButtonRelease(c, &event->xbutton);
    case MotionNotify:
      return OnMotion(c, &event->xmotion);
    case EnterNotify:
      return OnCrossing(c, &event->xcrossing, true);
    case LeaveNotify:
      return OnCrossing(c, &event->xcrossing, false);
    case FocusIn:
      c->Focussing(true);
      SetCursorIfPointerIn(d, c, c->globals);
      return 0;
    case FocusOut:
      return OnFocusOut(c);
    case Expose:
      // MapNotify sets this bit, so exposures handled before it draw nothing.
      if ((c->state & kStateMapped) == 0) return 0;
      XLockDisplay(d);
      // One Draw covers the whole client rectangle, so the waiting exposures can be dropped. For
      // the same reason a RefreshRectangle request also repaints everything.
      CompressPending(d, c->window, Expose, event);
      c->Draw(c->clientRect);
      XFlush(d);
      XUnlockDisplay(d);
      return 0;
    case MapNotify:
      SetCursorIfPointerIn(d, c, c->globals);
      c->state |= kStateMapped;
      return 0;
    case UnmapNotify:
      // With this window gone the pointer may now lie over the parent, so the parent's rectangle
      // is tested.
      if (c->parent != nullptr) SetCursorIfPointerIn(d, c->parent, c->globals);
      c->state &= ~kStateMapped;
      return 0;
    case ConfigureNotify: {
      // Only the newest geometry counts; the fields are read after this call because it overwrites
      // event. A window at (10, 20) of 300 by 200 gives windowRect (10, 20, 310, 220) and
      // clientRect (0, 0, 300, 200).
      CompressPending(d, c->window, ConfigureNotify, event);
      const XConfigureEvent& e = event->xconfigure;
      c->windowRect = Rect2{e.x, e.y, e.x + e.width, e.y + e.height};
      c->clientRect = Rect2{0, 0, e.width, e.height};
      return 0;
    }
    case DestroyNotify:
      // Someone else destroyed our window (a host destroys its window, and ours inside it,
      // before or instead of closing the editor): the control forgets it, so nothing of ours
      // asks the server about it again.
      if (event->xdestroywindow.window == c->window) {
        // The registry entry goes first, while c->window still holds the id it is filed under.
        UnregisterControl(c->window, c);
        c->window = 0;
        c->state &= ~kStateMapped;
        SControl* self = c;
        // The exchange clears the grab only if this control holds it. It writes the actual holder
        // into its first argument on failure, hence the separate variable self.
        if (capture.compare_exchange_strong(self, nullptr) && c->input != nullptr) {
          c->input->mouseState[kMouseGrabbed] = false;
        }
      }
      return 0;
    case NoExpose:
      return 1;
    case MappingNotify:
      // A change of pointer buttons does not touch the key tables. For the other requests Xlib has
      // to refresh them, or XLookupString in OnKey would go on using the old layout.
      if (event->xmapping.request == MappingPointer) return 0;
      XRefreshKeyboardMapping(&event->xmapping);
      return 1;
    case ClientMessage:
      return OnClientMessage(c, d, &event->xclient);
    default:
      return 0;
  }
}

// Repaint requests go out only while the control is mapped and has a window.
bool MaySendRepaint(const SControl* c) {
  return (c->state & kStateMapped) != 0 && c->window != 0 && CurrentDisplay() != nullptr;
}

void SendToSelf(SControl* c, XEvent& event, long mask) {
  Display* const d = CurrentDisplay();
  event.xany.display = d;
  event.xany.window = c->window;
  // With an empty mask the server sends the event to the client that created the window; with
  // ExposureMask it goes to the clients that selected exposures there.
  XSendEvent(d, c->window, False, mask, &event);
}

void SendPaintMessage(SControl* c, const char* type, long item1, long item3, long item4) {
  if (!MaySendRepaint(c)) return;
  Display* const d = CurrentDisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.message_type = NamedAtom(d, type);
  // Format 32 carries 32 bits per item, so whatever is put into an item has to fit that width.
  event.xclient.format = 32;
  event.xclient.data.l[1] = item1;
  event.xclient.data.l[3] = item3;
  event.xclient.data.l[4] = item4;
  SendToSelf(c, event, NoEventMask);
}

}  // namespace

int SControl::eventProc(XEvent* event) {
  if (event == nullptr || event->xany.window == 0) return 0;
  // Taken before the lookup and held until Dispatch returns, so a thread that needs the same lock
  // cannot remove the control in between.
  const threading::SToolkitGuard hold;
  SControl* const control = FindControl(event->xany.window);
  // A control whose clean-up has begun has lost its drawing context and input record.
  if (control == nullptr || control->cleaning.load()) return 0;
  Display* const d = event->xany.display != nullptr ? event->xany.display : CurrentDisplay();
  if (d == nullptr) return 0;
  return Dispatch(control, d, event);
}

// Repaint requests: each sends an event to the control's own window; it comes back
// through the event function, which draws. Dropped while the control is not mapped.

void SControl::Refresh() {
  if (!MaySendRepaint(this)) return;
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.width = windowRect.Width();
  event.xexpose.height = windowRect.Height();
  SendToSelf(this, event, ExposureMask);
  // Only this request flushes. The other repaint requests wait in Xlib's output buffer until
  // something else sends it.
  XFlush(CurrentDisplay());
}

void SControl::RefreshRectangle(const Rect2& r) {
  if (!MaySendRepaint(this)) return;
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.x = r.left;
  event.xexpose.y = r.top;
  event.xexpose.width = r.Width();
  event.xexpose.height = r.Height();
  SendToSelf(this, event, ExposureMask);
}

// The region itself never travels through the server: a client message cannot be trusted
// with an address, and a 64-bit one does not fit its 32-bit items.
void SControl::RefreshRegion(SDrawRegion* region) {
  // SendPaintMessage tests this as well, but only after the region has been handed over; without
  // the early test a dropped message would leave a region that no one takes.
  if (!MaySendRepaint(this)) return;
  SendPaintMessage(this, "WM_PAINT_REGION", static_cast<long>(HandOverRegion(window, region)), 0, 0);
}

void SControl::RefreshArea(unsigned int area) { SendPaintMessage(this, "WM_PAINT_AREA", static_cast<long>(area), 0, 0); }

void SControl::RefreshOutlines() {
  SendPaintMessage(this, "WM_PAINT_OUTLINES", 0, windowRect.Width(), windowRect.Height());
}

// Mouse and keyboard.

void SControl::MousePosition(int x, int y) {
  if (input == nullptr) return;
  SInput& in = *input;
  // An unchanged position counts as rest: the deltas become 0 and MousePosChanged is not called.
  if (x == in.lastX && y == in.lastY) {
    in.deltaX = in.deltaY = 0;
    in.mouseState[kMouseMoving] = false;
    return;
  }
  in.deltaX = x - in.lastX;
  in.deltaY = y - in.lastY;
  in.lastX = x;
  in.lastY = y;
  in.mouseState[kMouseMoving] = true;
  // The record is complete before the virtual call, so an override reads the new position there.
  // From (10, 10) to (13, 8) it gets 3 and -2.
  MousePosChanged(in.deltaX, in.deltaY);
}

bool* SControl::MouseState() { return input != nullptr ? input->mouseState : nullptr; }
void SControl::MouseStateChanged(bool*, int) {}
void SControl::MousePosChanged(int, int) {}
bool SControl::MouseTracking() { return input != nullptr && input->mouseState[kMouseTracking]; }

// Serves both the X event state and the stored keyState, so the two have to use the same bit
// layout.
static void FlagsFromKeyState(SInput* in, unsigned int bits) {
  if (in == nullptr) return;
  in->mouseState[kMouseShift] = (bits & kKeyShift) != 0;
  in->mouseState[kMouseControl] = (bits & kKeyControl) != 0;
  in->mouseState[kMouseAlt] = (bits & kKeyAlt) != 0;
}

int SControl::Modifiers(int xState) {
  FlagsFromKeyState(input, static_cast<unsigned int>(xState));
  return xState;
}

void SControl::KeyStateChanged(int, bool, int, int) {}

void SControl::UpdateModifiers(int, bool) {
  // Both arguments are ignored; the flags are rebuilt from the stored keyState.
  if (input != nullptr) FlagsFromKeyState(input, input->keyState);
}

int SControl::Key(int, bool) { return 1; }

void SControl::KeyStateSet(int keyState) {
  if (input == nullptr) return;
  input->keyState = static_cast<unsigned int>(keyState);
  FlagsFromKeyState(input, input->keyState);
}

int SControl::KeyStateGet() const { return input != nullptr ? static_cast<int>(input->keyState) : 0; }
int SControl::KeyPressed(int) const { return 0; }
int SControl::KeyToggled(int) const { return 0; }

void SControl::MouseSetCapture() {
  // The holder is recorded before the server is asked and taken back if the grab fails.
  capture.store(this);
  if (input != nullptr) input->mouseState[kMouseGrabbed] = true;
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  // With owner_events False the server reports the pointer relative to this window, even over
  // other windows of the program.
  const int grabbed = XGrabPointer(d, window, False, kGrabEventMask, GrabModeAsync, GrabModeAsync, None, None,
                                   CurrentTime);
  if (grabbed == GrabSuccess) return;
  SControl* self = this;
  // Takes back only this control's own entry; a holder that another thread has set meanwhile
  // stays.
  capture.compare_exchange_strong(self, nullptr);
  if (input != nullptr) input->mouseState[kMouseGrabbed] = false;
  std::fprintf(stderr, "Error: Mouse Capture failed%s\n", grabbed == GrabNotViewable ? " (win not viewable)." : ".");
}

void SControl::MouseReleaseCapture() {
  if (input != nullptr) input->mouseState[kMouseGrabbed] = false;
  capture.store(nullptr);
  Display* const d = CurrentDisplay();
  if (d != nullptr) XUngrabPointer(d, CurrentTime);
}

// Toolkit events.

static unsigned int Deliver(SEventHandler* handler, SEvent* record, threading::SMutexID* mutex) {
  unsigned int delivered = 0;
  // Index and length are read again after each call: a listener may unregister.
  for (std::size_t i = 0; i < handler->listeners.size(); ++i) {
    SControl* const listener = handler->listeners[i];
    if (listener == nullptr) continue;
    // The mutex is held for one listener at a time, so other threads can get in between two calls.
    if (mutex != nullptr) mutex->Lock();
    listener->ParseEvent(record);
    if (mutex != nullptr) mutex->Unlock();
    ++delivered;
  }
  return delivered;
}

unsigned int SControl::SendEvent(int type, unsigned int kind, int value, float floatValue, void* data,
                                 SControl* sender, threading::SMutexID* mutex) {
  // The control's single event record is reused: a listener that keeps the pointer sees the values
  // of the next event, and so do later listeners if one sends again from this control. clock()
  // counts processor time, not elapsed time.
  event.ticks = static_cast<unsigned int>(clock());
  PrepareEvent(event, type, kind, value, floatValue, data, sender, mutex);
  SEventHandler* const handler = events.GetEventHandler(type);
  if (handler == nullptr) return 0;
  return Deliver(handler, &event, mutex);
}

unsigned int SControl::SendEvent(SEvent* record) {
  if (record == nullptr) return 0;
  SEventHandler* const handler = events.GetEventHandler(record->type);
  if (handler == nullptr) return 0;
  // The caller's record goes out as it is, with its own mutex and without a new time stamp; the
  // control's own event stays untouched.
  return Deliver(handler, record, record->mutex);
}

void SControl::AddEventListener(SControl* listener, int type) { events.EnableListener(listener, type); }
void SControl::RemoveEventListener(SControl* listener, int type) { events.DisableListener(listener, type); }
void SControl::EnableEventHandler(int type) { events.EnableHandler(type); }
void SControl::DisableEventHandler(int type) { events.DisableHandler(type); }
bool SControl::EventHandled(int type) const { return events.EventHandled(type); }

}  // namespace quil::gui
