// Hosts that call idle every 66 ms hand the editor its events in batches: a click on a cell
// and a click on a channel button that follows it at once are read in one pass.
#include <gtest/gtest.h>

#include "plugin/SharedAccess.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/EditorCells.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

class EditorBatch : public EditorTest {};

TEST_F(EditorBatch, ACellAndAChannelButtonInOnePassAreBothKept) {
  Window w = 0;
  AEffect* const e = CreateWithEditor(w);
  ASSERT_NE(e, nullptr);
  {
    // No idle pass reads our connection while the toolkit lock is held: both clicks wait
    // for the same pass.
    const quil::threading::SToolkitGuard hold;
    PressAndRelease(CellX(3), CellY(5));
    PressAndRelease(256, 592);  // channel 01
    XSync(host_, False);
  }
  const int cell = 3 * 128 + 5;
  VSTPlugin& p = Plugin(e);
  EXPECT_TRUE(Eventually([&] { return SharedLoad(p.CurrentProgram().channelMasks[3][5]) == 0x0001; }))
      << "mask " << SharedLoad(p.CurrentProgram().channelMasks[3][5]);
  EXPECT_TRUE(Connected(p, 3, 5));
  EXPECT_EQ(SharedLoad(p.CurrentProgram().selectedCell), cell);
}

}  // namespace
}  // namespace velgate::testing
