// With a display, a refused load shows its message in the message dialog as well as on
// standard error.
// Google Test comes before Xlib, whose macros clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "plugin/PluginEntry.h"
#include "tests/plugin/ShellHost.h"
#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SInfo.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"

namespace {

TEST(RefusalDialog, UnsupportedHostSeesTheMessageInADialog) {
  Display* const observer = velgate::testing::SharedTestDisplay();
  ASSERT_NE(observer, nullptr) << "no X server";
  Display* const saved = dps;
  dps = XOpenDisplay(std::getenv("DISPLAY"));
  ASSERT_NE(dps, nullptr);

  ShellHost host;
  host.product = "Usine";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CreatePluginEffect(&ShellHost::Callback), nullptr);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Failed to load plugin\n(Reason: Host not supported (Usine))"), std::string::npos);

  quil::gui::SMessageDialog* const dialog = quil::gui::InfoDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->shown);
  EXPECT_STREQ(dialog->title.Text(), "Velgate-Router");
  EXPECT_STREQ(dialog->message.Text(), "Failed to load plugin\n(Reason: Host not supported (Usine))");
  XSync(dps, False);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(observer, dialog->window, &attributes), 0);
  EXPECT_EQ(attributes.map_state, IsViewable);

  quil::gui::ReleaseInfoDialog();
  XCloseDisplay(dps);
  dps = saved;
}

}  // namespace
