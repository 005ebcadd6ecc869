// The editor as an LV2 UI on a real X server: clicks in the host's window (XTest, through
// velgate-host) become port writes and state, kept in a new instance; a host without a
// parent window or instance access gets no UI and a message; and the UI of three instances
// opened and closed again and again through the real binary leaves nothing behind.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
// Xlib after gtest and lilv: its macros clash with their names.
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include "fxfile/PresetFile.h"
#include "plugin/VSTPlugin.h"
#include "plugin/VSTPluginProgram.h"
#include "editor/SLearnLayout.h"
#include "tests/host/EditorSteps.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/lv2/RouterInstance.h"
#include "tests/support/EditorCells.h"
#include "tests/support/ServerResources.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {


// LV2 hosts drive their UIs by idle calls only.
std::vector<std::string> EditorArgs(const std::vector<std::string>& actions, const std::vector<std::string>& extra) {
  return ::velgate::testing::EditorArgs(Lv2Bundle(), "idle", actions, extra);
}

TEST(Lv2Ui, ClicksBecomePortWritesAndStateThatANewInstanceKeeps) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const std::string folder = scratchFolder("lv2-ui-clicks");
  const std::string bank = folder + "/after.fxb";
  const HostRun run = runHostOnDisplay(EditorArgs({std::string("click ") + kThru, std::string("click ") + kClear,
                                                   "click " + Cell(3, 5), "click " + Channel(1), "click " + Channel(10)},
                                                  {"--save-bank", bank}));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(contains(run.out, "effEditOpen = 1")) << run.out;
  // The buttons' actions reached the host as writes to the control ports.
  for (const char* line : {"Automated parameter 2 = 1", "Automated parameter 1 = 1", "Automated parameter 1 = 0"}) {
    EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
  }
  // A new instance, restored from what the state interface saved, reads the routes back.
  const HostRun restored = runHost({"preset", Lv2Bundle(), "--bank", bank, "--show-routes", "--save-program",
                                    folder + "/program.fxp"},
                                   {{"DISPLAY", displayWithoutServer()}});
  ASSERT_EQ(restored.exitCode, 0) << restored.err << restored.out;
  const PresetReadResult program = readPresetFile(folder + "/program.fxp");
  ASSERT_TRUE(program.ok) << program.error;
  ASSERT_EQ(program.preset.chunk.size(), sizeof(VSTPluginProgram));
  VSTPluginProgram p;
  std::memcpy(&p, program.preset.chunk.data(), sizeof p);
  for (int in = 0; in < 128; ++in) {
    for (int w = 0; w < 4; ++w) {
      const std::uint32_t expected = in == 3 && w == 0 ? 1u << 5 : 0u;
      ASSERT_EQ(p.routes[in][w], expected) << "input " << in << ": cleared, then the one clicked cell";
    }
  }
  EXPECT_EQ(p.channelMasks[3][5], 0x0201);
  EXPECT_EQ(p.thru, 1);
  EXPECT_TRUE(contains(restored.out, "CC 3 -> CC 5 on channels 1, 10")) << restored.out;
}

// The lines of the host's call log ("Calls of ..." and the calls under it), without the
// opening's own (the VST 2 build's editor sizes the window through another request).
std::string CallLog(const std::string& out) {
  std::istringstream in(out);
  std::string log;
  bool keep = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Calls of ", 0) == 0) keep = line != "Calls of open:";
    if (keep && (line.rfind("Calls of ", 0) == 0 || line.rfind("  audioMaster", 0) == 0)) log += line + "\n";
  }
  return log;
}

// What the host hears while a user edits: from the LV2 UI the same requests, in the same
// order and on the host's thread, as from the VST 2 editor in a host that calls idle only;
// the LV2 layer carries them as port writes, touches and state:StateChanged.
TEST(Lv2Ui, TheHostHearsWhatTheVst2EditorTellsIt) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const std::vector<std::string> actions = {
      "click " + Cell(3, 5), std::string("click ") + kThru, "click " + Channel(4), std::string("click ") + kClear,
      "press " + Cell(10, 10), "move " + Cell(11, 10), "move " + Cell(12, 11), "release"};
  std::vector<std::string> logs;
  for (const Build& build : BothBuilds()) {
    std::vector<std::string> args = EditorArgs(actions, {"--log-calls"});
    args[1] = build.plugin;
    const HostRun run = runHostOnDisplay(args);
    ASSERT_EQ(run.exitCode, 0) << build.name << ": " << run.err << run.out;
    logs.push_back(CallLog(run.out));
  }
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_TRUE(contains(logs[1], "audioMasterUpdateDisplay")) << logs[1];
  EXPECT_TRUE(contains(logs[1], "audioMasterBeginEdit")) << logs[1];
}

// The LV2 run() feeds the editor's activity markers and Learn as the VST 2 build's blocks
// do: the same script gives the same pixels and the same learned route in both.
TEST(Lv2Ui, ActivityAndLearnAsInTheVst2Build) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  using namespace learnlayout;
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  const std::vector<std::string> actions = {
      "cc 9 1 2",
      "pixel " + at(InputMarkerX(9), InputMarkerY()) + " 0 255 0",
      "pixel " + at(OutputMarkerX(), OutputMarkerY(9)) + " 0 255 0",
      "click " + at(kLearnButton.CentreX(), kLearnButton.CentreY()),
      "cc 74 64 3",
      "pixel " + Cell(74, 100) + " 0 64 0",  // the learned column
      "click " + Cell(5, 10),
      "pixel " + Cell(74, 10) + " 192 255 0",  // the new route, current
  };
  const std::vector<std::string> expected = {"0 255 0", "0 255 0", "0 64 0", "192 255 0"};
  for (const Build& build : BothBuilds()) {
    std::vector<std::string> args = EditorArgs(actions, {"--show-routes"});
    args[1] = build.plugin;
    const HostRun run = runHostOnDisplay(args);
    ASSERT_EQ(run.exitCode, 0) << build.name << ": " << run.err << run.out;
    EXPECT_EQ(Pixels(run.out), expected) << build.name << ": " << run.out;
    EXPECT_TRUE(contains(run.out, "  CC 74 -> CC 10 on the input's channel\n")) << build.name << ": " << run.out;
    EXPECT_FALSE(contains(run.out, "CC 5 -> CC 10")) << build.name << ": " << run.out;
  }
}

// Qtractor calls the idle function it finds through extension_data but passes no
// ui:idleInterface feature: the editor opens all the same, and its clicks reach the host.
TEST(Lv2Ui, OpensForAHostThatPassesNoIdleFeature) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const HostRun run = runHostOnDisplay(EditorArgs({std::string("click ") + kThru, "click " + Cell(3, 5)}, {}),
                                       {{"VELGATE_HOST_LV2_UI_FEATURES", "noidle"}});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(contains(run.out, "effEditOpen = 1")) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Automated parameter 2 = 1")) << run.out;
}

struct Missing {
  const char* omit;
  const char* message;
};

class WithoutFeature : public ::testing::TestWithParam<Missing> {};

TEST_P(WithoutFeature, NoUiAndAClearMessage) {
  ASSERT_FALSE(testDisplay().empty()) << "no Xvfb";
  const HostRun run = runHostOnDisplay(EditorArgs({}, {}), {{"VELGATE_HOST_LV2_UI_FEATURES", GetParam().omit}});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(contains(run.out, "effEditOpen = 0")) << run.out;
  EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Features, WithoutFeature,
                         ::testing::Values(Missing{"noparent", "no parent window (ui:parent); the editor does not open"},
                                           Missing{"noaccess", "no instance access (ext:instance-access)"}),
                         [](const auto& info) { return std::string(info.param.omit); });

// Instances through lilv and the UI binary loaded as a host loads it, each with a host
// window of its own on the test's X server.
class UiHost : public ::testing::Test {
 protected:
  static constexpr int kInstances = 3;

  void SetUp() override {
    display_ = SharedTestDisplay();  // sets DISPLAY before the binary is loaded
    ASSERT_NE(display_, nullptr) << "no Xvfb";
    world_ = lilv_world_new();
    bundle_ = lilv_new_file_uri(world_, nullptr, (Lv2Bundle() + "/").c_str());
    uri_ = lilv_new_uri(world_, kRouterUri);
    lilv_world_load_specifications(world_);
    lilv_world_load_bundle(world_, bundle_);
    const LilvPlugin* const plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri_);
    ASSERT_NE(plugin, nullptr);
    const LV2_Feature* const features[] = {&map_, nullptr};
    for (int i = 0; i < kInstances; ++i) {
      instances_[i] = lilv_plugin_instantiate(plugin, 48000.0, features);
      ASSERT_NE(instances_[i], nullptr);
      lilv_instance_activate(instances_[i]);
      windows_[i] = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40 * i, 0, 562, 636, 0, 0, 0);
      XMapWindow(display_, windows_[i]);
    }
    XSync(display_, False);
    library_ = dlopen((Lv2Bundle() + "/velgate-router.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    using Descriptors = const LV2UI_Descriptor* (*)(std::uint32_t);
    const auto descriptors = reinterpret_cast<Descriptors>(dlsym(library_, "lv2ui_descriptor"));
    ASSERT_NE(descriptors, nullptr);
    ui_ = descriptors(0);
    ASSERT_NE(ui_, nullptr);
    idle_ = static_cast<const LV2UI_Idle_Interface*>(ui_->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle_, nullptr);
  }

  void TearDown() override {
    for (int i = 0; i < kInstances; ++i) {
      if (instances_[i] != nullptr) {
        lilv_instance_deactivate(instances_[i]);
        lilv_instance_free(instances_[i]);
      }
      if (windows_[i] != 0) XDestroyWindow(display_, windows_[i]);
    }
    if (library_ != nullptr) dlclose(library_);
    if (display_ != nullptr) XSync(display_, False);
    lilv_node_free(uri_);
    lilv_node_free(bundle_);
    if (world_ != nullptr) lilv_world_free(world_);
  }

  // The UI of an instance in a window, as a host opens it; null when it refused. Its port
  // writes are kept in writes_.
  LV2UI_Handle Open(int instance, int window, LV2UI_Widget& widget, bool idleFeature = true) {
    const LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(windows_[window]))};
    const LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instances_[instance])};
    const LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
    const LV2_Feature* const features[] = {&parent, &access, &map_, idleFeature ? &idle : nullptr, nullptr};
    const auto write = [](LV2UI_Controller host, std::uint32_t port, std::uint32_t, std::uint32_t format,
                          const void*) { static_cast<UiHost*>(host)->writes_.push_back({port, format}); };
    widget = nullptr;
    return ui_->instantiate(ui_, kRouterUri, Lv2Bundle().c_str(), write, this, &widget, features);
  }

  struct PortWrite {
    std::uint32_t port;
    std::uint32_t format;
  };
  std::vector<PortWrite> writes_;

  void Idle(LV2UI_Handle handle, int calls) {
    for (int k = 0; k < calls; ++k) {
      idle_->idle(handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Window ParentOf(LV2UI_Widget widget) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)), &root, &parent, &children,
               &count);
    if (children != nullptr) XFree(children);
    return parent;
  }

  TestUridMap urids_;
  LV2_Feature map_ = {LV2_URID__map, urids_.Feature()};
  Display* display_ = nullptr;
  LilvWorld* world_ = nullptr;
  LilvNode* bundle_ = nullptr;
  LilvNode* uri_ = nullptr;
  LilvInstance* instances_[kInstances] = {};
  Window windows_[kInstances] = {};
  void* library_ = nullptr;
  const LV2UI_Descriptor* ui_ = nullptr;
  const LV2UI_Idle_Interface* idle_ = nullptr;
};

// Three instances' UIs opened, idled and closed 200 times: the server holds afterwards what
// it held after the first round, and the host's windows are empty.
TEST_F(UiHost, OpeningAndClosingThreeUisLeavesNothingBehind) {
  std::string fault;
  auto cycle = [&](int i) {
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = Open(i, i, widget);
    if (handle == nullptr || widget == nullptr) {
      fault = "the UI of instance " + std::to_string(i) + " did not open";
      return;
    }
    Idle(handle, 3);
    if (ParentOf(widget) != windows_[i]) fault = "the widget is not in the host's window";
    ui_->cleanup(handle);
  };
  for (int i = 0; i < kInstances; ++i) cycle(i);
  XSync(display_, False);
  const ServerCount baseline = CountOtherClients(display_);
  const int cycles = 200;
  for (int c = 0; c < cycles && fault.empty(); ++c) {
    for (int i = 0; i < kInstances; ++i) cycle(i);
  }
  XSync(display_, False);
  EXPECT_EQ(fault, "");
  const ServerCount after = CountOtherClients(display_);
  EXPECT_EQ(after, baseline);
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(ChildCount(display_, windows_[i]), 0) << "host window " << i;
  std::cout << "[ lv2 ui   ] " << kInstances << " instances, " << cycles << " cycles: ";
  PrintTo(after, &std::cout);
  std::cout << std::endl;
}

// A host that passes no idle feature and makes no idle calls: the toolkit's idle thread
// serves the editor, and what the editor queued for the host (the notice of an edit) goes
// out when the UI is cleaned up, since no idle call of the host would carry it.
TEST_F(UiHost, WithoutIdleCallsTheEditorWorksAndItsNoticeGoesOutAtCleanup) {
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle const handle = Open(0, 0, widget, false);
  ASSERT_NE(handle, nullptr);
  VSTPlugin& plugin = static_cast<Lv2Router*>(lilv_instance_get_handle(instances_[0]))->Plugin();
  const XWindows pointer(DisplayString(display_));
  ASSERT_TRUE(pointer.Open());
  ASSERT_TRUE(WaitUntil([&] { return ParentOf(widget) == windows_[0]; }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pointer.Click(CellX(3), CellY(5));  // the host window lies at the root's origin
  EXPECT_TRUE(WaitUntil([&] { return Routed(plugin.Program(0), 3, 5); }, std::chrono::seconds(5)))
      << "the click never reached the editor";
  EXPECT_TRUE(writes_.empty()) << "the UI wrote to the host outside its calls";
  ui_->cleanup(handle);
  const LV2_URID transfer = urids_.Map(LV2_ATOM__eventTransfer);
  int notices = 0;
  for (const PortWrite& w : writes_) notices += w.port == kPortMidiIn && w.format == transfer ? 1 : 0;
  EXPECT_EQ(notices, 1) << "the edit's notice did not go out at cleanup";
}

// A host that opens a second UI of one instance: the plug-in has one editor, which moves to
// the new UI; closing the old UI leaves it there.
TEST_F(UiHost, ASecondUiOfAnInstanceTakesTheEditorOver) {
  LV2UI_Widget first = nullptr, second = nullptr;
  LV2UI_Handle const a = Open(0, 0, first);
  ASSERT_NE(a, nullptr);
  Idle(a, 2);
  LV2UI_Handle const b = Open(0, 1, second);
  ASSERT_NE(b, nullptr);
  Idle(a, 2);  // the old UI's idle calls are harmless
  ui_->cleanup(a);
  Idle(b, 3);
  XSync(display_, False);
  EXPECT_EQ(ParentOf(second), windows_[1]) << "the editor stays with the UI that holds it";
  EXPECT_EQ(ChildCount(display_, windows_[0]), 0);
  ui_->cleanup(b);
  XSync(display_, False);
  EXPECT_EQ(ChildCount(display_, windows_[1]), 0);
}

}  // namespace
}  // namespace velgate::testing
