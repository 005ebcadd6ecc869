/*
 * Gives drawing tests a live X display, a mapped window with a drawing on it, and a way to read
 * pixels back. The global environment puts the test display into dps once, before the first test,
 * and each test's setup takes its connection from there. What a test draws goes through drawing_
 * to window_, and Grab copies the window into a Capture that answers questions about pixels in
 * client memory. Setup builds window, then drawing, and teardown undoes them in reverse.
 */
#include "tests/drawing/DrawingFixture.h"

#include <X11/Xutil.h>

#include <algorithm>

#include "tests/support/XvfbServer.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SCOL.h"
#include "toolkit/gui/context/SDrawDevice.h"
#include "toolkit/gui/context/SStaticData.h"

namespace velgate::testing {

namespace {

// The test display becomes the toolkit's own connection for the whole program, as the
// shared object's load sequence makes it, and the built-in colours are allocated once.
class DrawingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dps = SharedTestDisplay();
    ASSERT_NE(dps, nullptr) << "no X server for the drawing tests";
    statdata.AddColours();
  }
  // As at unload: the shared fonts, brushes and pens go while the display is open.
  void TearDown() override {
    statdata.Release();
    dps = nullptr;
  }
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the environment and deletes it; the pointer exists only to give the registration a place at
// namespace scope.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DrawingEnvironment);

}  // namespace

// When the image can't be read, the capture stays 0 by 0: counts over the whole capture give 0 and
// Bounds gives an all-zero rectangle. Pixels are stored row by row, the order At relies on.
Capture::Capture(Display* display, Drawable drawable, int x, int y, int w, int h) {
  XImage* const image =
      XGetImage(display, drawable, x, y, static_cast<unsigned int>(w), static_cast<unsigned int>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return;
  width_ = w;
  height_ = h;
  pixels_.reserve(static_cast<std::size_t>(w * h));
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) pixels_.push_back(XGetPixel(image, col, row));
  }
  XDestroyImage(image);
}

int Capture::Count(unsigned long pixel) const { return Count(pixel, Rect{0, 0, width_, height_}); }

int Capture::Count(unsigned long pixel, const Rect& r) const {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += At(x, y) == pixel ? 1 : 0;
  }
  return n;
}

Rect Capture::Bounds(const std::function<bool(unsigned long)>& test) const {
  // Starts inside out so that the first match sets all four edges. A single match at (22, 31)
  // gives 22, 31, 23, 32, and a right edge still at -1 means that nothing matched.
  Rect r{width_, height_, -1, -1};
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (!test(At(x, y))) continue;
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r.right < 0 ? Rect{} : r;
}

Rect Capture::BoundsOf(unsigned long pixel) const {
  return Bounds([pixel](unsigned long p) { return p == pixel; });
}

Rect Capture::BoundsNot(unsigned long pixel) const {
  return Bounds([pixel](unsigned long p) { return p != pixel; });
}

std::string Capture::Picture(unsigned long pixel) const {
  std::string out;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) out.push_back(At(x, y) == pixel ? '#' : '.');
    out.push_back('\n');
  }
  return out;
}

void DrawingTest::SetUp() {
  display_ = dps;
  ASSERT_NE(display_, nullptr);
  window_ = MapWindow(kWidth, kHeight);
  drawing_ = new quil::gui::context::SDrawing(nullptr, &globals_);
  // SetDevice leaves the device it replaces alive, so the old one is deleted first.
  delete drawing_->GetDevice();  // the device of a drawing without a control draws nothing
  drawing_->SetDevice(new quil::gui::context::SDrawDevice(window_));
}

// Also runs after a failed setup, hence the checks. The drawing goes before the window its device
// draws on.
void DrawingTest::TearDown() {
  delete drawing_;
  drawing_ = nullptr;
  if (display_ == nullptr) return;
  if (window_ != 0) XDestroyWindow(display_, window_);
  XSync(display_, False);
}

Window DrawingTest::MapWindow(int w, int h) {
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, screen);
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned int>(w),
                                      static_cast<unsigned int>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display_, window);
  XEvent event{};
  // Drawing on a window that isn't mapped yet is lost, so this waits for the server's MapNotify.
  // The event mask is set at creation, so the event can't be missed.
  do {
    XWindowEvent(display_, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  XSync(display_, False);
  return window;
}

void DrawingTest::Clear(unsigned long pixel) {
  GC const gc = XCreateGC(display_, window_, 0, nullptr);
  XSetForeground(display_, gc, pixel);
  XFillRectangle(display_, window_, gc, 0, 0, kWidth, kHeight);
  XFreeGC(display_, gc);
}

Capture DrawingTest::Grab(int x, int y, int w, int h) {
  // Waits until the server has handled all drawing requested so far.
  XSync(display_, False);
  return Capture(display_, window_, x, y, w, h);
}

unsigned long DrawingTest::Rgb(int r, int g, int b) { return quil::gui::XPixel(quil::gui::SCOL(r, g, b)); }

// Hides the connection without closing it; the destructor puts the same pointer back, so the
// fixture's teardown still works.
NoDisplay::NoDisplay() : saved_(dps) { dps = nullptr; }

NoDisplay::~NoDisplay() { dps = saved_; }

}  // namespace velgate::testing
