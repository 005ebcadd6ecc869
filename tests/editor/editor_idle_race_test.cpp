// Two hosts' threads opening and closing the editors of two instances at once. Each close
// may be the last registration's and stop the idle thread while the other thread's open
// registers: every open must still be served, so its panel refreshes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/editor/EditorFixture.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/SToolkitLock.h"

namespace velgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

class EditorIdleRace : public EditorTest {
 protected:
  // The panel shows the program name it read in its last refresh.
  static bool PanelShows(VSTPlugin& plugin, const char* name) {
    const quil::threading::SToolkitGuard hold;
    const SPluginPanel* const panel = plugin.pluginEditor->panel;
    return panel != nullptr && std::strcmp(panel->programName, name) == 0;
  }
};

TEST_F(EditorIdleRace, EveryOpenIsServedWhileAnotherEditorCloses) {
  constexpr int kRounds = 1500;  // per thread: 3000 opens and closes in all
  AEffect* const effects[2] = {Create(), Create()};
  ASSERT_NE(effects[0], nullptr);
  ASSERT_NE(effects[1], nullptr);
  const Window windows[2] = {HostWindow(562, 636), HostWindow(562, 636)};
  std::atomic<int> unserved{0};
  std::atomic<int> stopped{0};
  const auto run = [&](int which) {
    AEffect* const e = effects[which];
    VSTPlugin& plugin = Plugin(e);
    for (int round = 0; round < kRounds; ++round) {
      char name[24];
      std::snprintf(name, sizeof name, "run %d.%d", which, round);
      Dispatch(e, effSetProgramName, 0, 0, name);
      if (Dispatch(e, effEditOpen, 0, 0, WindowArg(windows[which])) != 1) {
        unserved.fetch_add(1);
        continue;
      }
      // Our registration is in the list: nothing may have left the thread stopped.
      if (!quil::threading::IdleThreadRunning()) stopped.fetch_add(1);
      // The first pass after the registration refreshes the panel: one period (22 ms)
      // at most, far less than the limit on a loaded machine.
      const auto limit = Clock::now() + std::chrono::seconds(2);
      while (!PanelShows(plugin, name) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!PanelShows(plugin, name)) unserved.fetch_add(1);
      Dispatch(e, effEditClose);
    }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(stopped.load(), 0) << "opens that found the idle thread stopped";
  EXPECT_EQ(unserved.load(), 0) << "opens whose panel never refreshed";
  EXPECT_FALSE(quil::threading::IdleThreadRunning()) << "the last close stops it";
}

}  // namespace
}  // namespace velgate::testing
