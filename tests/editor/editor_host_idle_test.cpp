// A host that calls idle gets the editor's refreshes in that call, on its own thread: the
// idle thread rests meanwhile, so nothing waits for its next pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/editor/EditorFixture.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

class EditorHostIdle : public EditorTest {};

TEST_F(EditorHostIdle, AnIdleCallRefreshesThePanelAtOnce) {
  AEffect* const e = Create();
  ASSERT_NE(e, nullptr);
  const Window w = HostWindow(562, 636);
  ASSERT_EQ(Dispatch(e, effEditOpen, 0, 0, WindowArg(w)), 1);
  VSTPlugin& plugin = Plugin(e);
  const auto shows = [&plugin](const char* name) {
    const quil::threading::SToolkitGuard hold;
    const SPluginPanel* const panel = plugin.pluginEditor->panel;
    return panel != nullptr && std::strcmp(panel->programName, name) == 0;
  };
  Dispatch(e, effEditIdle);
  for (int i = 0; i < 5; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "idle call %d", i);
    Dispatch(e, effSetProgramName, 0, 0, name);
    Dispatch(e, effEditIdle);
    EXPECT_TRUE(shows(name)) << name;
  }
  EXPECT_EQ(Dispatch(e, effEditClose), 1);
}

}  // namespace
}  // namespace velgate::testing
