// The editor in a host's window: open, close and reopen, the host's display and window
// going away, the size the host is told, and what the panel shows on the screen.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/SharedAccess.h"
#include "tests/editor/EditorFixture.h"
#include "toolkit/gui/XConnection.h"

namespace velgate::testing {
namespace {

Window ParentOf(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent;
}

class EditorWindow : public EditorTest {
 protected:
  // A press and release of the left button at a point of the (top-left placed) host window.
  void Click(int x, int y) {
    PressAndRelease(x, y);
    Sync();
  }
};

TEST_F(EditorWindow, ReopeningOnlyMovesThePanelIntoTheNewWindow) {
  AEffect* const e = Create();
  ASSERT_NE(e, nullptr);
  SPluginEditor& editor = *Plugin(e).pluginEditor;
  const Window first = HostWindow();
  EXPECT_EQ(Dispatch(e, effEditOpen, 0, reinterpret_cast<VstIntPtr>(host_), WindowArg(first)), 1);
  ASSERT_NE(editor.panel, nullptr);
  SPluginPanel* const panel = editor.panel;
  const auto* const parking = editor.parkingWindow;
  const auto* const dialog = editor.messageDialog;
  const std::size_t children = panel->children.size();
  EXPECT_EQ(children, SPluginPanel::kControls + 1u) << "the controls and the tooltip window";
  EXPECT_EQ(panel->channelButtons.size(), 17u);
  EXPECT_EQ(ParentOf(host_, panel->window), first);
  EXPECT_FALSE(Plugin(e).IsEditorClosed());
  const std::regex title(R"(Velgate-Router \(-?[0-9]+\))");
  EXPECT_TRUE(std::regex_match(panel->name.buffer, title)) << panel->name.buffer;
  EXPECT_TRUE(std::regex_match(editor.parkingWindow->name.buffer, title)) << editor.parkingWindow->name.buffer;

  EXPECT_EQ(Dispatch(e, effEditClose), 1);
  EXPECT_TRUE(Plugin(e).IsEditorClosed());
  EXPECT_EQ(ParentOf(host_, panel->window), editor.parkingWindowHandle);
  EXPECT_EQ(editor.cursor, nullptr);

  const Window second = HostWindow();
  EXPECT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(second)), 1);
  EXPECT_EQ(editor.panel, panel);
  EXPECT_EQ(editor.parkingWindow, parking);
  EXPECT_EQ(editor.messageDialog, dialog);
  EXPECT_EQ(panel->children.size(), children);
  EXPECT_EQ(ParentOf(host_, panel->window), second);
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
}

// A host may close the display it handed over once the editor is closed; nothing of ours
// lives on it, so a later instance (whose newer-version chunk builds a message window) and a
// later editor work.
TEST_F(EditorWindow, TheHostMayCloseTheDisplayItHandedOver) {
  Display* const handed = XOpenDisplay(nullptr);
  ASSERT_NE(handed, nullptr);
  const int screen = DefaultScreen(handed);
  const Window window = XCreateSimpleWindow(handed, RootWindow(handed, screen), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(handed, window);
  XSync(handed, False);
  AEffect* const first = Create();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Dispatch(first, effEditOpen, 0, reinterpret_cast<VstIntPtr>(handed), WindowArg(window)), 1);
  EXPECT_TRUE(PanelDrawn(window));
  Dispatch(first, effEditClose);
  Dispatch(first, effClose);
  created_.clear();
  XDestroyWindow(handed, window);
  XCloseDisplay(handed);

  AEffect* const second = Create();
  ASSERT_NE(second, nullptr);
  std::vector<unsigned char> newer(kBankChunkSize + 64, 0);
  Dispatch(second, effSetChunk, 0, static_cast<VstIntPtr>(newer.size()), newer.data());
  const Window next = HostWindow();
  EXPECT_EQ(Dispatch(second, effEditOpen, 0, reinterpret_cast<VstIntPtr>(host_), WindowArg(next)), 1);
  Sync();
  EXPECT_EQ(ParentOf(host_, Plugin(second).pluginEditor->panel->window), next);
  EXPECT_TRUE(PanelDrawn(next));
}

// The matrix and the channel buttons count each change they make in place: the count is what
// tells the engine to read the routing again before its next block.
TEST_F(EditorWindow, MatrixAndChannelButtonChangesAreCountedForTheEngine) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  const RoutingEdits& edits = Plugin(e).routingEdits;
  const std::uint32_t before = edits.Count();
  ASSERT_TRUE(ClickCell(e, 0, 0, 30, 40));
  const std::uint32_t clicked = edits.Count();
  EXPECT_NE(clicked, before) << "the click";
  SPluginPanel* const panel = Plugin(e).pluginEditor->panel;
  ASSERT_EQ(panel->matrix->currentNode, 30 * 128 + 40);
  panel->channelButtons[2]->SetValue(1, true);
  EXPECT_EQ(SharedLoad(Plugin(e).CurrentProgram().channelMasks[30][40]), 0b100);
  EXPECT_NE(edits.Count(), clicked) << "a channel button";
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
}

// The README's promise: a display a host hands over is never used, so the host may close it
// while the editor is open, and the editor goes on.
TEST_F(EditorWindow, TheHostMayCloseTheDisplayItHandedOverWhileTheEditorIsOpen) {
  Display* const handed = XOpenDisplay(nullptr);
  ASSERT_NE(handed, nullptr);
  Window w = 0;
  AEffect* const e = CreateWithEditor(w, handed);
  ASSERT_NE(e, nullptr);
  XCloseDisplay(handed);
  EXPECT_TRUE(ClickCell(e, 0, 0, 30, 40)) << "a click still connects a cell";
  e->setParameter(e, 4, 1.0f);
  EXPECT_EQ(PixelSoon(w, 490, 50, {255, 0, 255}), (std::vector<int>{255, 0, 255})) << "and Labels shows on";
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
  EXPECT_TRUE(Plugin(e).IsEditorClosed());
}

// An error on the plug-in's own connection is reported on standard error and the editor goes
// on; an error on the host's connection reaches the host's handler, which the plug-in found
// in place when it was loaded, and is not reported as the plug-in's.
TEST_F(EditorWindow, XErrorsReachTheHandlerOfTheirConnection) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  const int hostBefore = HostErrors(host_);
  const int ownBefore = HostErrors(dps);
  // A window that no longer exists, on either connection.
  const Window gone = XCreateSimpleWindow(host_, DefaultRootWindow(host_), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(host_, gone);
  XSync(host_, False);
  ::testing::internal::CaptureStderr();
  XMapWindow(dps, gone);
  XSync(dps, False);
  XMapWindow(host_, gone);
  XSync(host_, False);
  expectedHostErrors_ = 1;
  std::string said = ::testing::internal::GetCapturedStderr();
  // The editor's idle thread may read the plug-in's error off the connection first: Xlib calls
  // the handler with the connection unlocked, so the sync can return before the report is out.
  // Its last line is waited for in further windows of standard error.
  const auto reported = [&said] { return said.find("XError Message: XID") != std::string::npos; };
  Eventually([&] {
    if (reported()) return true;
    ::testing::internal::CaptureStderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    said += ::testing::internal::GetCapturedStderr();
    return reported();
  });
  const std::size_t first = said.find("XError Message: BadWindow");
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("XError Message: BadWindow", first + 1), std::string::npos) << "reported once: " << said;
  EXPECT_EQ(HostErrors(host_), hostBefore + 1);
  EXPECT_EQ(HostErrors(dps), ownBefore) << "the plug-in's error is not the host's";
  EXPECT_TRUE(ClickCell(e, 0, 0, 31, 41)) << "the editor goes on";
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
}

// Some hosts destroy their window before the editor-close request, or never send it.
TEST_F(EditorWindow, TheHostWindowMayGoAwayFirst) {
  AEffect* const e = Create();
  ASSERT_NE(e, nullptr);
  SPluginEditor& editor = *Plugin(e).pluginEditor;
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "closed after the window went" : "never closed");
    const Window gone = HostWindow();
    ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(gone)), 1);
    ASSERT_TRUE(PanelDrawn(gone));
    XDestroyWindow(host_, gone);
    windows_.pop_back();
    XSync(host_, False);
    if (closes) Dispatch(e, effEditClose);
    const Window next = HostWindow();
    ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(next)), 1);
    Sync();
    ASSERT_NE(editor.panel, nullptr);
    EXPECT_EQ(ParentOf(host_, editor.panel->window), next);
    EXPECT_EQ(editor.panel->children.size(), SPluginPanel::kControls + 1u);
    EXPECT_EQ(PixelSoon(next, 5, 5, {0, 0, 255}), (std::vector<int>{0, 0, 255})) << "the panel is drawn again";
    Dispatch(e, effEditClose);
  }
}

TEST_F(EditorWindow, OnlyAHostThatSizesWindowsItselfKeepsItsWindowSize) {
  const struct {
    VstIntPtr answer;
    int width;
    int height;
  } cases[] = {{1, 100, 100}, {0, 562, 636}, {-1, 562, 636}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answers_.sizeWindowAnswer = c.answer;
    answers_.sizeWindowRequests = 0;
    AEffect* const e = Create();
    ASSERT_NE(e, nullptr);
    const Window w = HostWindow(100, 100);
    ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(w)), 1);
    Sync();
    XWindowAttributes a{};
    XGetWindowAttributes(host_, w, &a);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_GE(answers_.sizeWindowRequests.load(), 1) << "the host is told in every case";
    ERect* rect = nullptr;
    Dispatch(e, effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 562);
    EXPECT_EQ(rect->bottom, 636);
    Dispatch(e, effEditClose);
  }
}

TEST_F(EditorWindow, ThePanelShowsTheCurrentNodeTheTitleToggleAndTheTooltipSwitch) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  const auto channelText = [&] {
    std::vector<std::vector<int>> pixels;
    for (int x = 30; x < 180; ++x) {
      for (int y = 584; y < 597; ++y) pixels.push_back(PixelAt(w, x, y));
    }
    return pixels;
  };
  EXPECT_EQ(PixelSoon(w, 300, 582, {44, 44, 44}), (std::vector<int>{44, 44, 44}))
      << "no current node: the line in the box colour";
  const auto none = channelText();

  VSTPluginProgram& program = Plugin(e).CurrentProgram();
  SharedStore(program.routes[64][0], program.routes[64][0] | (1u << 7));
  SharedStore(program.selectedCell, std::int32_t{64 * 128 + 7});
  Dispatch(e, effSetProgram, 0, 0);  // a program switch refreshes everything
  EXPECT_EQ(PixelSoon(w, 300, 582, {192, 255, 0}), (std::vector<int>{192, 255, 0}));
  EXPECT_EQ(PixelSoon(w, 25 + 64 * 4 + 1, 70 + 7 * 4 + 1, {192, 255, 0}), (std::vector<int>{192, 255, 0})) << "the node";
  EXPECT_NE(channelText(), none) << "\"Output Channels [64 | 7]\" differs from \"[None]\"";

  const std::vector<int> logo = PixelAt(w, 60, 20);
  Click(200, 27);
  EXPECT_TRUE(Eventually([&] { return PixelAt(w, 60, 20) != logo; })) << "the title image is hidden";
  Click(200, 27);
  EXPECT_EQ(PixelSoon(w, 60, 20, logo), logo) << "and back";

  Click(5, 5);
  EXPECT_EQ(PixelSoon(w, 5, 5, {255, 0, 0}), (std::vector<int>{255, 0, 0})) << "tooltips on";
  Click(5, 5);
  EXPECT_EQ(PixelSoon(w, 5, 5, {0, 0, 255}), (std::vector<int>{0, 0, 255})) << "tooltips off";
  Dispatch(e, effEditClose);
}

}  // namespace
}  // namespace velgate::testing
