// SInfo on Xvfb: the process-wide dialog shown without waiting, centred, reused by the
// next call; standard error with and without a display; concurrent first calls; and a
// screenshot of the dialog for a person to look at.
#include "tests/toolkit/ToolkitFixture.h"  // first: gtest before Xlib

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PngWriter.h"
#include "toolkit/gui/SInfo.h"
#include "toolkit/gui/context/SStaticData.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"
#include "toolkit/gui/widgets/SButton.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

using namespace quil::gui;

constexpr const char* kNewerBank =
    "Failed to load bank\n(Reason: Saved with newer version\nThis version = 2.00\nSome settings will be lost !)";

// The dialog belongs to the process and would survive from one test to the next. It is released
// both before and after each test, so every test starts with the first call to SInfo.
class InfoTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here
    // before the rest relies on the display.
    if (HasFatalFailure()) return;
    if (statdata.colours.count == 0) statdata.AddColours();
    ReleaseInfoDialog();
  }
  void TearDown() override {
    // The dialog goes before the base class tears down, while the fixture's display can still be
    // used.
    ReleaseInfoDialog();
    ToolkitTest::TearDown();
  }
  XWindowAttributes Attributes(Window w) {
    XSync(X(), False);
    XWindowAttributes a{};
    XGetWindowAttributes(X(), w, &a);
    return a;
  }
  // Only once the dialog is on screen does the pointer find OK.
  void WaitUntilShown(const SMessageDialog* d) {
    // Waits up to 200 times 10 ms, about two seconds, and returns without a failure when the time
    // is up. The checks of the calling test have to notice a dialog that never appeared.
    for (int i = 0; i < 200 && Attributes(d->window).map_state != IsViewable; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Moves the pointer onto OK and clicks it there.
  void ClickOk(const SMessageDialog* d) {
    int x = 0, y = 0;
    Window child = 0;
    // The faked motion takes root coordinates, so the point (20, 10) inside the OK button is
    // translated first.
    XTranslateCoordinates(X(), d->okButton->window, DefaultRootWindow(X()), 20, 10, &x, &y, &child);
    XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, CurrentTime);
    XSync(X(), False);
    // The pause gives whoever serves the dialog time to see the pointer arrive before the button
    // goes down.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(X(), 1, True, CurrentTime);
    XTestFakeButtonEvent(X(), 1, False, CurrentTime);
  }
  // Top-level windows on the server named as a message dialog is: by its own name until
  // a message gives it the title.
  int DialogWindowsOnServer() {
    XSync(X(), False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(X(), DefaultRootWindow(X()), &root, &parent, &children, &count);
    int dialogs = 0;
    for (unsigned int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(X(), children[i], &name) && name != nullptr) {
        const std::string text = name;
        // rfind with position 0 tests for a prefix, because the rest of the default name differs
        // from dialog to dialog.
        if (text.rfind("SDialog (ID ", 0) == 0 || text == "Velgate-Router") ++dialogs;
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return dialogs;
  }
};

TEST_F(InfoTest, ShowsCentredWithoutWaitingAndWritesTheLine) {
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  SInfo("System not supported\nKernel 2.4.20", "Velgate-Router");
  const auto took = std::chrono::steady_clock::now() - start;
  // The title, a colon and a space come before the message, and a newline follows it. The line
  // break inside the message is written as it is.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Velgate-Router: System not supported\nKernel 2.4.20\n");
  // Nobody clicks OK in this test, so a call that waited for it could not return in time.
  EXPECT_LT(took, std::chrono::seconds(2)) << "SInfo returns without waiting for OK";

  SMessageDialog* const d = InfoDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->shown);
  const XWindowAttributes a = Attributes(d->window);
  EXPECT_EQ(a.map_state, IsViewable);
  // The message has two lines, so the expected height is twice the font's line height plus a fixed
  // 128. It is taken from the dialog's own font and does not depend on which font the machine
  // offers.
  const int line = d->messageFont->Ascent() + d->messageFont->Descent();
  EXPECT_EQ(a.height, 2 * line + 128);
  // Centred on the one 1280 x 1024 monitor of the test server.
  EXPECT_LE(std::abs(a.x + a.width / 2 - 640), 1);
  // One pixel of tolerance covers the rounding when an odd height is halved.
  EXPECT_LE(std::abs(a.y + a.height / 2 - 512), 1);
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(X(), d->window, &title));
  EXPECT_STREQ(title, "Velgate-Router");
  XFree(title);
}

TEST_F(InfoTest, OkClosesAndTheNextCallReusesTheDialog) {
  SInfo("First message", "Velgate-Router");
  SMessageDialog* const d = InfoDialog();
  ASSERT_NE(d, nullptr);
  const Window window = d->window;
  Pump();

  // The real pointer on OK.
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(X(), &event, &error, &major, &minor));
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(X(), d->okButton->window, DefaultRootWindow(X()), 20, 10, &x, &y, &child);
  XTestFakeMotionEvent(X(), DefaultScreen(X()), x, y, CurrentTime);
  Pump();
  XTestFakeButtonEvent(X(), 1, True, CurrentTime);
  XTestFakeButtonEvent(X(), 1, False, CurrentTime);
  // The pointer leaves the button again, so it does not rest on OK when the dialog is shown a
  // second time.
  XTestFakeMotionEvent(X(), DefaultScreen(X()), 5, 5, CurrentTime);
  Pump();
  EXPECT_FALSE(d->shown);
  EXPECT_EQ(Attributes(window).map_state, IsUnmapped);

  SInfo("Second, longer message\non two lines", "Velgate-Router");
  // Both the object and its X window must be the old ones. Only the text changes, and no second
  // dialog appears on the server.
  EXPECT_EQ(InfoDialog(), d);
  EXPECT_EQ(d->window, window);
  EXPECT_TRUE(d->shown);
  EXPECT_EQ(Attributes(window).map_state, IsViewable);
  EXPECT_STREQ(d->messageLabel->label.Text(), "Second, longer message\non two lines");
  EXPECT_EQ(DialogWindowsOnServer(), 1);
}

// With no editor open nobody else reads our connection: the idle thread serves the dialog.
TEST_F(InfoTest, OkWorksWithoutAnyoneDispatchingEvents) {
  SInfo("A message while no editor is open", "Velgate-Router");
  SMessageDialog* const d = InfoDialog();
  ASSERT_NE(d, nullptr);
  XSync(X(), False);
  // The idle thread may change shown at the same moment, so it is read under the toolkit lock. The
  // guard ends with the lambda: held during the sleep between two polls, it would keep that thread
  // from handling the click.
  const auto shown = [d] {
    const quil::threading::SToolkitGuard hold;
    return d->shown;
  };
  WaitUntilShown(d);
  ClickOk(d);
  XSync(X(), False);
  for (int i = 0; i < 500 && shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(shown());
  EXPECT_EQ(Attributes(d->window).map_state, IsUnmapped);
}

TEST_F(InfoTest, WithoutADisplayOnlyStandardErrorGetsTheMessage) {
  // Takes the display away from the toolkit while the fixture keeps its own, so X() can still be
  // asked about windows.
  dps = nullptr;
  ASSERT_EQ(CurrentDisplay(), nullptr);
  ::testing::internal::CaptureStderr();
  SInfo("Host not supported", "Velgate-Router");
  SInfo(nullptr, "Velgate-Router");
  // A null message counts as an empty one: the title, the colon and the newline are still written.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Velgate-Router: Host not supported\nVelgate-Router: \n");
  EXPECT_EQ(InfoDialog(), nullptr);
  // Put back before the teardown, so that only the calls above run without a display.
  dps = X();
  EXPECT_EQ(DialogWindowsOnServer(), 0);
}

TEST_F(InfoTest, ConcurrentFirstCallsBuildOneDialog) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // The threads spin until the flag is set, so that their first calls overlap instead of running
  // one after another while the threads are being started.
  std::atomic<bool> go{false};
  ::testing::internal::CaptureStderr();
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&go, t] {
      while (!go.load()) std::this_thread::yield();
      const std::string text = "Message " + std::to_string(t);
      SInfo(text.c_str(), "Velgate-Router");
    });
  }
  go.store(true);
  // All threads must have finished before the captured text is read and the dialog is looked at
  // without the lock.
  for (std::thread& t : threads) t.join();
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(DialogWindowsOnServer(), 1);
  ASSERT_NE(InfoDialog(), nullptr);
  // Every call wrote its line, and the dialog shows one of the messages.
  for (int t = 0; t < kThreads; ++t) {
    // The order of the lines depends on the scheduler, so each one is searched for in the whole
    // output.
    EXPECT_NE(written.find("Velgate-Router: Message " + std::to_string(t) + "\n"), std::string::npos) << t;
  }
  EXPECT_EQ(std::string(InfoDialog()->message.Text()).rfind("Message ", 0), 0u);

  ReleaseInfoDialog();
  EXPECT_EQ(InfoDialog(), nullptr);
  EXPECT_EQ(DialogWindowsOnServer(), 0);
}

// The idle thread serves the dialog only while it is shown: closed by OK or by the window
// manager, its idle function goes, and the thread stops; shown again, it is served again.
TEST_F(InfoTest, ClosingTheDialogStopsServingItUntilItIsShownAgain) {
  // With no toolkit thread left over from earlier tests, a running idle thread can only come from
  // the SInfo call below.
  quil::threading::StopAllToolkitThreads();
  enum Close { kOk, kWindowManager };
  // The last round repeats OK to show that a dialog closed by the window manager is served again
  // too.
  for (const Close close : {kOk, kWindowManager, kOk}) {
    SCOPED_TRACE(close == kOk ? "OK" : "window manager");
    SInfo("A message while no editor is open", "Velgate-Router");
    SMessageDialog* const d = InfoDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(quil::threading::IdleThreadRunning());
    // Showing the dialog again must not add a second idle function, so the count is 1 in each
    // round.
    EXPECT_EQ(quil::threading::IdleFunctionCount(), 1);
    WaitUntilShown(d);
    if (close == kOk) {
      ClickOk(d);
      XTestFakeMotionEvent(X(), DefaultScreen(X()), 5, 5, CurrentTime);
    } else {
      // This is the message a window manager sends when the user closes a window. With NoEventMask
      // the server delivers it to the client that created the window.
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = d->window;
      request.xclient.message_type = XInternAtom(X(), "WM_PROTOCOLS", False);
      request.xclient.format = 32;
      request.xclient.data.l[0] = static_cast<long>(XInternAtom(X(), "WM_DELETE_WINDOW", False));
      request.xclient.data.l[1] = CurrentTime;
      XSendEvent(X(), d->window, False, NoEventMask, &request);
    }
    XSync(X(), False);
    // Stopping happens on another thread, so the test polls for up to 500 times 10 ms, about five
    // seconds. The count of idle functions is read only after that.
    for (int i = 0; i < 500 && quil::threading::IdleThreadRunning(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(quil::threading::IdleThreadRunning()) << "the closed dialog keeps the idle thread awake";
    EXPECT_EQ(quil::threading::IdleFunctionCount(), 0);
    EXPECT_EQ(Attributes(d->window).map_state, IsUnmapped);
  }
}

// The pixel of the image at (x, y) as 0xRRGGBB.
unsigned long Rgb(XImage* image, int x, int y) {
  const unsigned long p = XGetPixel(image, x, y);
  // Shifts the channel down by the number of zero bits below its mask: with a red mask of 0xff0000
  // that is 16, so 0x4d5154 gives 0x4d. Keeping the low 8 bits assumes channels of 8 bits. An
  // empty mask ends the loop at once.
  const auto channel = [p](unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return (p >> shift) & 0xff;
  };
  return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
}

TEST_F(InfoTest, ScreenshotOfTheNewerVersionMessage) {
  SInfo(kNewerBank, "Velgate-Router");
  SMessageDialog* const d = InfoDialog();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 5; ++i) Pump();
  const XWindowAttributes a = Attributes(d->window);
  // The image is taken from the root at the dialog's place, so it shows what is really on screen,
  // child windows included.
  XImage* const image = XGetImage(X(), DefaultRootWindow(X()), a.x, a.y, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const std::string path = ArtifactPath(std::string("info_dialog_") + VELGATE_ARCH + ".png");
  // Without a path no picture is written, but the colour checks below still run.
  if (!path.empty()) {
    EXPECT_TRUE(WritePng(path, image)) << path;
  }

  // The dialog's background, the button's face and white text in the message area.
  EXPECT_EQ(Rgb(image, a.width / 2, 45), 0x4d5154u) << "background (77, 81, 84)";
  // The button's rectangle is relative to the dialog, and the image starts at the dialog's corner,
  // so the coordinates can be used unchanged.
  const Rect2 ok = d->okButton->windowRect;
  EXPECT_EQ(Rgb(image, ok.left + 3, ok.top + 10), 0x2c2c2cu) << "OK face (44, 44, 44)";
  int white = 0;
  const Rect2 message = d->messageLabel->windowRect;
  for (int y = message.top; y < message.bottom; ++y) {
    // Only pure white counts. Smoothed edges of the letters have mixed colours, so the test asks
    // for a minimum and not for an exact number.
    for (int x = message.left; x < message.right; ++x) white += Rgb(image, x, y) == 0xffffffu ? 1 : 0;
  }
  EXPECT_GT(white, 100) << "the message text is drawn in white";
  XDestroyImage(image);
}

}  // namespace
}  // namespace velgate::testing
