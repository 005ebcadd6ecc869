// velgate-router-jack under a session manager (our own NSM server on localhost): announce,
// the client name and state file from the open, save on save, dirty and clean, the editor
// shown and hidden on request, messages from other senders ignored, and SIGTERM ending it
// without a save of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/jack/JackFixture.h"
#include "tests/jack/NsmServer.h"
#include "tests/jack/StateFileReading.h"
#include "tests/support/XvfbServer.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace velgate::testing {
namespace {

class JackNsm : public JackTest {};

// The map state of the top-level window of this title: IsViewable, IsUnmapped, or -1 when
// there is none.
int MapStateOf(Display* display, const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int state = -1;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return state;
  for (unsigned i = 0; i < count && state < 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0) state = attributes.map_state;
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return state;
}

bool PortExists(const std::string& name) {
  jack_status_t status{};
  jack_client_t* const probe = jack_client_open("velgate-test-look", JackNoStartServer, &status);
  if (probe == nullptr) return false;
  const bool there = jack_port_by_name(probe, name.c_str()) != nullptr;
  jack_client_close(probe);
  return there;
}

TEST_F(JackNsm, SessionManagerOpensSavesShowsAndHides) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Running());
  Display* const display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  NsmServer nsm;
  ASSERT_TRUE(nsm.Ok());
  const std::string project = scratch_ + "/session/Velgate-Router.nVGTEST";

  RouterRun router({}, {{"NSM_URL", nsm.Url()}, {"DISPLAY", xvfb.Name()}});
  OscMessage announce;
  ASSERT_TRUE(nsm.WaitFor("/nsm/server/announce", announce)) << router.Err();
  ASSERT_EQ(announce.types, "sssiii");
  EXPECT_EQ(announce.strings[0], "Velgate-Router");
  EXPECT_NE(announce.strings[1].find(":optional-gui:"), std::string::npos) << announce.strings[1];
  EXPECT_NE(announce.strings[1].find(":dirty:"), std::string::npos) << announce.strings[1];
  EXPECT_EQ(announce.strings[2], VELGATE_ROUTER_JACK_PATH);
  EXPECT_EQ(announce.ints, (std::vector<int>{1, 0, announce.ints[2]}));
  EXPECT_GT(announce.ints[2], 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(PortExists("nVGTEST:midi_in")) << "no JACK client before the open";

  nsm.ReplyToAnnounce(":server-control:optional-gui:");
  nsm.Open(project, "Velgate-Router", "nVGTEST");
  OscMessage reply;
  ASSERT_TRUE(nsm.WaitFor("/reply", reply, "/nsm/client/open")) << router.Err();
  EXPECT_TRUE(std::filesystem::exists(project + ".fxb")) << "the project's file from the open on";
  ASSERT_TRUE(router.WaitUntilRunning()) << router.Err();
  OscMessage gui;
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_shown", gui));

  MidiSender sender;
  MidiReceiver receiver;
  ASSERT_TRUE(ConnectPorts(sender.Client(), sender.PortName(), "nVGTEST:midi_in"));
  ASSERT_TRUE(ConnectPorts(receiver.Client(), "nVGTEST:midi_out", receiver.PortName()));
  ASSERT_FALSE(SendUntilReceived(sender, receiver, {{0, {0xB0, 7, 1}}}, 1).empty());
  sender.Send({{0, {0xC0, 3}}});
  OscMessage dirty;
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/is_dirty", dirty));
  // Saving is the manager's: the router wrote nothing of its own, and a stranger's save is
  // not taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than a save after a change takes
  EXPECT_EQ(ReadSavedBank(project + ".fxb").currentProgram, 0);
  nsm.SendFromStranger("/nsm/client/save");
  EXPECT_FALSE(nsm.Comes("/reply", "/nsm/client/save", std::chrono::milliseconds(600)));
  EXPECT_EQ(ReadSavedBank(project + ".fxb").currentProgram, 0);

  nsm.Send("/nsm/client/save");
  ASSERT_TRUE(nsm.WaitFor("/reply", reply, "/nsm/client/save")) << router.Err();
  EXPECT_EQ(ReadSavedBank(project + ".fxb").currentProgram, 3);
  OscMessage clean;
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/is_clean", clean));

  EXPECT_EQ(MapStateOf(display, "nVGTEST"), IsViewable);
  nsm.Send("/nsm/client/hide_optional_gui");
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_hidden", gui));
  EXPECT_EQ(MapStateOf(display, "nVGTEST"), IsUnmapped);
  nsm.Send("/nsm/client/show_optional_gui");
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/gui_is_shown", gui));
  EXPECT_EQ(MapStateOf(display, "nVGTEST"), IsViewable);

  // Quitting is SIGTERM, after a save when the manager wants one: the change since is not
  // written.
  sender.Send({{0, {0xC0, 5}}});
  EXPECT_TRUE(nsm.WaitFor("/nsm/client/is_dirty", dirty));
  router.Signal(SIGTERM);
  EXPECT_EQ(router.Wait(), 0) << router.Err();
  EXPECT_EQ(ReadSavedBank(project + ".fxb").currentProgram, 3);
  XCloseDisplay(display);

  // The next session start opens what the project holds.
  NsmServer next;
  RouterRun again({"--no-gui"}, {{"NSM_URL", next.Url()}});
  ASSERT_TRUE(next.WaitFor("/nsm/server/announce", announce)) << again.Err();
  EXPECT_EQ(announce.strings[1].find(":optional-gui:"), std::string::npos) << "no editor to show";
  next.ReplyToAnnounce(":server-control:");
  next.Open(project, "Velgate-Router", "nVGTEST");
  ASSERT_TRUE(next.WaitFor("/reply", reply, "/nsm/client/open")) << again.Err();
  next.Send("/nsm/client/save");
  ASSERT_TRUE(next.WaitFor("/reply", reply, "/nsm/client/save")) << again.Err();
  EXPECT_EQ(ReadSavedBank(project + ".fxb").currentProgram, 3);
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0) << again.Err();
}

// What the manager sends that cannot be used is answered with an error, and the router ends.
TEST_F(JackNsm, UnusableOpenIsAnsweredWithAnError) {
  struct Case {
    std::string project;
    std::string clientId;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"relative/path", "nVGBAD", 2},
      {scratch_ + "/p", "with:colon", 2},
      {scratch_ + "/p", std::string(64, 'n'), 2},
  };
  for (const Case& c : cases) {
    NsmServer nsm;
    RouterRun router({"--no-gui"}, {{"NSM_URL", nsm.Url()}});
    OscMessage message;
    ASSERT_TRUE(nsm.WaitFor("/nsm/server/announce", message)) << router.Err();
    nsm.ReplyToAnnounce(":server-control:");
    nsm.Open(c.project, "Velgate-Router", c.clientId);
    EXPECT_TRUE(nsm.WaitFor("/error", message, "/nsm/client/open")) << c.project << " " << c.clientId;
    EXPECT_EQ(router.Wait(), c.exitCode) << router.Err();
  }
}

}  // namespace
}  // namespace velgate::testing
