// The editor as an LV2 X11 UI: the same panel, embedded in the host's ui:parent window,
// reaching the plug-in object through instance access. It is driven by the host's idle calls
// (the idle interface, which hosts find through extension_data whether or not they pass
// the ui:idleInterface feature), or by the toolkit's idle thread while the host makes none.
// The editor's parameter changes go to the host as port writes (inside ui:touch gestures when
// the host gives that feature), and its edits as state:StateChanged, on the host's UI thread.
#pragma once

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

class Lv2Router;

class Lv2Ui {
 public:
  // Null, with the reason on stderr, when the host gives no parent window, no instance
  // access, or the editor cannot open.
  static Lv2Ui* Create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                       LV2UI_Widget* widget, const LV2_Feature* const* features);
  ~Lv2Ui();
  Lv2Ui(const Lv2Ui&) = delete;
  Lv2Ui& operator=(const Lv2Ui&) = delete;

  // One host idle call: our connection's events, then what the editor told the host (which
  // also goes out when the UI is cleaned up).
  int Idle();

  static const LV2UI_Idle_Interface* IdleInterface();

 private:
  Lv2Ui(Lv2Router& router, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize,
        LV2_URID_Map* map);
  void Flush();
  static bool ResizeHost(void* ui, int width, int height);

  Lv2Router& router_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Resize* resize_;
  const LV2UI_Touch* touch_ = nullptr;  // the host's, when it gives ui:touch
  LV2_URID eventTransfer_ = 0;
  LV2_URID atomObject_ = 0;
  LV2_URID stateChanged_ = 0;
};
