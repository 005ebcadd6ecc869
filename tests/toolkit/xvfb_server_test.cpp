/*
 * Checks the X display helpers in two ways: the first test looks at the process's shared display,
 * asked for twice, and the second starts a server with its own arguments, connects to it by name
 * and then lets it go out of scope.
 */
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, Status) clash with gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include "tests/support/XvfbServer.h"

namespace {

using velgate::testing::SharedTestDisplay;
using velgate::testing::XvfbServer;

TEST(XvfbServerTest, SharedDisplayIsOneScreenWithXinerama) {
  Display* const d = SharedTestDisplay();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SharedTestDisplay(), d);
  EXPECT_EQ(DisplayWidth(d, DefaultScreen(d)), 1280);
  EXPECT_EQ(DisplayHeight(d, DefaultScreen(d)), 1024);
  int event = 0, error = 0;
  EXPECT_TRUE(XineramaQueryExtension(d, &event, &error));
}

TEST(XvfbServerTest, OwnServerWithTwoXineramaScreensStopsWhenDestroyed) {
  std::string name;
  {
    XvfbServer server({"+xinerama", "-screen", "0", "800x600x24", "-screen", "1", "640x480x24"});
    ASSERT_TRUE(server.Running());
    name = server.Name();
    Display* const d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr);
    int count = 0;
    XineramaScreenInfo* const screens = XineramaQueryScreens(d, &count);
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(count, 2);
    XFree(screens);
    XCloseDisplay(d);
  }
  // The name outlives the server in the outer scope, so a refused connection here shows that the
  // destructor stopped it.
  EXPECT_EQ(XOpenDisplay(name.c_str()), nullptr);
}

}  // namespace
