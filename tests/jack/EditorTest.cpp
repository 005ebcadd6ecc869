// The editor in the router's own top-level window on an Xvfb: clicks through XTest change
// the routing, which the state file keeps; the window manager's close saves and ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "editor/SLearnLayout.h"
#include "tests/jack/JackFixture.h"
#include "tests/jack/StateFileReading.h"
#include "tests/support/EditorCells.h"
#include "tests/support/PngWriter.h"
#include "tests/support/XvfbServer.h"

// Xlib last: its macros (None, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace velgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

class JackEditor : public JackTest {
 protected:
  void SetUp() override {
    JackTest::SetUp();
    ASSERT_TRUE(xvfb_.Running());
    display_ = XOpenDisplay(xvfb_.Name().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // The top-level window of this title once the editor's panel is inside it, or 0.
  Window WaitForEditor(const std::string& title) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
          char* name = nullptr;
          if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
            if (title == name && HasChild(children[i])) found = children[i];
            XFree(name);
          }
        }
        if (children != nullptr) XFree(children);
      }
      if (found != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first paint
        return found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  bool HasChild(Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    return count > 0;
  }

  void Click(Window window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }

  // What a window manager sends when the user closes the window.
  void RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

  void Screenshot(Window window, const std::string& name) {
    XImage* const image = XGetImage(display_, window, 0, 0, 562, 636, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    const std::string path = ArtifactPath(name);
    if (!path.empty()) WritePng(path, image);
    XDestroyImage(image);
  }

  std::vector<EnvSetting> OnXvfb() const { return {{"DISPLAY", xvfb_.Name()}}; }

  XvfbServer xvfb_;
  Display* display_ = nullptr;
};

// Waits until the state file holds a bank for which check is true.
template <typename Check>
bool WaitForSavedBank(const std::string& path, Check check) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    const SavedBank bank = ReadSavedBank(path);
    if (bank.ok && check(bank)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(JackEditor, ClickedRoutesAreSavedWhenSettledAndAtSigtermAndComeBack) {
  const std::string state = scratch_ + "/state.fxb";
  {
    RouterRun router({"--state", state}, OnXvfb());
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    const Window window = WaitForEditor("Velgate-Router");
    ASSERT_NE(window, 0u) << "no editor window titled with the client name";
    Click(window, CellX(3), CellY(5));
    EXPECT_TRUE(WaitForSavedBank(state, [](const SavedBank& b) { return Routed(b.programs[0], 3, 5); }))
        << "the clicked route is not in the state file while the router runs";
    Screenshot(window, "jack-editor-" VELGATE_ARCH ".png");
    // A second route, and the router told to end before the change settles.
    Click(window, CellX(3), CellY(7));
    router.Signal(SIGTERM);
    ASSERT_EQ(router.Wait(), 0) << router.Err();
  }
  const SavedBank saved = ReadSavedBank(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(Routed(saved.programs[0], 3, 5));
  EXPECT_TRUE(Routed(saved.programs[0], 3, 7));
  EXPECT_TRUE(Routed(saved.programs[0], 3, 3)) << "the default route stays";

  // The next start routes by the saved bank.
  MidiSender sender;
  MidiReceiver receiver;
  RouterRun router(WiredOptions(state));
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  sender.Send({{9, {0xB0, 3, 77}}});
  std::vector<TimedMidi> out;
  for (const ReceivedMidi& r : receiver.WaitFor(3)) out.push_back(r.midi);
  EXPECT_EQ(out, (std::vector<TimedMidi>{{9, {0xB0, 3, 77}}, {9, {0xB0, 5, 77}}, {9, {0xB0, 7, 77}}}));
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0);
}

TEST_F(JackEditor, WindowCloseSavesAndEnds) {
  const std::string state = scratch_ + "/state.fxb";
  RouterRun router({"--name", "Stage Router", "--state", state, "--preset", DemoPreset()}, OnXvfb());
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  const Window window = WaitForEditor("Stage Router");
  ASSERT_NE(window, 0u);
  RequestClose(window);
  EXPECT_EQ(router.Wait(std::chrono::seconds(10)), 0) << router.Err();
  const SavedBank saved = ReadSavedBank(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(Routed(saved.programs[0], 1, 11));
  EXPECT_EQ(router.Out().find("Running without the editor"), std::string::npos);
}

// One pixel of a window, as the user sees it.
unsigned long PixelAt(Display* display, Window window, int x, int y) {
  XImage* const image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

// The editor lost a moment after a click, by the X server going away or by another client
// destroying its window: the router says so once, saves the click and routes on without
// its editor, and ends as usual.
TEST_F(JackEditor, LostEditorLeavesTheRouterRoutingWithTheClickSaved) {
  struct Case {
    bool serverGoes;  // else another client destroys the window
    bool click;       // else the editor has been idle for a while
  };
  for (const auto [serverGoes, click] : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    auto xvfb = std::make_unique<XvfbServer>();
    ASSERT_TRUE(xvfb->Running());
    // The helpers work on the test's connection to this server for the while; it is closed
    // before the server goes, and the fixture's is back at the end, whatever happens.
    struct OwnConnection {
      Display*& display;
      Display* const fixtures;
      ~OwnConnection() {
        if (display != nullptr && display != fixtures) XCloseDisplay(display);
        display = fixtures;
      }
    } connection{display_, display_};
    display_ = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(display_, nullptr);
    const std::string state = scratch_ + "/state-" + std::to_string(serverGoes) + std::to_string(click) + ".fxb";
    std::vector<std::string> options = WiredOptions(state);
    options.erase(options.begin());  // with the editor
    MidiSender sender;
    MidiReceiver receiver;
    RouterRun router(options, {{"DISPLAY", xvfb->Name()}});
    ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
    const Window window = WaitForEditor("Velgate-Router");
    ASSERT_NE(window, 0u);
    if (click) {
      // The click is over once its cell shows it, and the matrix let the pointer go.
      const unsigned long before = PixelAt(display_, window, CellX(3), CellY(5));
      Click(window, CellX(3), CellY(5));
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (PixelAt(display_, window, CellX(3), CellY(5)) == before && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_NE(PixelAt(display_, window, CellX(3), CellY(5)), before) << "the click did not show";
      while (XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                          0, 0, CurrentTime) != GrabSuccess &&
             Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      XUngrabPointer(display_, CurrentTime);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    if (serverGoes) {
      XCloseDisplay(display_);
      display_ = nullptr;
      xvfb.reset();
    } else {
      XDestroyWindow(display_, window);
      XSync(display_, False);
    }
    const std::string message = serverGoes ? "the X connection to " : "the editor's window was destroyed";
    EXPECT_TRUE(router.WaitFor(message)) << router.Err();
    EXPECT_TRUE(WaitForSavedBank(state, [&](const SavedBank& b) { return Routed(b.programs[0], 3, 5) == click; }))
        << "the click made before the loss is saved";
    // Long enough for the toolkit's idle thread to take over the editor's events, which the
    // router no longer reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(router.Running());
    sender.Send({{4, {0xB0, 3, 9}}});
    std::vector<TimedMidi> out;
    for (const ReceivedMidi& r : receiver.WaitFor(click ? 2 : 1)) out.push_back(r.midi);
    std::vector<TimedMidi> expected = {{4, {0xB0, 3, 9}}};
    if (click) expected.push_back({4, {0xB0, 5, 9}});
    EXPECT_EQ(out, expected);
    router.Signal(SIGTERM);
    EXPECT_EQ(router.Wait(), 0) << router.Err();
    EXPECT_EQ(router.Err().find(message), router.Err().rfind(message)) << "said once: " << router.Err();
  }
}

// Whether the window's pixel is this 0xRRGGBB colour within a few seconds, `meanwhile`
// called between the looks.
template <typename Meanwhile>
bool PixelBecomes(Display* display, Window window, int x, int y, unsigned long rgb, Meanwhile meanwhile) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    if ((PixelAt(display, window, x, y) & 0xFFFFFF) == rgb) return true;
    meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The router's window shows what the JACK router receives and sends as the plug-in's editor
// does, and learns from it: controller 74 arriving on channel 2 lights its column's and its
// row's markers; with Learn on, the next controller picks its column and a click on a row
// makes that route, which the state file keeps.
TEST_F(JackEditor, MarkersShowTheTrafficAndLearnMakesTheRoute) {
  using namespace learnlayout;
  constexpr unsigned long kLit = 0x00FF00;
  constexpr unsigned long kMarked = 0x004000;
  const std::string state = scratch_ + "/state.fxb";
  std::vector<std::string> options = WiredOptions(state);
  options.erase(options.begin());  // with the editor
  MidiSender sender;
  MidiReceiver receiver;
  RouterRun router(options, OnXvfb());
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  const Window window = WaitForEditor("Velgate-Router");
  ASSERT_NE(window, 0u);
  // Played until the router's connections carry it: a fresh router routes 74 to itself.
  const std::vector<TimedMidi> routed = SendUntilReceived(sender, receiver, {{0, {0xB1, 74, 64}}}, 1);
  ASSERT_EQ(routed, (std::vector<TimedMidi>{{0, {0xB1, 74, 64}}}));
  const auto nothing = [] {};
  EXPECT_TRUE(PixelBecomes(display_, window, InputMarkerX(74), InputMarkerY(), kLit, nothing));
  EXPECT_TRUE(PixelBecomes(display_, window, OutputMarkerX(), OutputMarkerY(74), kLit, nothing));
  EXPECT_EQ(PixelAt(display_, window, InputMarkerX(75), InputMarkerY()) & 0xFFFFFF, 0x640000u) << "not lit";

  Click(window, kLearnButton.CentreX(), kLearnButton.CentreY());
  const auto play20 = [&] { sender.Send({{0, {0xB0, 20, 1}}}); };
  EXPECT_TRUE(PixelBecomes(display_, window, CellX(20), CellY(100), kMarked, play20)) << "column 20 not learned";
  Click(window, CellX(5), CellY(10));
  EXPECT_TRUE(WaitForSavedBank(state, [](const SavedBank& b) { return Routed(b.programs[0], 20, 10); }))
      << "the click on row 10 did not make the learned route";
  EXPECT_TRUE(PixelBecomes(display_, window, CellX(20), CellY(100), 0x000000, nothing)) << "the column stays marked";
  Screenshot(window, "jack-editor-learned-" VELGATE_ARCH ".png");
  router.Signal(SIGTERM);
  ASSERT_EQ(router.Wait(), 0) << router.Err();
  const SavedBank saved = ReadSavedBank(state);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_FALSE(Routed(saved.programs[0], 5, 10)) << "the clicked column is not the route's";
  EXPECT_EQ(saved.programs[0].selectedCell, 20 * 128 + 10);
}

}  // namespace
}  // namespace velgate::testing
