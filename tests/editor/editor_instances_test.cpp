// Several instances in one process, each with its editor open: they share the idle thread
// and the connection, and a click in one editor changes only its own plug-in.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <vector>

#include "plugin/SharedAccess.h"
#include "tests/editor/EditorFixture.h"
#include "toolkit/threading/SIdle.h"

namespace velgate::testing {
namespace {

class EditorInstances : public EditorTest {};

TEST_F(EditorInstances, ThreeEditorsEachChangeOnlyTheirOwnPlugin) {
  // Side by side where they fit, the third below the first: only their tops are clicked.
  const int origins[3][2] = {{0, 0}, {600, 0}, {0, 650}};
  // A message window shown earlier in this process may hold an idle registration of its own.
  const int others = quil::threading::IdleFunctionCount();
  std::vector<AEffect*> effects;
  for (const auto& o : origins) {
    AEffect* const e = Create();
    ASSERT_NE(e, nullptr);
    const Window w = HostWindow(562, 636);
    XMoveWindow(host_, w, o[0], o[1]);
    XSync(host_, False);
    ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(w)), 1);
    effects.push_back(e);
  }
  for (const Window w : windows_) ASSERT_TRUE(PanelDrawn(w));
  EXPECT_EQ(quil::threading::IdleFunctionCount(), others + 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ClickCell(effects[i], origins[i][0], origins[i][1], 10 + i, 20)) << i;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Connected(Plugin(effects[i]), 10 + j, 20), i == j) << "cell of editor " << j;
    EXPECT_EQ(SharedLoad(Plugin(effects[i]).CurrentProgram().selectedCell), (10 + i) * 128 + 20);
  }

  // Closing the middle one leaves the others working.
  Dispatch(effects[1], effEditClose);
  EXPECT_EQ(quil::threading::IdleFunctionCount(), others + 2);
  EXPECT_TRUE(quil::threading::IdleThreadRunning());
  EXPECT_TRUE(ClickCell(effects[0], origins[0][0], origins[0][1], 30, 40));
  EXPECT_TRUE(ClickCell(effects[2], origins[2][0], origins[2][1], 31, 40));
  EXPECT_FALSE(Connected(Plugin(effects[1]), 30, 40));
  // A host parameter still reaches the editor that stays open.
  Dispatch(effects[2], effSetProgram, 0, 0);
  effects[0]->setParameter(effects[0], 4, 1.0f);
  EXPECT_EQ(PixelSoon(windows_[0], 490, 50, {255, 0, 255}), (std::vector<int>{255, 0, 255})) << "Labels on in the first editor";
  EXPECT_EQ(PixelSoon(windows_[2], 490, 50, {0, 0, 0}), (std::vector<int>{0, 0, 0})) << "and not in the third";
  for (AEffect* e : {effects[0], effects[2]}) Dispatch(e, effEditClose);
  EXPECT_EQ(quil::threading::IdleFunctionCount(), others);
  EXPECT_EQ(quil::threading::IdleThreadRunning(), others > 0) << "the last close stops the idle thread";
}

}  // namespace
}  // namespace velgate::testing
