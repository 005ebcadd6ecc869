// The plug-in created through its entry point, as a host does, on a real X server: the
// shared object's load sequence runs once for the program on the test's Xvfb, and each
// test gets a host window of its own on a second connection (the host's).
#pragma once

#include <gtest/gtest.h>
// Xlib after gtest: its macros clash with gtest names.
#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "editor/SPluginEditor.h"
#include "editor/SPluginPanel.h"
#include "plugin/VSTPlugin.h"

namespace velgate::testing {

// What a host answers: its product, whether it sizes windows itself, and what it was asked.
struct EditorHost {
  std::string product = "velgate editor test";
  VstIntPtr vendorVersion = 1000;
  VstIntPtr sizeWindowAnswer = 1;
  std::atomic<int> sizeWindowRequests{0};
  std::atomic<int> automations{0};

  static EditorHost*& Current();
  static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AEffect* Create();
  // A plug-in with its editor open (the display handed over when one is given) and drawn in a
  // new 562 x 636 host window; null, with the failure recorded, when a step failed.
  AEffect* CreateWithEditor(Window& w, Display* handed = nullptr);
  VSTPlugin& Plugin(AEffect* e) { return *static_cast<VSTPlugin*>(e->object); }
  VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
  }
  // A press and release of the left button at a point of the screen, sent on the host's
  // connection and not waited for.
  void PressAndRelease(int x, int y);
  // A mapped top-level window on the host's connection.
  Window HostWindow(int w = 100, int h = 100);
  void* WindowArg(Window w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); }
  // Waits until the server has handled what the plug-in's connection and the host's sent. What
  // the plug-in does later (on its idle thread) the tests wait for with Eventually.
  void Sync();
  // Waits until the panel is drawn in the host window (its tooltip switch, blue while off).
  bool PanelDrawn(Window w);
  // The pixel of the host window at (x, y), children included.
  std::vector<int> PixelAt(Window w, int x, int y);
  // The same, once it is the colour wanted or after a few seconds: a refresh takes an idle
  // pass and a repaint, longer on a loaded machine.
  std::vector<int> PixelSoon(Window w, int x, int y, const std::vector<int>& wanted);
  // Whether the condition came true within a few seconds.
  static bool Eventually(const std::function<bool()>& condition);
  // A left click (XTest) on cell (x, y) of the matrix of the editor whose host window is at the
  // origin given; true once that cell of the plug-in's current program is connected.
  bool ClickCell(AEffect* e, int originX, int originY, int x, int y);
  static bool Connected(VSTPlugin& p, int x, int y);
  // Whether the editor's matrix has read the release of its last press (and let go of its grab).
  bool MatrixReleased(AEffect* e);
  // How many X errors of the connection reached the host's own handler, which is installed
  // before the plug-in is loaded, as a host's is.
  static int HostErrors(Display* display);

  Display* host_ = nullptr;  // the host's connection
  int hostErrorsBefore_ = 0;
  int expectedHostErrors_ = 0;  // what a test provokes on the host's connection
  EditorHost answers_;
  std::vector<AEffect*> created_;
  std::vector<Window> windows_;
};

}  // namespace velgate::testing
