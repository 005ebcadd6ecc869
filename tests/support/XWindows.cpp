/*
 * Drives and inspects an X server over one Xlib connection, so that a test can act on windows of
 * another program. Lookups walk the window tree and give a WindowSpot in root pixels, the
 * coordinates the pointer calls take; image reads take a window id and its own coordinates
 * instead. Input goes through XTest and ends with XSync, so the server has handled it on return,
 * but the host may not have: its reaction has to be polled for with WaitUntil. Lookups and input
 * need a display that opened.
 */
#include "tests/support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <thread>

#include "tests/support/PngWriter.h"

namespace velgate::testing {

namespace {

// The host creates and destroys windows while the test looks at them: a window gone between
// XQueryTree and the next request is no reason to end the test (Xlib's default handler would).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The error handler belongs to the whole process, so it covers errors on other Xlib connections
// too. The calls below rely on it: a request on a vanished window then comes back as a zero or
// null result that they can test.
XWindows::XWindows(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  XSetErrorHandler(IgnoreError);
}

XWindows::~XWindows() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

// Gives an empty string when neither property can be read, which is also the answer for a window
// that is gone.
std::string XWindows::Title(XID window) const {
  // Qt writes the title as UTF-8 in _NET_WM_NAME, and WM_NAME for older readers.
  const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 reads up to 4096 bytes. A property of another type
  // than UTF8_STRING comes back with its real type and no items, and the checks on type and format
  // then lead to WM_NAME.
  if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && type == utf8 && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// Looks at direct children of the root only. The match is case-sensitive and may lie anywhere in
// the title, so an empty part matches the topmost viewable window.
WindowSpot XWindows::FindByTitle(const std::string& part) const {
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  WindowSpot found;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
  // Top of the stacking order first: that is the window a click reaches.
  for (unsigned int i = count; i-- > 0 && found.window == 0;) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (Title(children[i]).find(part) == std::string::npos) continue;
    Window child = 0;
    XTranslateCoordinates(display_, children[i], root, 0, 0, &found.x, &found.y, &child);
    found.window = children[i];
    found.width = attributes.width;
    found.height = attributes.height;
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Tests each child before that child's own descendants; top itself is not tested. A match at any
// depth ends the loops of all callers, since each stops at a non-zero window.
WindowSpot XWindows::FindDescendant(XID top, int width, int height) const {
  WindowSpot found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, top, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count && found.window == 0; ++i) {
    XWindowAttributes attributes;
    // A window below an unmapped one is not viewable either, so skipping the child with its whole
    // subtree loses no match.
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (attributes.width == width && attributes.height == height) {
      Window child = 0;
      // The attributes give a position relative to the parent, so a nested window needs this
      // translation: without borders, a child at (10, 20) in a host window at (100, 50) gives
      // (110, 70).
      XTranslateCoordinates(display_, children[i], root, 0, 0, &found.x, &found.y, &child);
      found = {children[i], found.x, found.y, width, height};
    } else {
      found = FindDescendant(children[i], width, height);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Control goes down before the key and up after it, so both key events carry the modifier. No
// Shift is pressed: a keysym only selects its physical key.
void XWindows::PressKey(const char* keysym, bool control) const {
  const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
  if (control) XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
  XSync(display_, False);
}

WindowSpot XWindows::WaitForTitle(const std::string& part, std::chrono::milliseconds timeout) const {
  WindowSpot spot;
  // The assignment inside the condition keeps the latest lookup, so a timeout returns the empty
  // spot of the last try.
  WaitUntil([&] { return (spot = FindByTitle(part)).window != 0; }, timeout);
  return spot;
}

void XWindows::Click(int x, int y) const {
  using namespace std::chrono_literals;
  // At a hand's pace: a host that serves its plug-in's editor only from its idle calls
  // (every 66 ms in Qtractor) gets the move, the press and the release in separate passes.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(150ms);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(100ms);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(150ms);
}

void XWindows::DoubleClick(int x, int y) const {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  // The last argument is a delay in milliseconds before the server plays the event: the presses
  // come at about 30 and 90 ms and the releases at 60 and 120, close enough together to count as a
  // double click.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(display_, 1, True, 30);
    XTestFakeButtonEvent(display_, 1, False, 30);
  }
  XSync(display_, False);
}

// With three points and a gap of 10 ms, the motions follow the press after about 10 and 20 ms and
// the release after 30. A single point gives a press and release in place.
void XWindows::Drag(const std::vector<std::pair<int, int>>& points, std::chrono::milliseconds gap) const {
  using namespace std::chrono_literals;
  if (points.empty()) return;
  XTestFakeMotionEvent(display_, -1, points.front().first, points.front().second, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(150ms);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  for (std::size_t i = 1; i < points.size(); ++i) {
    std::this_thread::sleep_for(gap);
    XTestFakeMotionEvent(display_, -1, points[i].first, points[i].second, CurrentTime);
    XSync(display_, False);
  }
  std::this_thread::sleep_for(gap);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

bool XWindows::Screenshot(XID window, const std::string& path) const {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return false;
  // The server refuses the image of a window that is not viewable or lies partly off the screen;
  // that error is ignored and shows up here as null.
  XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const bool written = WritePng(path, image);
  XDestroyImage(image);
  return written;
}

std::string XWindows::PixelOf(XID window, int x, int y) const {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  const unsigned long pixel = XGetPixel(image, 0, 0);
  // Shifts the mask down to its lowest set bit, then cuts the channel out of the pixel. With mask
  // 0xff00 and pixel 0x123456 the shift is 8 and the result 0x34, printed as 52. The test for zero
  // keeps an empty mask from looping forever.
  auto channel = [pixel](unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return std::to_string((pixel >> shift) & mask);
  };
  std::string rgb = channel(image->red_mask) + " " + channel(image->green_mask) + " " + channel(image->blue_mask);
  XDestroyImage(image);
  return rgb;
}

// The condition is checked before the clock, so it runs at least once even with a zero timeout,
// and once more after the sleep that crosses the deadline.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace velgate::testing
