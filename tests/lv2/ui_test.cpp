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
#include <thread>

#include "host/PresetFile.h"
#include "plugin/VSTPluginProgram.h"
#include "tests/lv2/Lv2Support.h"
#include "tests/lv2/RouterInstance.h"
#include "tests/lv2/ServerResources.h"
#include "tests/support/XvfbServer.h"

namespace velgate::testing {
namespace {

// Panel pixels (the editor sits at the host window's origin).
std::string Cell(int x, int y) { return std::to_string(25 + 4 * x + 2) + " " + std::to_string(70 + 4 * y + 2); }
std::string Channel(int n) { return std::to_string(256 + 18 * (n - 1)) + " 592"; }
constexpr const char* kThru = "415 25";
constexpr const char* kClear = "462 25";

std::vector<std::string> EditorArgs(const std::vector<std::string>& actions, const std::vector<std::string>& extra) {
  // LV2 hosts drive their UIs by idle calls only.
  std::vector<std::string> args = {"editor", Lv2Bundle(), "--seconds", "0", "--events", "idle"};
  for (const std::string& action : actions) {
    args.push_back("--action");
    args.push_back(action);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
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

// Three instances through lilv and the UI binary, each UI in its own host window, opened,
// idled and closed 200 times: the server holds afterwards what it held after the first
// round, and the host's windows are empty.
TEST(Lv2Ui, OpeningAndClosingThreeUisLeavesNothingBehind) {
  Display* const display = SharedTestDisplay();  // sets DISPLAY before the binary is loaded
  ASSERT_NE(display, nullptr) << "no Xvfb";
  TestUridMap urids;
  LilvWorld* const world = lilv_world_new();
  LilvNode* const bundle = lilv_new_file_uri(world, nullptr, (Lv2Bundle() + "/").c_str());
  lilv_world_load_specifications(world);
  lilv_world_load_bundle(world, bundle);
  LilvNode* const uri = lilv_new_uri(world, kRouterUri);
  const LilvPlugin* const plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  ASSERT_NE(plugin, nullptr);
  const LV2_Feature map = {LV2_URID__map, urids.Feature()};
  const LV2_Feature* const features[] = {&map, nullptr};
  constexpr int kInstances = 3;
  LilvInstance* instances[kInstances];
  Window windows[kInstances];
  for (int i = 0; i < kInstances; ++i) {
    instances[i] = lilv_plugin_instantiate(plugin, 48000.0, features);
    ASSERT_NE(instances[i], nullptr);
    lilv_instance_activate(instances[i]);
    windows[i] = XCreateSimpleWindow(display, DefaultRootWindow(display), 40 * i, 0, 562, 636, 0, 0, 0);
    XMapWindow(display, windows[i]);
  }
  XSync(display, False);
  void* const library = dlopen((Lv2Bundle() + "/velgate-router.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Descriptors = const LV2UI_Descriptor* (*)(std::uint32_t);
  const auto descriptors = reinterpret_cast<Descriptors>(dlsym(library, "lv2ui_descriptor"));
  ASSERT_NE(descriptors, nullptr);
  const LV2UI_Descriptor* const ui = descriptors(0);
  ASSERT_NE(ui, nullptr);
  const auto* const idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};

  std::string fault;
  auto cycle = [&](int i) {
    const LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(windows[i]))};
    const LV2_Feature access = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instances[i])};
    const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
    const LV2_Feature* const uiFeatures[] = {&parent, &access, &idleFeature, &map, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = ui->instantiate(ui, kRouterUri, Lv2Bundle().c_str(), write, nullptr, &widget, uiFeatures);
    if (handle == nullptr || widget == nullptr) {
      fault = "the UI of instance " + std::to_string(i) + " did not open";
      return;
    }
    for (int k = 0; k < 3; ++k) {
      idle->idle(handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Window root = 0, parentWindow = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget)), &root, &parentWindow, &children,
               &count);
    if (children != nullptr) XFree(children);
    if (parentWindow != windows[i]) fault = "the widget is not in the host's window";
    ui->cleanup(handle);
  };
  for (int i = 0; i < kInstances; ++i) cycle(i);
  XSync(display, False);
  const ServerCount baseline = CountOtherClients(display);
  const int cycles = 200;
  for (int c = 0; c < cycles && fault.empty(); ++c) {
    for (int i = 0; i < kInstances; ++i) cycle(i);
  }
  XSync(display, False);
  EXPECT_EQ(fault, "");
  const ServerCount after = CountOtherClients(display);
  EXPECT_EQ(after, baseline);
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(ChildCount(display, windows[i]), 0) << "host window " << i;
  std::cout << "[ lv2 ui   ] " << kInstances << " instances, " << cycles << " cycles: ";
  PrintTo(after, &std::cout);
  std::cout << std::endl;

  for (int i = 0; i < kInstances; ++i) {
    lilv_instance_deactivate(instances[i]);
    lilv_instance_free(instances[i]);
    XDestroyWindow(display, windows[i]);
  }
  dlclose(library);
  XSync(display, False);
  lilv_node_free(uri);
  lilv_node_free(bundle);
  lilv_world_free(world);
}

}  // namespace
}  // namespace velgate::testing
