// SControl: window creation, geometry, showing and hiding, focus, shapes and the
// control's life cycle.
#include "toolkit/gui/SControl.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstring>

#include "toolkit/gui/SControlRegistry.h"
#include "toolkit/gui/SDisplay.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/SToolTipData.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawing.h"
#include "toolkit/threading/SToolkitLock.h"

namespace quil::gui {

bool SControl::xerror = false;
std::atomic<SControl*> capture{nullptr};

namespace {

constexpr long kControlEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                   EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask |
                                   ExposureMask | VisibilityChangeMask | StructureNotifyMask | FocusChangeMask |
                                   PropertyChangeMask | OwnerGrabButtonMask;
static_assert(kControlEventMask == 0x163a07f);
// Keys and buttons that a popup does not select stop at the popup instead of travelling up to its
// parent window; with kPopupEventMask, which selects none of them, they are dropped.
constexpr long kPopupDoNotPropagate =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask;
static_assert(kPopupDoNotPropagate == 0x200f);
constexpr long kPopupEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask;
static_assert(kPopupEventMask == 0x228000);

// X refuses windows of width or height 0.
unsigned int XExtent(int value) { return value > 0 ? static_cast<unsigned int>(value) : 1u; }

void SetNames(Display* d, Window w, const char* text) {
  const char* const name = text != nullptr ? text : "";
  XTextProperty property{};
  property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(name));
  property.encoding = XA_STRING;
  property.format = 8;
  property.nitems = std::strlen(name);
  XSetWMName(d, w, &property);
  XStoreName(d, w, name);
  XSetIconName(d, w, name);
  XSetWMIconName(d, w, &property);
}

void SetFixedSizeHints(Display* d, Window w, int width, int height) {
  XSizeHints hints{};
  hints.flags = PSize | PMinSize | PMaxSize | PResizeInc;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  hints.width_inc = hints.height_inc = 0;
  XSetWMNormalHints(d, w, &hints);
}

// Xlib takes format 32 data as an array of long even where long has 64 bits, and sends the low 32
// bits of each. Passing 32-bit integers here would make it read past the array on 64-bit builds.
void SetLongs(Display* d, Window w, Atom property, Atom type, const long* items, int count) {
  XChangeProperty(d, w, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items), count);
}

// Asks window managers for an undecorated window; hints whose atom the server does not
// know are skipped.
void SetUndecoratedHints(Display* d, Window w) {
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", True);
  if (motif != None) {
    const long hints[4] = {2, 0, 0, 0};
    SetLongs(d, w, motif, motif, hints, 4);
  }
  const Atom gnome = XInternAtom(d, "_WIN_HINTS", True);
  if (gnome != None) {
    const long hints[1] = {0};
    SetLongs(d, w, gnome, gnome, hints, 1);
  }
  const Atom kwm = XInternAtom(d, "KWM_WIN_DECORATION", True);
  if (kwm != None) {
    const long hints[1] = {2};
    SetLongs(d, w, kwm, kwm, hints, 1);
  }
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", True);
  if (type != None) {
    const long types[2] = {static_cast<long>(XInternAtom(d, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", True)),
                           static_cast<long>(XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", True))};
    SetLongs(d, w, type, XA_ATOM, types, 2);
  }
}

// _XEventProc holds the address of the event function as 32-bit items, low half first:
// one item on 32-bit builds, two on 64-bit ones.
void SetEventProcProperty(Display* d, Window w) {
  const Atom atom = XInternAtom(d, "_XEventProc", False);
  const auto address = reinterpret_cast<unsigned long long>(&SControl::eventProc);
  constexpr int kItems = static_cast<int>(sizeof(void*) / 4);
  // On a 64-bit build the address 0x7f1234567890 becomes 0x34567890 followed by 0x7f12. A 32-bit
  // build fills both elements too but passes a count of 1, so only the low half is written.
  long items[2] = {static_cast<long>(address & 0xffffffffULL), static_cast<long>((address >> 32) & 0xffffffffULL)};
  SetLongs(d, w, atom, atom, items, kItems);
}

Atom DeleteWindowProtocol(Display* d, Window w) {
  Atom atom = XInternAtom(d, "WM_DELETE_WINDOW", True);
  XSetWMProtocols(d, w, &atom, 1);
  return atom;
}

Window ParentOrArgument(SControl* parent, Window argument, Window root) {
  if (parent != nullptr && parent->window != 0) return parent->window;
  return argument != 0 ? argument : root;
}

}  // namespace

// Both constructors start here, because later code relies on these zeros: CreateContexts allocates
// only into null pointers, CleanUp deletes whatever the pointers hold, and ReleaseWindow and the
// geometry methods take window 0 to mean that there is no X window.
void SControl::InitFields() {
  globals = nullptr;
  parent = nullptr;
  menuWord = 0;
  id = 0;
  timerId = 0;
  windowRect = Rect2{};
  clientRect = Rect2{};
  style = 0;
  state = kStateEnabled | 0x8;  // 9: enabled, and bit 0x8, which nothing reads
  drawing = nullptr;
  input = nullptr;
  timer = nullptr;
  idleTimer = nullptr;
  tooltip = nullptr;
  cleaning.store(false);
  cleanedUp = false;
  alwaysEnabled = false;
  window = 0;
  parentWindow = 0;
  previousFocus = 0;
  deleteAtom = 0;
}

SControl::SControl() { InitFields(); }

SControl::SControl(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
                   Window parentXWindow, bool flag) {
  InitFields();
  Create(g, p, i, n, st, x, y, w, h, parentXWindow, flag);
}

// Fills in the fields first, then makes the window, registers it and builds the contexts; it
// returns 0 without a display or window and 1 otherwise. The constructor drops that result, so its
// callers have to look at window. The rectangles exclude their right and bottom edges: x 10 and w
// 100 give right 110. The final bool is ignored.
int SControl::Create(SGlobals* g, SControl* p, unsigned int i, const char* n, int st, int x, int y, int w, int h,
                     Window parentXWindow, bool) {
  globals = g;
  parent = p;
  style = static_cast<unsigned int>(st);
  state |= kStateMapped;
  id = i;
  name = n;
  windowRect = Rect2{x, y, x + w, y + h};
  clientRect = Rect2{0, 0, w, h};
  previousFocus = 0;
  cleaning.store(false);
  cleanedUp = false;
  alwaysEnabled = false;

  Display* const d = CurrentDisplay();
  if (d == nullptr) return 0;
  const Window root = DefaultRootWindow(d);
  const unsigned int border = (style & kStyleDecorated) != 0 ? 3 : 0;
  const Bool overrideRedirect = (style & kStyleDecorated) != 0 ? False : True;
  XSetWindowAttributes attributes{};
  attributes.event_mask = kControlEventMask;
  const bool topLevel = (style & (kStyleApplication | kStylePopup)) != 0;

  // This branch is tested first, so a style with both top-level bits makes an application window,
  // and that hangs under the root whatever the parent arguments say.
  if ((style & kStyleApplication) != 0) {
    attributes.override_redirect = overrideRedirect;
    attributes.save_under = True;
    parentWindow = root;
    window = XCreateWindow(d, root, x, y, XExtent(w), XExtent(h), border, CopyFromParent, CopyFromParent,
                           CopyFromParent, CWSaveUnder | CWOverrideRedirect | CWEventMask, &attributes);
    deleteAtom = DeleteWindowProtocol(d, window);
  } else if ((style & kStylePopup) != 0) {
    parentWindow = (style & kStyleUnderRoot) != 0 ? root : ParentOrArgument(parent, parentXWindow, root);
    attributes.do_not_propagate_mask = kPopupDoNotPropagate;
    attributes.save_under = True;
    attributes.override_redirect = overrideRedirect;
    const int screen = DefaultScreen(d);
    window = XCreateWindow(d, parentWindow, x, y, XExtent(w), XExtent(h), border, DefaultDepth(d, screen),
                           InputOutput, DefaultVisual(d, screen),
                           CWSaveUnder | CWOverrideRedirect | CWEventMask | CWDontPropagate, &attributes);
    // Replaces the full mask given at creation. Unless the style asks for all input, the popup
    // then hears only of exposure, structure and focus changes.
    XSelectInput(d, window, (style & kStyleAllInput) != 0 ? kControlEventMask : kPopupEventMask);
    deleteAtom = DeleteWindowProtocol(d, window);
  } else {
    XFlush(d);
    parentWindow = ParentOrArgument(parent, parentXWindow, root);
    attributes.override_redirect = True;
    window = XCreateWindow(d, parentWindow, x, y, XExtent(w), XExtent(h), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  }
  if (window == 0) return 0;

  if (topLevel) {
    SetNames(d, window, name.buffer);
    if ((style & kStyleNoSizeHints) == 0) SetFixedSizeHints(d, window, w, h);
  }
  if ((style & kStyleDecorated) == 0) SetUndecoratedHints(d, window);

  // _QUILWND is still written for other clients, but it holds the registry's token, not
  // the address: the event function finds controls only through the registry.
  {
    const threading::SToolkitGuard hold;
    const long token = static_cast<long>(RegisterControl(window, this));
    const Atom quilWnd = XInternAtom(d, "_QUILWND", False);
    SetLongs(d, window, quilWnd, quilWnd, &token, 1);
  }
  SetEventProcProperty(d, window);

  CreateContexts();
  // The mapped bit set at the top lets this call go through to X and is then cleared, so a new
  // control starts out hidden until Show() is called.
  Hide();
  return 1;
}

// Unregisters before destroying, so that a lookup cannot return this control for a window that is
// already gone. Clearing window makes a second call do nothing.
void SControl::ReleaseWindow() {
  if (window == 0) return;
  {
    // The destructor already holds this lock when it gets here, so the guard has to allow nested
    // use on one thread.
    const threading::SToolkitGuard hold;
    UnregisterControl(window, this);
  }
  Display* const d = CurrentDisplay();
  if (d != nullptr) XDestroyWindow(d, window);
  window = 0;
}

SControl::~SControl() {
  // Another thread may be dispatching to this control: wait for it, and keep the
  // registry from handing the control out while it goes.
  const threading::SToolkitGuard hold;
  cleaning.store(true);
  SControl::CleanUp();
  // compare_exchange_strong overwrites its first argument when the comparison fails, hence the
  // local copy; a capture held by another control is left alone.
  SControl* self = this;
  capture.compare_exchange_strong(self, nullptr);
  ReleaseWindow();
}

void SControl::CreateContexts() {
  if (drawing == nullptr) drawing = new context::SDrawing(this, globals);
  if (input == nullptr) input = new context::SInput();
}

void SControl::CleanRessources() { cleaning.store(true); }

// Runs once: cleanedUp turns later calls, including the destructor's, into no-ops. The window is
// hidden and the timers and grab are dealt with while drawing and input still exist. The X window
// itself survives until ReleaseWindow.
void SControl::CleanUp() {
  if (cleanedUp) return;
  cleaning.store(true);
  PrepareCleanUp();
  DestroyIdleTimer();
  StopTimer(true);
  if ((style & kStyleGrabOnPress) != 0) {
    // Either record of a grab is enough, the process-wide one or the flag in input; both are read
    // before input is reset and deleted.
    const bool holdsGrab = capture.load() == this || (input != nullptr && input->mouseState[context::kMouseGrabbed]);
    if (holdsGrab) MouseReleaseCapture();
    if (input != nullptr) input->Reset();
  }
  delete tooltip;
  tooltip = nullptr;
  delete drawing;
  drawing = nullptr;
  delete input;
  input = nullptr;
  cleanedUp = true;
}

void SControl::PrepareCleanUp() {
  if (window != 0) Hide();
}

void SControl::LoadControls() {}

// wasShown has to be read before Hide, which clears the bit. The coordinates are relative to the
// old parent and are reused unchanged, so a control at 20,30 ends up at 20,30 in the new one, or
// at 0,0 if they cannot be read. A newParent of 0 means the root.
void SControl::Reparent(Window newParent) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  const bool wasShown = (state & kStateMapped) != 0;
  Hide();
  parentWindow = newParent != 0 ? newParent : DefaultRootWindow(d);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, window, &attributes) == 0) attributes.x = attributes.y = 0;
  XReparentWindow(d, window, parentWindow, attributes.x, attributes.y);
  if (wasShown) Show();
}

void SControl::ReparentChildren() {}

void SControl::Inherit(Window from) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0 || from == 0) return;
  XWindowAttributes source{};
  if (XGetWindowAttributes(d, from, &source) == 0) return;
  XSetWindowAttributes applied{};
  applied.save_under = source.save_under;
  applied.override_redirect = source.override_redirect;
  applied.do_not_propagate_mask = source.do_not_propagate_mask;
  // all_event_masks combines what every client selected on the source window, so it replaces this
  // control's own mask with that union.
  applied.event_mask = source.all_event_masks;
  XChangeWindowAttributes(d, window, CWSaveUnder | CWOverrideRedirect | CWEventMask | CWDontPropagate, &applied);
}

void SControl::SetType(int) {}

// Changes this control's bit only. Children need no update, because Enabled() asks the parent each
// time.
void SControl::Enable(bool enable) {
  state = enable ? (state | kStateEnabled) : (state & ~kStateEnabled);
  Refresh();
}

void SControl::EnableChildren(bool) {}

// The bit records what was asked of X, not what the server has done. Without a display or window
// it stays clear, so a later call tries again.
void SControl::Show() {
  if ((state & kStateMapped) != 0) return;
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  XMapRaised(d, window);
  state |= kStateMapped;
  Refresh();
}

void SControl::Hide() {
  Display* const d = CurrentDisplay();
  if ((state & kStateMapped) != 0 && d != nullptr && window != 0) XUnmapWindow(d, window);
  state &= ~kStateMapped;
}

void SControl::Reset() {}
void SControl::Toggle() {}

// Shifts by a distance, whereas SetPosition takes a target: left 10 and top 20 moved by 5,-3
// become 15 and 17. The rectangle is updated even without a window.
void SControl::Move(int dx, int dy) {
  windowRect.left += dx;
  windowRect.right += dx;
  windowRect.top += dy;
  windowRect.bottom += dy;
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) XMoveWindow(d, window, windowRect.left, windowRect.top);
}

void SControl::Move(Point2& distance) { Move(distance.x, distance.y); }
void SControl::Move(const Point2& distance) { Move(distance.x, distance.y); }

void SControl::Center() { ProcessDisplayLayout().CenterOnWindow(this); }
void SControl::Center(Point2& point) { ProcessDisplayLayout().CenterOnWindow(this, point); }

void SControl::Foreground(bool) {
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) XRaiseWindow(d, window);
}

void SControl::Minimized() {
  if ((style & kStyleMenu) != 0) CloseMenu();
}

void SControl::WindowClose() {}
void SControl::WindowMinimize(bool) {}
void SControl::WindowMaximize(bool) {}
void SControl::CloseDialog() {}
void SControl::ClearState() {}

void SControl::CloseTip() {
  if (tooltip != nullptr) tooltip->CloseTip();
}

void SControl::Focussing(bool focused) { state = focused ? (state | kStateFocused) : (state & ~kStateFocused); }

// Only a viewable window can take the focus; X would raise an error otherwise.
static bool Viewable(Display* d, Window w) {
  XWindowAttributes attributes{};
  return w != 0 && XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Taking the focus remembers the current holder; giving it up hands it back, but only while this
// window still has it, so a focus that has moved elsewhere is not pulled back. A control that is
// hidden or being cleaned up does neither.
void SControl::Focus(bool take) {
  Display* const d = CurrentDisplay();
  if (cleaning.load() || (state & kStateMapped) == 0 || d == nullptr || window == 0) return;
  Window current = 0;
  int revert = 0;
  XGetInputFocus(d, &current, &revert);
  if (take) {
    // Leaving early when the window already has the focus keeps previousFocus from being
    // overwritten with the control's own window, which would lose the holder to return to.
    if (current == window || !Viewable(d, window)) return;
    previousFocus = current;
    XSetInputFocus(d, window, RevertToNone, CurrentTime);
    return;
  }
  if (current != window) return;
  // The earlier holder may have gone or been unmapped since.
  const bool special = previousFocus == None || previousFocus == PointerRoot;
  // None and PointerRoot are focus values rather than windows, so they go to XSetInputFocus
  // directly; asking for their attributes would raise an X error.
  if (special || Viewable(d, previousFocus)) XSetInputFocus(d, previousFocus, RevertToNone, CurrentTime);
}

// Gives the focus to the parent of the host window, falling back to the host itself when the query
// fails or the host sits directly under the root.
void SControl::FocusTopParent() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || globals == nullptr || globals->hostWindow == 0) return;
  Window root = 0, parentOfHost = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  const Status queried = XQueryTree(d, globals->hostWindow, &root, &parentOfHost, &children, &count);
  if (children != nullptr) XFree(children);
  const bool useParent = queried != 0 && parentOfHost != 0 && parentOfHost != DefaultRootWindow(d);
  const Window target = useParent ? parentOfHost : globals->hostWindow;
  if (Viewable(d, target)) XSetInputFocus(d, target, RevertToNone, CurrentTime);
}

void SControl::ActivateOwner() {
  if (parent != nullptr) parent->Focus(true);
}

void SControl::RefreshControls(long) {}

void SControl::SetBitmaps(context::SDrawBitmap*, context::SDrawBitmap*) {}

void SControl::MouseTracker(bool) {}

void SControl::MousePointer(int x, int y) {
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);
}

void SControl::SetTitleColour(bool) {}

// Changes only the properties on the X window. The name field, which GetLabel() exposes by
// address, keeps its text, and writing through that pointer in turn leaves the title as it is.
void SControl::SetTitleText(const char* text) {
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) SetNames(d, window, text);
}

data::datastring<32, char>* SControl::GetLabel() { return &name; }

void SControl::SetAlignment(int) {}
void SControl::SetOffset(Point2) {}
void SControl::SetLabelOffset(Point2&) {}
void SControl::SetTextSize(int) {}
void SControl::Highlight(bool, int, int, int) {}
void SControl::IdleProc() {}
void SControl::Run() {}
void SControl::Stop() {}
void SControl::ParseEvent(SEvent*) {}
void SControl::EnableHandlers() {}
void SControl::MenuProcess(short) {}
void SControl::ChangeMenu() {}
void SControl::ShowMenu(const Point2&) {}
void SControl::CloseMenu() {}

void SControl::SetTooltip(SToolTip* tip, const char* text, int placement) {
  delete tooltip;
  tooltip = new SToolTipData(tip, this, placement, text);
  tooltip->Register();
}

void SControl::SetTooltip(SToolTip* tip, const data::datastring<32, char>& text, int placement) {
  SetTooltip(tip, text.buffer, placement);
}

// Takes over ownership of data, which is deleted on the next replacement or in CleanUp, so callers
// must not free it or share it between controls. A null removes the tooltip.
void SControl::SetTooltip(SToolTip*, SToolTipData* data, int) {
  if (data == tooltip) return;  // handing back the data it holds must not delete it
  delete tooltip;
  tooltip = data;
  if (tooltip != nullptr) tooltip->Register();
}

void SControl::ShowTooltip(const Point2& at) {
  if (tooltip != nullptr) tooltip->ShowAt(at);
}

void SControl::HideTooltip() {
  if (tooltip != nullptr) tooltip->HideTip();
}

void SControl::EnableTooltip(bool enable) { state = enable ? (state | kStateTooltip) : (state & ~kStateTooltip); }

// Keeps the top-left corner. The rectangles hold the size as asked, while X gets at least 1:
// SetSize(0, 20) leaves right equal to left but makes a window 1 pixel wide.
void SControl::SetSize(int w, int h) {
  windowRect.right = windowRect.left + w;
  windowRect.bottom = windowRect.top + h;
  clientRect = Rect2{0, 0, w, h};
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) XResizeWindow(d, window, XExtent(w), XExtent(h));
}

bool SControl::IsSubcontrol(unsigned int value) { return value == id; }

// The sixteen corner rectangles (x, y, width, height) cut from a w x h window.
static void AddCorners(Region region, int w, int h) {
  // The cuts shrink from 5 pixels in the outermost row to 3, 2, 1 and 1. For a window 100 x 50 the
  // top right loses x 95 to 99 in row 0 and 97 to 99 in row 1, and the bottom left loses 5 pixels
  // in row 49 and 1 in rows 45 and 46.
  const XRectangle corners[16] = {
      {0, 0, 5, 1},
      {0, 1, 3, 1},
      {0, 2, 2, 1},
      {0, 3, 1, 2},
      {static_cast<short>(w - 5), 0, 5, 1},
      {static_cast<short>(w - 3), 1, 3, 1},
      {static_cast<short>(w - 2), 2, 2, 1},
      {static_cast<short>(w - 1), 3, 1, 2},
      {0, static_cast<short>(h - 1), 5, 1},
      {0, static_cast<short>(h - 2), 3, 1},
      {0, static_cast<short>(h - 3), 2, 1},
      {0, static_cast<short>(h - 5), 1, 2},
      {static_cast<short>(w - 5), static_cast<short>(h - 1), 5, 1},
      {static_cast<short>(w - 3), static_cast<short>(h - 2), 3, 1},
      {static_cast<short>(w - 2), static_cast<short>(h - 3), 2, 1},
      {static_cast<short>(w - 1), static_cast<short>(h - 5), 1, 2},
  };
  for (const XRectangle& corner : corners) XUnionRectWithRegion(const_cast<XRectangle*>(&corner), region, region);
}

// Builds the shape as the whole rectangle minus the corners, from the size in windowRect at the
// time of the call. SetSize does not redo it, so a resized control needs another call. Passing
// false restores the plain rectangle.
void SControl::SetRoundShape(bool round) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  if (!round) {
    XShapeCombineMask(d, window, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int w = windowRect.Width();
  const int h = windowRect.Height();
  const Region corners = XCreateRegion();
  const Region whole = XCreateRegion();
  AddCorners(corners, w, h);
  XRectangle all{0, 0, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  XUnionRectWithRegion(&all, whole, whole);
  XSubtractRegion(whole, corners, whole);
  XShapeCombineRegion(d, window, ShapeBounding, 0, 0, whole, ShapeSet);
  XDestroyRegion(corners);
  XDestroyRegion(whole);
}

void SControl::SetPosition(int x, int y) {
  const int w = windowRect.Width();
  const int h = windowRect.Height();
  windowRect = Rect2{x, y, x + w, y + h};
  Display* const d = CurrentDisplay();
  if (d != nullptr && window != 0) XMoveWindow(d, window, x, y);
}

// The point is read and overwritten in place, from this window's coordinates to those of the
// default root. If an argument is null or the translation fails, nothing is written.
void SControl::GetClient2Screen(int* x, int* y) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0 || x == nullptr || y == nullptr) return;
  Window child = 0;
  int rx = 0, ry = 0;
  if (XTranslateCoordinates(d, window, DefaultRootWindow(d), *x, *y, &rx, &ry, &child)) {
    *x = rx;
    *y = ry;
  }
}

void SControl::GetClient2Screen(Point2& p) { GetClient2Screen(&p.x, &p.y); }

void SControl::GetScreen2Client(int* x, int* y) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0 || x == nullptr || y == nullptr) return;
  Window child = 0;
  int cx = 0, cy = 0;
  if (XTranslateCoordinates(d, DefaultRootWindow(d), window, *x, *y, &cx, &cy, &child)) {
    *x = cx;
    *y = cy;
  }
}

void SControl::GetScreen2Client(Point2& p) { GetScreen2Client(&p.x, &p.y); }

// X reports these coordinates relative to the parent window, so they are screen positions only for
// a direct child of the root; GetClient2Screen translates through all levels.
Point2 SControl::GetScreenPosition() {
  Display* const d = CurrentDisplay();
  XWindowAttributes attributes{};
  if (d == nullptr || window == 0 || XGetWindowAttributes(d, window, &attributes) == 0) return Point2{};
  return Point2{attributes.x, attributes.y};
}

// Climbs from parent to parent until the next step would be the root, then returns that outermost
// window's position. Under a window manager that reparents, this is the corner of its frame, not
// of the control. A failed query also ends the climb, at the last window reached.
Point2 SControl::GetTopPosition() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return Point2{};
  const Window rootWindow = DefaultRootWindow(d);
  Window current = window;
  for (;;) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status queried = XQueryTree(d, current, &root, &up, &children, &count);
    if (children != nullptr) XFree(children);
    if (queried == 0 || up == 0 || up == rootWindow) break;
    current = up;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, current, &attributes) == 0) return Point2{};
  return Point2{attributes.x, attributes.y};
}

// Goes the opposite way to SetSize: the server's geometry is copied into both rectangles, which
// stay as they were if it cannot be read.
void SControl::Resized(bool refresh) {
  Display* const d = CurrentDisplay();
  XWindowAttributes attributes{};
  if (d == nullptr || window == 0 || XGetWindowAttributes(d, window, &attributes) == 0) return;
  windowRect = Rect2{attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
  clientRect = Rect2{0, 0, attributes.width, attributes.height};
  if (refresh) Refresh();
}

// The control's own bit must be set and its parent must agree, which asks its own parent in turn.
// alwaysEnabled skips the parent but not the control's own bit.
bool SControl::Enabled() const {
  if ((state & kStateEnabled) == 0) return false;
  return parent == nullptr || alwaysEnabled || parent->Enabled();
}

// Prints the error and returns, where Xlib's default handler would end the process, and leaves
// xerror set for getProperty to find.
int SControl::errorHandler(Display* display, XErrorEvent* error) {
  char text[1024] = {};
  XGetErrorText(display, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "XError Message: %s\n", text);
  // Core requests have codes below 128 and are looked up in the error database by their decimal
  // number as text; extension requests start at 128 and get only the first line.
  if (error->request_code < 128) {
    char number[16] = {};
    std::snprintf(number, sizeof(number), "%d", error->request_code);
    char request[1024] = {};
    XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof(request));
    std::fprintf(stderr, "XError Message: (%s)\n", request);
    std::fprintf(stderr, "XError Message: Request=%i\n", static_cast<int>(error->request_code));
    std::fprintf(stderr, "XError Message: Serial=%i\n", static_cast<int>(error->serial));
    std::fprintf(stderr, "XError Message: Minor=%i\n", static_cast<int>(error->minor_code));
    std::fprintf(stderr, "XError Message: XID=%i\n", static_cast<int>(error->resourceid));
  }
  xerror = true;
  return 0;
}

// Reads one 32-bit item of a property. A result of 0 stands for a missing window, display or
// property, an X error or another format, and equally for a stored 0. errorHandler is installed
// only around the read, so a window that has gone sets xerror instead of reaching the earlier
// handler.
long SControl::getProperty(Window w, Atom atom) {
  Display* const d = CurrentDisplay();
  if (w == 0 || d == nullptr) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Handlers are process-wide: the toolkit lock keeps two guarded reads from mixing them.
  const threading::SToolkitGuard hold;
  xerror = false;
  // Brings in the errors of earlier requests while the previous handler is still in place, so that
  // they go to it.
  XSync(d, False);
  XErrorHandler const previous = XSetErrorHandler(&SControl::errorHandler);
  // Offset 0 and length 1 count 32-bit units. A longer property still yields items 1, with the
  // remaining bytes counted in after: the two items SetEventProcProperty writes on 64-bit builds
  // give the first one and after 4.
  const int read = XGetWindowProperty(d, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  XSync(d, False);
  XSetErrorHandler(previous);
  long value = 0;
  if (read == Success && !xerror && items == 1 && format == 32 && data != nullptr) {
    value = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace quil::gui
