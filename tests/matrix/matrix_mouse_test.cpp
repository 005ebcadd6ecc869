// The matrix under the real pointer (XTest): clicks with each button on free, connected
// and current cells, modifier keys, presses off the grid, drags, and the port numbers.
#include "tests/matrix/MatrixFixture.h"  // first: gtest before Xlib

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/SharedAccess.h"

namespace velgate::testing {
namespace {

class MatrixMouseTest : public MatrixTest {
 protected:
  void SetUp() override {
    MatrixTest::SetUp();
    if (HasFatalFailure()) return;
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor));
    Away();
  }
  void TearDown() override {
    if (display_ != nullptr) Away();
    MatrixTest::TearDown();
  }
  // Client coordinates of the matrix.
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), kLeft + x, kTop + y, CurrentTime);
    Pump();
  }
  void Away() {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), 5, 5, CurrentTime);
    Pump();
  }
  void Button(unsigned int button, bool press) {
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    Pump();
  }
  void Key(KeySym symbol, bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), press ? True : False, CurrentTime);
    Pump();
  }
  // Onto the cell's middle from outside, so that the matrix sees the pointer enter.
  void Enter(int x, int y) {
    MoveTo(x * 4 + 1, y * 4 + 1);
    MoveTo(x * 4 + 2, y * 4 + 2);
  }
  void Click(unsigned int button) {
    Button(button, true);
    Button(button, false);
  }
  std::string InText() const { return inLabel_->label.Text(); }
  std::string OutText() const { return outLabel_->label.Text(); }
};

TEST_F(MatrixMouseTest, ClicksOnCells) {
  constexpr int kCell = 64 * 128 + 7;
  constexpr int kOther = 3 * 128 + 9;
  struct Case {
    const char* what;
    bool connectedBefore;
    int currentBefore;
    unsigned int button;
    KeySym modifier;  // 0 for none
    bool connectedAfter;
    std::uint16_t maskAfter;  // the mask starts at 0x0201
    int currentAfter;
    std::vector<int> events;
    std::vector<unsigned int> areas;  // cells repainted
  };
  const Case cases[] = {
      {"left on a free cell connects and selects it", false, -1, 1, 0, true, 0, kCell, {kCell}, {kCell, kCell}},
      {"left on a free cell moves the current node", false, kOther, 1, 0, true, 0, kCell, {kCell},
       {kCell, kOther, kCell}},
      {"left on a connected cell selects it", true, kOther, 1, 0, true, 0x0201, kCell, {kCell}, {kOther, kCell}},
      {"left on the current node deselects it", true, kCell, 1, 0, true, 0x0201, -1, {-1}, {kCell}},
      {"right disconnects and deselects", true, kCell, 3, 0, false, 0, -1, {-1}, {kCell, kCell}},
      {"right deselects another cell too", true, kOther, 3, 0, false, 0, -1, {-1}, {kCell, kOther}},
      {"right on a free cell without a current node", false, -1, 3, 0, false, 0, -1, {}, {kCell}},
      {"middle changes nothing", true, kOther, 2, 0, true, 0x0201, kOther, {}, {}},
      {"Control held changes nothing", false, -1, 1, XK_Control_L, false, 0x0201, -1, {}, {}},
      {"Shift held changes nothing", false, -1, 1, XK_Shift_L, false, 0x0201, -1, {}, {}},
      {"Alt held changes nothing", false, -1, 1, XK_Alt_L, false, 0x0201, -1, {}, {}},
      {"Control held, right button", true, kCell, 3, XK_Control_L, true, 0x0201, kCell, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program_.routes[64][0] = 0;
    program_.channelMasks[64][7] = 0x0201;
    if (c.connectedBefore) Connect(64, 7, 0x0201);
    matrix_->currentNode = c.currentBefore;
    Enter(64, 7);
    listener_.values.clear();
    matrix_->areas.clear();
    if (c.modifier != 0) Key(c.modifier, true);
    Click(c.button);
    if (c.modifier != 0) Key(c.modifier, false);
    EXPECT_EQ(Connected(64, 7), c.connectedAfter);
    EXPECT_EQ(program_.channelMasks[64][7], c.maskAfter);
    EXPECT_EQ(matrix_->currentNode, c.currentAfter);
    EXPECT_EQ(listener_.values, c.events);
    EXPECT_EQ(matrix_->areas, c.areas);
    EXPECT_FALSE(matrix_->leftDown || matrix_->rightDown) << "cleared by the release";
    Away();
  }
}

TEST_F(MatrixMouseTest, PressesOffTheGridTouchNothing) {
  // The far edges count as inside but lie on no cell; beyond them the pointer is outside.
  const int points[][2] = {{512, 100}, {100, 512}, {512, 512}};
  for (const auto& p : points) {
    MoveTo(p[0] - 1, p[1] - 1);
    MoveTo(p[0], p[1]);
    Click(1);
    Click(3);
    Away();
  }
  for (int x = 0; x < 128; ++x) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(program_.routes[x][k], 0u) << x;
  }
  EXPECT_EQ(matrix_->currentNode, -1);
  EXPECT_TRUE(listener_.values.empty());
}

TEST_F(MatrixMouseTest, DragsConnectAtTheMotionPositionsOnly) {
  Enter(10, 10);
  Button(1, true);
  MoveTo(20 * 4 + 1, 10 * 4 + 1);
  MoveTo(30 * 4 + 2, 12 * 4 + 3);
  Button(1, false);
  const int cells[][2] = {{10, 10}, {20, 10}, {30, 12}};
  int connected = 0;
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 128; ++y) connected += Connected(x, y) ? 1 : 0;
  }
  EXPECT_EQ(connected, 3) << "cells crossed between two motions stay free";
  for (const auto& c : cells) EXPECT_TRUE(Connected(c[0], c[1])) << c[0] << "," << c[1];
  EXPECT_EQ(matrix_->currentNode, 30 * 128 + 12);
  EXPECT_EQ(listener_.values, (std::vector<int>{10 * 128 + 10, 20 * 128 + 10, 30 * 128 + 12}));

  // The right button erases along its path and clears the current node.
  Enter(20, 10);
  Button(3, true);
  MoveTo(30 * 4 + 1, 12 * 4 + 1);
  Button(3, false);
  EXPECT_FALSE(Connected(20, 10));
  EXPECT_FALSE(Connected(30, 12));
  EXPECT_TRUE(Connected(10, 10));
  EXPECT_EQ(matrix_->currentNode, -1);
}

TEST_F(MatrixMouseTest, PortNumbersFollowThePointer) {
  MoveTo(258, 28);
  MoveTo(259, 29);
  EXPECT_EQ(InText(), "064");
  EXPECT_EQ(OutText(), "007");
  Away();
  EXPECT_EQ(InText(), "");
  EXPECT_EQ(OutText(), "");

  struct Case {
    int x, y;
    const char* in;
    const char* out;
  };
  const Case cases[] = {{100, 9, "100", "009"}, {0, 127, "000", "127"}, {10, 99, "010", "099"}};
  for (const Case& c : cases) {
    matrix_->DisplayPortStats(c.x, c.y);
    EXPECT_EQ(InText(), c.in);
    EXPECT_EQ(OutText(), c.out);
  }
}

TEST_F(MatrixMouseTest, HighlightFollowsThePointerAndLeavesWithIt) {
  matrix_->highlightEnabled = true;
  Enter(3, 5);
  EXPECT_EQ(matrix_->highlightColumn, 3);
  EXPECT_EQ(matrix_->highlightRow, 5);
  MoveTo(4 * 4 + 1, 5 * 4 + 1);
  EXPECT_EQ(matrix_->previousHighlightColumn, 3);
  EXPECT_EQ(matrix_->highlightColumn, 4);
  const Pixels lit = Compose();
  EXPECT_EQ(lit.At(17, 100), Rgb(128, 64, 0));
  EXPECT_EQ(lit.At(13, 100), Rgb(0, 0, 0));
  Away();
  EXPECT_EQ(matrix_->highlightColumn, -1);
  EXPECT_EQ(Compose().Count(Rgb(0, 0, 0), 0, 0, 512, 512), 512 * 512);
}

TEST_F(MatrixMouseTest, ConnectionsThroughTheInterface) {
  Connect(5, 6, 0x0030);
  matrix_->ResetConnection(5, 6, true);
  EXPECT_FALSE(Connected(5, 6));
  EXPECT_EQ(program_.channelMasks[5][6], 0x0030) << "the mask is kept";
  Connect(5, 6, 0x0030);
  matrix_->ResetConnection(5, 6, false);
  EXPECT_EQ(program_.channelMasks[5][6], 0);
  matrix_->SetConnection(127, 127);
  EXPECT_TRUE(matrix_->IsConnected(127, 127));
  EXPECT_FALSE(matrix_->IsConnected(127, 128));
  EXPECT_FALSE(matrix_->IsConnected(-1, 0));

  // Unbound, every cell reads free and nothing is written.
  TestMatrix unbound(&globals_, 0, 0);
  unbound.SetConnection(1, 1);
  unbound.ResetConnection(1, 1, false);
  EXPECT_FALSE(unbound.IsConnected(1, 1));
  unbound.DrawAll();
}

// The audio thread and the host write other bits of the same route words while the matrix
// edits and draws them. Another thread flips every bit of those words the matrix never
// touches, an even number of times, while the matrix sets and clears its own: a change of
// the matrix made as a load and a store would lose some flips and leave those bits wrong.
// Under ThreadSanitizer a plain access would also show as a race.
TEST_F(MatrixMouseTest, ProgramAccessIsAtomicAgainstTheEngine) {
  // The matrix writes rows 40 and 41 (bits 8 and 9 of word 1) of a few columns, so the
  // other thread comes back to each word often.
  constexpr int kColumns = 4;
  constexpr int kEdits = 2000;
  constexpr std::uint32_t kMatrixBits = 3u << 8;
  constexpr std::uint32_t kStart = 0x5A5A5A5Au & ~kMatrixBits;
  for (int x = 0; x < kColumns; ++x) program_.routes[x][1] = kStart | (1u << 9);
  std::atomic<bool> stop{false};
  std::atomic<long> flips{0};
  std::thread engine([&] {
    long rounds = 0;
    // One of the other bits of every word a round, in turn, each an even number of times, so
    // every bit ends where it started and lost flips of different bits cannot cancel out.
    while (!stop.load() || rounds % 64 != 0) {
      const std::uint32_t bit = (1u << (rounds % 32)) & ~kMatrixBits;
      for (int x = 0; x < kColumns; ++x) {
        std::atomic_ref<std::uint32_t>(program_.routes[x][1]).fetch_xor(bit, std::memory_order_relaxed);
      }
      ++rounds;
    }
    flips.store(rounds);
  });
  for (int i = 0; i < kEdits; ++i) {
    const int x = i % kColumns;
    matrix_->SetConnection(x, 40);
    matrix_->ResetConnection(x, 41, i % 2 == 0);
    matrix_->IsConnected(x, 96);
    if (i % 500 == 0) matrix_->DrawAll();
    // Undone on every other pass but the last, so each column ends with 40 set, 41 clear.
    if (i < kEdits - kColumns && (i / kColumns) % 2 == 0) {
      matrix_->ResetConnection(x, 40, true);
      matrix_->SetConnection(x, 41);
    }
  }
  stop.store(true);
  engine.join();
  Pump();
  EXPECT_GT(flips.load(), 0);
  for (int x = 0; x < kColumns; ++x) {
    EXPECT_EQ(SharedLoad(program_.routes[x][1]), kStart | (1u << 8)) << "column " << x << ": a write was lost, 0x" << std::hex << SharedLoad(program_.routes[x][1]);
  }
}

}  // namespace
}  // namespace velgate::testing
