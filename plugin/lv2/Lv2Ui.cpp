#include "plugin/lv2/Lv2Ui.h"

// The forge comes before Xlib, whose Bool macro it would otherwise meet.
#include "plugin/lv2/Lv2Router.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "editor/SPluginEditor.h"
#include "editor/SPluginPanel.h"
#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2Features.h"
#include "plugin/lv2/Lv2Ports.h"

namespace {

void Refuse(const char* why) { std::fprintf(stderr, "%s: %s; the editor does not open.\n", kProductName, why); }

int IdleThunk(LV2UI_Handle ui) { return static_cast<Lv2Ui*>(ui)->Idle(); }

constexpr LV2UI_Idle_Interface kIdleInterface = {&IdleThunk};

}  // namespace

Lv2Ui::Lv2Ui(Lv2Router& router, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize,
             LV2_URID_Map* map)
    : router_(router), write_(write), controller_(controller), resize_(resize) {
  if (map != nullptr) {
    eventTransfer_ = map->map(map->handle, LV2_ATOM__eventTransfer);
    atomObject_ = map->map(map->handle, LV2_ATOM__Object);
    stateChanged_ = map->map(map->handle, LV2_STATE__StateChanged);
  }
}

Lv2Ui* Lv2Ui::Create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                     LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (pluginUri == nullptr || std::strcmp(pluginUri, kLv2PluginUri) != 0) {
    Refuse("the UI belongs to another plug-in");
    return nullptr;
  }
  // A parent of 0 is a feature with no window: the editor lives only embedded.
  const void* const parent = FindLv2Feature(features, LV2_UI__parent);
  if (parent == nullptr) {
    Refuse("the host gives no parent window (ui:parent)");
    return nullptr;
  }
  auto* const router = static_cast<Lv2Router*>(FindLv2Feature(features, LV2_INSTANCE_ACCESS_URI));
  if (router == nullptr) {
    Refuse("the host gives no instance access (ext:instance-access)");
    return nullptr;
  }
  if (write == nullptr || widget == nullptr) {
    Refuse("the host gives no port write function or widget");
    return nullptr;
  }
  auto* const ui = new Lv2Ui(*router, write, controller, static_cast<const LV2UI_Resize*>(FindLv2Feature(features, LV2_UI__resize)),
                             static_cast<LV2_URID_Map*>(FindLv2Feature(features, LV2_URID__map)));
  ui->touch_ = static_cast<const LV2UI_Touch*>(FindLv2Feature(features, LV2_UI__touch));
  router->SetActiveUi(ui);
  router->SetResize(ui->resize_ != nullptr ? &Lv2Ui::ResizeHost : nullptr, ui);
  VSTPlugin& plugin = router->Plugin();
  if (plugin.dispatcher(effEditOpen, 0, 0, const_cast<void*>(parent), 0.0f) == 0 || plugin.pluginEditor == nullptr ||
      plugin.pluginEditor->panel == nullptr) {
    Refuse("the editor window could not be built (is there an X display?)");
    delete ui;
    return nullptr;
  }
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(plugin.pluginEditor->panel->window));
  return ui;
}

Lv2Ui::~Lv2Ui() {
  if (!router_.IsActiveUi(this)) return;  // another UI took the editor over
  router_.SetActiveUi(nullptr);
  router_.SetResize(nullptr, nullptr);
  VSTPlugin& plugin = router_.Plugin();
  if (plugin.pluginEditor != nullptr && plugin.pluginEditor->isOpen.load()) {
    plugin.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
  }
  // What the editor queued, up to the close (a drag the close ended among it), reaches the
  // host now: no later idle call of this UI would carry it.
  Flush();
}

int Lv2Ui::Idle() {
  if (!router_.IsActiveUi(this)) return 0;
  // Clicks are dispatched here, on the host's UI thread, as in a host that calls effEditIdle.
  router_.Plugin().dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
  Flush();
  return 0;
}

void Lv2Ui::Flush() {
  Lv2Automation automations[Lv2Router::kAutomationCapacity];
  const int count = router_.TakeAutomations(automations);
  for (int i = 0; i < count; ++i) {
    const Lv2Automation& a = automations[i];
    if (a.index < 0 || a.index >= kParameterPorts) continue;
    const std::uint32_t port = kPortFirstParameter + static_cast<std::uint32_t>(a.index);
    if (a.kind != Lv2Automation::Change) {
      if (touch_ != nullptr) touch_->touch(touch_->handle, port, a.kind == Lv2Automation::Grab);
      continue;
    }
    const float value = a.value;
    write_(controller_, port, sizeof value, 0, &value);
  }
  if (!router_.TakeStateChanged() || eventTransfer_ == 0) return;
  // An empty state:StateChanged object tells the host to mark its session modified.
  const LV2_Atom_Object notice = {{sizeof(LV2_Atom_Object_Body), atomObject_}, {0, stateChanged_}};
  write_(controller_, kPortMidiIn, sizeof notice, eventTransfer_, &notice);
}

bool Lv2Ui::ResizeHost(void* ui, int width, int height) {
  const LV2UI_Resize* const resize = static_cast<Lv2Ui*>(ui)->resize_;
  return resize != nullptr && resize->ui_resize(resize->handle, width, height) == 0;
}

const LV2UI_Idle_Interface* Lv2Ui::IdleInterface() { return &kIdleInterface; }
