// The LV2 shared object's exported descriptors and its load and unload sequence: the same
// process-wide objects as the VST 2 binary (our X connection, the system and drawing records).
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>

#include "plugin/ProcessObjects.h"
#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/Lv2Router.h"
#include "plugin/lv2/Lv2State.h"
#include "plugin/lv2/Lv2Ui.h"

namespace {

// Constructed when the shared object is loaded and destroyed when it is unloaded, so it is in
// place before the host can ask for a descriptor.
const ProcessLifetime lifetime;

// The handle is the pointer Instantiate returned, passed back by the host unchanged.
Lv2Router* RouterOf(LV2_Handle instance) { return static_cast<Lv2Router*>(instance); }

// The sample rate is not used. A null result tells the host that the plug-in could not be created.
LV2_Handle Instantiate(const LV2_Descriptor*, double, const char* bundlePath, const LV2_Feature* const* features) {
  return Lv2Router::Create(bundlePath, features);
}

void ConnectPort(LV2_Handle instance, std::uint32_t port, void* data) { RouterOf(instance)->Connect(port, data); }
void Activate(LV2_Handle instance) { RouterOf(instance)->Activate(); }
void Run(LV2_Handle instance, std::uint32_t frames) { RouterOf(instance)->Run(frames); }
void Deactivate(LV2_Handle instance) { RouterOf(instance)->Deactivate(); }
// Ends the router's life; the handle is dead afterwards.
void Cleanup(LV2_Handle instance) { delete RouterOf(instance); }

// Answers for the one extension that the Turtle file declares for the plug-in; null means not
// supported.
const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return Lv2StateInterface();
  return nullptr;
}

// The order is that of LV2_Descriptor's fields.
constexpr LV2_Descriptor kDescriptor = {kLv2PluginUri, &Instantiate, &ConnectPort, &Activate,
                                        &Run,          &Deactivate,  &Cleanup,     &ExtensionData};

LV2UI_Handle InstantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  return Lv2Ui::Create(pluginUri, write, controller, widget, features);
}

void CleanupUi(LV2UI_Handle ui) { delete static_cast<Lv2Ui*>(ui); }

// The plug-in object already tells the editor of every change: nothing to do per port.
void PortEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

// Gives the host the idle interface even when it never passed the matching feature.
const void* UiExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return Lv2Ui::IdleInterface();
  return nullptr;
}

constexpr LV2UI_Descriptor kUiDescriptor = {kLv2UiUri, &InstantiateUi, &CleanupUi, &PortEvent, &UiExtensionData};

}  // namespace

// Hosts count the index up from 0 until they get null. C linkage and default visibility let them
// find the function by its plain name.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}

// Found by name like lv2_descriptor, in the same binary.
extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
  return index == 0 ? &kUiDescriptor : nullptr;
}
