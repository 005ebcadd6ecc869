/*
 * Drives the plug-in from a second X connection, opened in SetUp and closed in TearDown, while the
 * plug-in keeps the one its load sequence opened. Its calls to the host reach the running test's
 * answers through EditorHost::Current. Clicks go out as fake server input and are seen again as
 * plug-in state or pixels; the helpers poll for these, because the plug-in reads its events later,
 * in an idle pass. X errors that reach the host's handler are listed by connection, and TearDown
 * compares the test's share with the number it expected.
 */
#include "tests/editor/EditorFixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "editor/SButtonMatrix.h"
#include "plugin/PluginEntry.h"
#include "plugin/ProcessObjects.h"
#include "plugin/SharedAccess.h"
#include "tests/support/EditorCells.h"
#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SInput.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

// Guards hostErrors, since Xlib calls the handler on whichever thread reads the error from its
// connection.
std::mutex hostErrorsMutex;
std::vector<Display*> hostErrors;

// Xlib's default handler ends the process on a protocol error; this one notes the connection and
// lets the test go on. Xlib ignores the value returned.
int RecordHostError(Display* display, XErrorEvent* error) {
  std::fprintf(stderr, "host's X error handler: error %d of request %d\n", error->error_code, error->request_code);
  const std::lock_guard<std::mutex> hold(hostErrorsMutex);
  hostErrors.push_back(display);
  return 0;
}

// The Xvfb starts first, so the load sequence opens the plug-in's own connection on it; the
// host's error handler is in place before.
class EditorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SharedTestDisplay();
    XSetErrorHandler(&RecordHostError);
    LoadProcessObjects();
  }
  void TearDown() override { UnloadProcessObjects(); }
};

// The initialiser registers the environment before main runs, hence before the tests start.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

}  // namespace

EditorHost*& EditorHost::Current() {
  static EditorHost* current = nullptr;
  return current;
}

// A plain callback carries no host object, so it finds the running test's one through Current.
// Between tests that is null, and only the version question gets an answer other than 0.
VstIntPtr EditorHost::Callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  EditorHost* const host = Current();
  if (host == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), host->product.c_str());
      return 1;
    case audioMasterGetVendorVersion: return host->vendorVersion;
    case audioMasterCanDo:
      return std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? host->sizeWindowAnswer : 0;
    case audioMasterSizeWindow: host->sizeWindowRequests.fetch_add(1); return 1;
    case audioMasterAutomate: host->automations.fetch_add(1); return 1;
    case audioMasterWantMidi: return 1;
    default: return 0;
  }
}

void EditorTest::SetUp() {
  ASSERT_NE(SharedTestDisplay(), nullptr) << "no Xvfb";
  ASSERT_NE(dps, nullptr) << "the plug-in has no connection";
  EditorHost::Current() = &answers_;
  host_ = XOpenDisplay(nullptr);
  ASSERT_NE(host_, nullptr);
  // A later connection can get the address of a closed one, so errors an earlier test left under
  // the same pointer are subtracted in TearDown.
  hostErrorsBefore_ = HostErrors(host_);
}

void EditorTest::TearDown() {
  // Effects close while their host windows and the answers they call back into still exist.
  // GoogleTest runs TearDown after a failed SetUp too, so host_ may be null below.
  for (AEffect* e : created_) Dispatch(e, effClose);
  created_.clear();
  if (host_ != nullptr) {
    for (const Window w : windows_) XDestroyWindow(host_, w);
    // The round trip brings in the errors of all requests sent so far, so they are recorded before
    // the count.
    XSync(host_, False);
    EXPECT_EQ(HostErrors(host_) - hostErrorsBefore_, expectedHostErrors_) << "X errors on the host's connection";
    XCloseDisplay(host_);
  }
  EditorHost::Current() = nullptr;
}

AEffect* EditorTest::Create() {
  AEffect* const e = CreatePluginEffect(&EditorHost::Callback);
  if (e != nullptr) created_.push_back(e);
  return e;
}

// Failures are added by hand because the ASSERT macros need a function returning void. An effect
// whose editor failed stays in created_, so TearDown still closes it.
AEffect* EditorTest::CreateWithEditor(Window& w, Display* handed) {
  AEffect* const e = Create();
  if (e == nullptr) {
    ADD_FAILURE() << "no plug-in";
    return nullptr;
  }
  w = HostWindow(562, 636);
  if (Dispatch(e, effEditOpen, 0, reinterpret_cast<VstIntPtr>(handed), WindowArg(w)) != 1) {
    ADD_FAILURE() << "the editor did not open";
    return nullptr;
  }
  if (!PanelDrawn(w)) {
    ADD_FAILURE() << "the panel was not drawn";
    return nullptr;
  }
  return e;
}

Window EditorTest::HostWindow(int w, int h) {
  const int screen = DefaultScreen(host_);
  const Window window = XCreateSimpleWindow(host_, RootWindow(host_, screen), 0, 0, static_cast<unsigned>(w),
                                            static_cast<unsigned>(h), 0, BlackPixel(host_, screen),
                                            BlackPixel(host_, screen));
  XMapWindow(host_, window);
  // The server keeps no order between two connections, so the window must exist there before the
  // plug-in uses its id on its own.
  XSync(host_, False);
  windows_.push_back(window);
  return window;
}

void EditorTest::Sync() {
  XSync(dps, False);
  XSync(host_, False);
}

// Returns red, green and blue, taken from a pixel laid out as 0xRRGGBB: 0xFF8000 gives 255, 128,
// 0. The result is empty when the read fails, as for a point outside the window, and that failure
// also counts as an X error of the host's connection.
std::vector<int> EditorTest::PixelAt(Window w, int x, int y) {
  XSync(host_, False);
  XImage* const image = XGetImage(host_, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

}  // namespace velgate::testing

namespace velgate::testing {

int EditorTest::HostErrors(Display* display) {
  const std::lock_guard<std::mutex> hold(hostErrorsMutex);
  return static_cast<int>(std::count(hostErrors.begin(), hostErrors.end(), display));
}

// Each input has a row of 32-bit words with one bit per output: y = 41 is bit 9 of word 1.
bool EditorTest::Connected(VSTPlugin& p, int x, int y) {
  return ((SharedLoad(p.CurrentProgram().routes[x][y / 32]) >> (y % 32)) & 1u) != 0;
}

// The point is in screen coordinates, which equal window coordinates only while the host window
// stays at 0, 0. The -1 means the screen the pointer is on.
void EditorTest::PressAndRelease(int x, int y) {
  XTestFakeMotionEvent(host_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(host_, 1, True, CurrentTime);
  XTestFakeButtonEvent(host_, 1, False, CurrentTime);
}

// The cell must start unconnected: otherwise the first wait ends at once, whether or not the click
// has been read.
bool EditorTest::ClickCell(AEffect* e, int originX, int originY, int x, int y) {
  PressAndRelease(originX + CellX(x), originY + CellY(y));
  XSync(host_, False);
  if (!Eventually([&] { return Connected(Plugin(e), x, y); })) return false;
  // The matrix sets the cell when it reads the press and grabs the pointer only after that,
  // and lets go when it reads the release; while it holds the grab the server sends every
  // click to it, whatever window is under the pointer. So a grab of our own that succeeds
  // proves the click over only once the matrix has read the release (its button is up).
  if (!Eventually([&] { return MatrixReleased(e); })) return false;
  return Eventually([&] {
    const int grabbed = XGrabPointer(host_, DefaultRootWindow(host_), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    if (grabbed != GrabSuccess) return false;
    XUngrabPointer(host_, CurrentTime);
    // The ungrab must be done before the next fake click, or our own grab would take that click.
    XSync(host_, False);
    return true;
  });
}

bool EditorTest::MatrixReleased(AEffect* e) {
  const quil::threading::SToolkitGuard hold;
  const SPluginPanel* const panel = Plugin(e).pluginEditor->panel;
  if (panel == nullptr || panel->matrix == nullptr) return false;
  const bool* const m = panel->matrix->MouseState();
  return m != nullptr && !m[quil::gui::context::kMouseLeftDown] && !m[quil::gui::context::kMouseGrabbed];
}

// The condition is tested before the clock, so it runs at least once even when the machine is
// slow. Don't call this with the toolkit lock held: the idle pass being waited for needs it.
bool EditorTest::Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool EditorTest::PanelDrawn(Window w) {
  return Eventually([&] { return PixelAt(w, 5, 5) == std::vector<int>{0, 0, 255}; });
}

// Returns the last pixel read even after the time runs out, so a failed comparison prints the
// colour that was there.
std::vector<int> EditorTest::PixelSoon(Window w, int x, int y, const std::vector<int>& wanted) {
  std::vector<int> seen;
  Eventually([&] {
    seen = PixelAt(w, x, y);
    return seen == wanted;
  });
  return seen;
}

}  // namespace velgate::testing
