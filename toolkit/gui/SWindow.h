// A control with an ordered list of child controls (which it owns) and an optional menu.
#pragma once

#include <vector>

#include "toolkit/gui/SControl.h"

namespace quil::gui {

class SMenu;

struct SWindowID {
  SControl* control;
  unsigned int id;
};

class SWindow : public SControl {
 public:
  std::vector<SWindowID> children;
  int lowestChildId = -1;
  int highestChildId = -1;
  SMenu* menu = nullptr;  // owned through children
  bool menuShown = false;
  bool running = false;

  using SControl::SControl;
  using SControl::IsSubcontrol;

  ~SWindow() override;                          // 1
  void CleanRessources() override;              // 4
  void LoadControls() override;                 // 7
  void ReparentChildren() override;             // 9
  void EnableChildren(bool enable) override;    // 13
  void Minimized() override;                    // 24
  void WindowClose() override;                  // 25
  void WindowMinimize(bool normal) override;    // 26
  void WindowMaximize(bool maximize) override;  // 27
  void RefreshControls(long index) override;    // 40
  void MousePosition(int x, int y) override;    // 47
  void UpdateModifiers(int key, bool pressed) override;  // 55
  void TimerProc(int timer) override;           // 87
  void Run() override;                          // 89
  void Stop() override;                         // 90
  void EnableHandlers() override;               // 92
  void ShowMenu(const Point2& at) override;     // 95
  void CloseMenu() override;                    // 96
  bool IsSubcontrol(unsigned int value) override;  // 104

  virtual int Add(SControl* child);                 // 106
  virtual int Remove(SControl* child, bool destroy);  // 107
  virtual bool IsSubcontrol(int xWindow);           // 108
  // The blocking event loop of a stand-alone application window. Never used inside the
  // plug-in: for anything but a popup it ends the process when the loop stops.
  virtual int Loop();                               // 109
  virtual SMenu* GetMenu();                         // 110
  virtual void SetMenu(SMenu* newMenu);             // 111
  virtual void TooltipEnable(bool enable);          // 112

 private:
  void DestroyChildren();
};

}  // namespace quil::gui
