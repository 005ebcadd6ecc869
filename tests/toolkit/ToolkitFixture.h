// Shared pieces of the toolkit tests: a real X connection as the toolkit's display, and
// a control that records what the event function calls on it.
#pragma once

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, Status) clash with gtest names.
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SControl.h"
#include "toolkit/gui/SDispatch.h"
#include "toolkit/gui/SWindow.h"
#include "toolkit/gui/XConnection.h"

namespace velgate::testing {

// Makes the shared Xvfb the toolkit's own connection for the test.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = SharedTestDisplay();
    ASSERT_NE(display_, nullptr) << "Xvfb could not be started";
    dps = display_;
    Drain();
  }
  void TearDown() override {
    Drain();
    dps = nullptr;
  }

  Display* X() const { return display_; }
  // Waits until the server has handled every request, then dispatches what came back.
  int Pump() {
    XSync(display_, False);
    return quil::gui::DispatchPendingEvents(display_);
  }
  void Drain() {
    if (display_ == nullptr) return;
    XSync(display_, False);
    XEvent e;
    while (XPending(display_) > 0) XNextEvent(display_, &e);
  }

 private:
  Display* display_ = nullptr;
};

// Records the calls of the event function, in order.
class ProbeControl : public quil::gui::SWindow {
 public:
  std::vector<int> codes;  // MouseStateChanged codes
  std::vector<quil::gui::Rect2> draws;
  std::vector<quil::gui::Rect2> outlines;
  std::vector<unsigned int> areas;
  std::vector<quil::gui::context::SDrawRegion*> regions;
  std::vector<std::pair<int, int>> moves;
  struct KeyCall {
    int key;
    bool pressed;
    int modifiers;
    int category;
  };
  std::vector<KeyCall> keys;
  int closeDialogs = 0;
  int closeMenus = 0;
  int stops = 0;
  std::vector<std::string>* destroyed = nullptr;  // the name is appended on destruction

  ProbeControl(SGlobals* g, SControl* p, unsigned int id, const char* name, int style, int x, int y, int w, int h,
               Window parentX = 0) {
    Create(g, p, id, name, style, x, y, w, h, parentX, false);
  }
  ~ProbeControl() override {
    if (destroyed != nullptr) destroyed->push_back(name.buffer);
  }

  void MouseStateChanged(bool*, int code) override { codes.push_back(code); }
  void Draw(const quil::gui::Rect2& r) override { draws.push_back(r); }
  void DrawOutlines(const quil::gui::Rect2& r) override { outlines.push_back(r); }
  void DrawArea(unsigned int area) override { areas.push_back(area); }
  void DrawRegion(quil::gui::context::SDrawRegion* region) override { regions.push_back(region); }
  void MousePosChanged(int dx, int dy) override { moves.emplace_back(dx, dy); }
  void KeyStateChanged(int key, bool pressed, int modifiers, int category) override {
    keys.push_back({key, pressed, modifiers, category});
  }
  void CloseDialog() override { ++closeDialogs; }
  void CloseMenu() override { ++closeMenus; }
  void Stop() override { ++stops; }
  bool* Flags() { return MouseState(); }
};

// The root window and root position of a point of a window, as the server puts them in
// a pointer event.
template <typename PointerEvent>
void SetRootPosition(PointerEvent& e) {
  Window child = 0;
  e.root = DefaultRootWindow(dps);
  if (!XTranslateCoordinates(dps, e.window, e.root, e.x, e.y, &e.x_root, &e.y_root, &child)) {
    e.x_root = e.x;
    e.y_root = e.y;
  }
}

// Synthetic input events for a control's window, as a host would pass them on.
inline XEvent ButtonEvent(const quil::gui::SControl& c, int type, unsigned int button, unsigned long time, int x = 5,
                          int y = 5) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = dps;
  e.xbutton.window = c.window;
  e.xbutton.button = button;
  e.xbutton.time = time;
  e.xbutton.x = x;
  e.xbutton.y = y;
  SetRootPosition(e.xbutton);
  return e;
}

inline XEvent PointerEvent(const quil::gui::SControl& c, int type, int x = 5, int y = 5) {
  XEvent e{};
  e.xany.type = type;
  e.xany.display = dps;
  e.xany.window = c.window;
  if (type == MotionNotify) {
    e.xmotion.x = x;
    e.xmotion.y = y;
    SetRootPosition(e.xmotion);
  } else {
    e.xcrossing.x = x;
    e.xcrossing.y = y;
    SetRootPosition(e.xcrossing);
  }
  return e;
}

inline int Send(XEvent e) { return quil::gui::SControl::eventProc(&e); }

}  // namespace velgate::testing
