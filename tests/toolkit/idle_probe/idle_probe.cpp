// A plug-in module for the unload test. Its editor-open registers an idle function that
// makes X requests on the module's own connection, and its editor-close leaves it
// registered, so the idle thread is still running when the host unloads the module.
// The unload must stop it before the connection closes and the code goes away.
#include <X11/Xlib.h>

#include <atomic>

#include "plugin/ProcessObjects.h"
#include "plugin/vst/aeffect.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/threading/SIdle.h"

namespace {

quil::threading::STimerIdle* idleTimer = nullptr;
std::atomic<int> passes{0};

void IdlePass(void*) {
  passes.fetch_add(1);
  if (Display* const d = quil::gui::CurrentDisplay()) {
    XNoOp(d);
    XFlush(d);
  }
}

void (*idleFunction)(void*) = &IdlePass;

// The same load and unload sequence as the plug-in's own entry point.
struct ProcessLifetime {
  ProcessLifetime() { LoadProcessObjects(); }
  ~ProcessLifetime() {
    UnloadProcessObjects();
    delete idleTimer;  // its thread is already stopped
    idleTimer = nullptr;
  }
  ProcessLifetime(const ProcessLifetime&) = delete;
  ProcessLifetime& operator=(const ProcessLifetime&) = delete;
};

const ProcessLifetime lifetime;

VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  static ERect rect{0, 0, 60, 80};
  switch (opcode) {
    case effEditGetRect:
      if (ptr != nullptr) *static_cast<ERect**>(ptr) = &rect;
      return 1;
    case effEditOpen:
      if (idleTimer == nullptr) idleTimer = new quil::threading::STimerIdle(nullptr, 1, 2, true);
      quil::threading::AddIdleFunction(&idleFunction, nullptr);
      return 1;
    case effEditIdle:
      return passes.load() > 0 ? 1 : 0;
    case effClose:
      delete effect;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
  auto* const effect = new AEffect();
  effect->dispatcher = &Dispatch;
  effect->flags = effFlagsHasEditor;
  effect->uniqueID = VstFourCC('V', 'I', 'd', 'P');
  return effect;
}
