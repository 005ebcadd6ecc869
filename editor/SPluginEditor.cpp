#include "editor/SPluginEditor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "editor/SPluginPanel.h"
#include "plugin/VSTPlugin.h"
#include "toolkit/gui/SControl.h"
#include "toolkit/gui/SCursor.h"
#include "toolkit/gui/SDispatch.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/dialogs/SMessageDialog.h"
#include "toolkit/threading/SIdle.h"
#include "toolkit/threading/SThread.h"
#include "toolkit/threading/SToolkitLock.h"

using quil::threading::SToolkitGuard;

namespace {

// Every editor of the process, for the deliveries of what they owe their hosts.
struct EditorRegistry {
  std::mutex mutex;
  std::vector<SPluginEditor*> editors;
};

EditorRegistry& Registry() {
  static EditorRegistry registry;
  return registry;
}

}  // namespace

SPluginEditor::SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status)
    : AEffEditor(effect), globals(globals) {
  // The editor's X calls come from the host's thread, the idle thread and event dispatch.
  XInitThreads();
  for (auto& flag : indexFlags) flag.store(0, std::memory_order_relaxed);
  GetHostApp(status);
  {
    EditorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> hold(registry.mutex);
    registry.editors.push_back(this);
  }
  quil::threading::SetIdleAfterPass(&SPluginEditor::DeliverFromIdleThread);
}

SPluginEditor::~SPluginEditor() {
  if (isOpen.load()) close();
  {
    EditorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> hold(registry.mutex);
    std::erase(registry.editors, this);
  }
  // Once out of the registry no delivery starts; one in progress on the idle thread ends.
  while (deliveries.load() > 0) quil::threading::SThread::Sleep(1);
  if (panel != nullptr) panel->DestroyIdleTimer();  // one a close left in place
  const SToolkitGuard hold;
  delete cursor;
  cursor = nullptr;
  delete panel;
  panel = nullptr;
  delete parkingWindow;
  parkingWindow = nullptr;
  delete messageDialog;
  messageDialog = nullptr;
  // The windows go now, not with whatever request next flushes our connection.
  if (dps != nullptr) XFlush(dps);
}

int SPluginEditor::HostFromProduct(const char* product, VstInt32 vendorVersion) {
  if (product == nullptr || product[0] == 0) return kHostUnknown;
  struct Match {
    const char* text;
    int host;
  };
  static constexpr Match kMatches[] = {
      {"Cubase", kHostCubase},       {"Samplitude", kHostSamplitude}, {"SAVIHost", kHostSaviHost},
      {"Melodyne", kHostMelodyne},   {"Tracktion", kHostTracktion},   {"Cantabile", kHostCantabile},
      {"Phrazor", kHostPhrazor},     {"Usine", kHostUsine},           {"energyXT", kHostEnergyXT},
  };
  for (const Match& match : kMatches) {
    if (std::strstr(product, match.text) == nullptr) continue;
    if (match.host == kHostCubase && vendorVersion > 8199) return kHostCubase4;
    return match.host;
  }
  return kHostUnknown;
}

void SPluginEditor::GetHostApp(int& status) {
  auto* const host = static_cast<AudioEffectX*>(plugin);
  char product[128] = {};
  host->getHostProductString(product);
  product[sizeof product - 1] = 0;
  const bool cubase = std::strstr(product, "Cubase") != nullptr;
  hostApp = HostFromProduct(product, cubase ? host->getHostVendorVersion() : 0);
  // The one host we do not run in refuses the load through the status.
  if (hostApp == kHostUsine) status = kLoadHostNotSupported;
}

void SPluginEditor::NextTitle(char (&title)[64]) {
  const int number = globals != nullptr ? globals->random.Integer() : 0;
  std::snprintf(title, sizeof title, "%s (%i)", kProductName, number);
}

void SPluginEditor::BuildParking() {
  char title[64];
  NextTitle(title);
  parkingWindow = new quil::gui::SControl(globals, nullptr, static_cast<unsigned int>(globals->TakeControlCounter()),
                                          title, 0, 0, 0, kEditorWidth, kEditorHeight, 0, false);
  messageDialog = new quil::gui::SMessageDialog();
  parkingWindow->SetSize(kEditorWidth, kEditorHeight);
  parkingWindowHandle = parkingWindow->window;
}

void SPluginEditor::BuildPanel() {
  char title[64];
  NextTitle(title);
  panel = new SPluginPanel(globals, nullptr, static_cast<unsigned int>(globals->TakeControlCounter()), title, 0x80001,
                           0, 0, kEditorWidth, kEditorHeight, hostWindow, false);
  panel->editor = this;
  panel->plugin = static_cast<VSTPlugin*>(plugin);
  panel->LoadControls();
}

bool SPluginEditor::PanelLost() {
  if (panel == nullptr) return false;
  // A DestroyNotify the host caused may still wait on our connection.
  XSync(dps, False);
  quil::gui::DispatchPendingEvents(dps);
  return panel->window == 0;
}

bool SPluginEditor::open(void* window) {
  parentWindow = window;
  if (window == nullptr || globals == nullptr) return false;
  if (dps == nullptr) {
    std::fputs("Error: no X display connection, the editor cannot open.\n", stderr);
    return false;
  }
  // A host that opens again without closing first gets a clean close in between.
  if (isOpen.load()) close();
  auto* const base = static_cast<SPlugin*>(plugin);
  // Asked before the lock: no host is called while it is held.
  const bool hostSizes = HostSizesWindow();
  // Building and reparenting windows and drawing into them is done under the toolkit lock,
  // which keeps the idle thread and event dispatch of other instances out meanwhile.
  {
    const SToolkitGuard hold;
    hostWindow = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
    globals->hostWindow = hostWindow;
    if (base->effectName != nullptr) globals->moduleName = base->effectName->Text();
    if (base->pluginDirectory != nullptr) globals->moduleDirectory = base->pluginDirectory->Text();
    if (PanelLost()) {
      // The host destroyed its window with our panel still inside: the controls are built
      // again; the parking window and the dialog never were in the host's window.
      delete panel;
      panel = nullptr;
    }
    if (panel != nullptr) {
      panel->Reparent(hostWindow);
      SetSize(kEditorWidth, kEditorHeight, hostSizes);
    } else {
      SetSize(kEditorWidth, kEditorHeight, hostSizes);  // only the host's window: there is no panel yet
      if (parkingWindow == nullptr) BuildParking();
      BuildPanel();
    }
    // The toolkit's own arrow: CreateDefault makes it only on a cursor that has none yet.
    cursor = new quil::gui::SCursor();
    cursor->kind = quil::gui::kCursorArrow;
    cursor->window = hostWindow;
    cursor->CreateDefault();
    cursor->Set();
    globals->cursor = cursor;
    panel->Show();
    editorId = globals->NextControlId();
    idleFunction = &SPluginEditor::idlestatic;
    panel->CreateIdleTimer(kIdleInterval, false);
    panel->CreateIdleFunction(&idleFunction, this);
  }
  base->sizeWindow(kEditorWidth, kEditorHeight);
  base->SetEditorClosed(false);
  // From the next block on the engine notes what arrives and leaves, for the markers.
  static_cast<VSTPlugin*>(plugin)->activity.Watch(true);
  idleThreadDelivers.store(true);
  isOpen.store(true);
  postUpdate();
  return true;
}

void SPluginEditor::close() {
  auto* const base = static_cast<SPlugin*>(plugin);
  base->SetEditorClosed(true);
  static_cast<VSTPlugin*>(plugin)->activity.Watch(false);
  isOpen.store(false);
  if (panel == nullptr) return;  // never opened: nothing to park
  bool delivering = false;
  {
    EditorRegistry& registry = Registry();
    const std::lock_guard<std::mutex> hold(registry.mutex);
    idleThreadDelivers.store(false);
    delivering = deliveries.load() > 0;
  }
  if (delivering) {
    // The idle thread may be in a host callback that waits for the thread closing us:
    // stopping and joining it now would never end. Our function leaves its pass instead;
    // the registration goes at the next open or with the editor.
    const SToolkitGuard hold;
    idleFunction = nullptr;
  } else {
    // Waits for an idle pass in progress; the last registration stops the idle thread.
    panel->DestroyIdleTimer();
  }
  quil::threading::SThread::Sleep(kClosePause);
  {
    const SToolkitGuard hold;
    // A drag the close cut short still tells the host what it changed.
    panel->FinishGesture();
    panel->EndLearn();  // a reopened editor starts without it
    if (!PanelLost()) panel->Reparent(parkingWindowHandle);
    hostWindow = 0;
    if (globals != nullptr) {
      globals->hostWindow = 0;
      globals->cursor = nullptr;
    }
    delete cursor;
    cursor = nullptr;
    // What the reparenting asked of the server is sent now, before the host may destroy
    // its window.
    if (dps != nullptr) XFlush(dps);
  }
  DeliverHostCalls(false);
}

namespace {

using Clock = std::chrono::steady_clock;

// When a host last called idle, process-wide: one connection serves every instance.
std::atomic<Clock::rep> lastHostIdle{0};
constexpr auto kHostIdleSilence = std::chrono::milliseconds(250);

bool HostCallsIdle() {
  const Clock::rep last = lastHostIdle.load(std::memory_order_relaxed);
  return last != 0 && Clock::now() - Clock::time_point(Clock::duration(last)) < kHostIdleSilence;
}

}  // namespace

void SPluginEditor::HostIdle() {
  lastHostIdle.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  // The host's calls do the idle thread's work meanwhile: it rests, and costs nothing.
  quil::threading::HostServesFor(static_cast<unsigned int>(kHostIdleSilence.count()));
  quil::gui::DispatchPendingEvents(dps);
  DeliverHostCalls(false);
}

void SPluginEditor::DeliverFromIdleThread() {
  // While the host calls idle, its own thread delivers.
  if (!HostCallsIdle()) DeliverHostCalls(true);
}

void SPluginEditor::DeliverHostCalls(bool idleThread) {
  if (quil::threading::ToolkitLockHeld()) return;
  EditorRegistry& registry = Registry();
  for (std::size_t i = 0;; ++i) {
    SPluginEditor* editor = nullptr;
    SHostCall calls[SHostCallQueue::kCapacity + 1];
    int count = 0;
    {
      const std::lock_guard<std::mutex> hold(registry.mutex);
      if (i >= registry.editors.size()) break;
      editor = registry.editors[i];
      if (idleThread && !editor->idleThreadDelivers.load()) continue;
      count = editor->hostCalls.Take(calls);
      if (count == 0) continue;
      editor->deliveries.fetch_add(1);
    }
    // Outside every lock of ours: the host may take as long as it likes, or wait for
    // another of its threads that is calling us.
    editor->Send(calls, count);
    editor->deliveries.fetch_sub(1);
  }
}

void SPluginEditor::Send(const SHostCall* calls, int count) {
  auto* const base = static_cast<SPlugin*>(plugin);
  for (int i = 0; i < count; ++i) {
    const SHostCall& call = calls[i];
    if (call.kind == SHostCall::kAutomate) {
      base->HostCall(audioMasterAutomate, call.index, 0, nullptr, call.value);
      continue;
    }
    // Hosts that mark a session modified on automation see one edit of a parameter whose
    // value stays as it is; the others read audioMasterUpdateDisplay.
    const float value = base->getParameter(kNoticeParameter);
    base->HostCall(audioMasterBeginEdit, kNoticeParameter);
    base->HostCall(audioMasterAutomate, kNoticeParameter, 0, nullptr, value);
    base->HostCall(audioMasterEndEdit, kNoticeParameter);
    base->HostCall(audioMasterUpdateDisplay);
  }
}

void SPluginEditor::idlestatic(void* editor) {
  if (editor == nullptr) return;
  // Clicks run where the host expects its automation calls: on its own thread while it
  // calls idle, on the idle thread for hosts that do not.
  if (!HostCallsIdle()) quil::gui::DispatchPendingEvents(dps);
  static_cast<SPluginEditor*>(editor)->idle();
}

void SPluginEditor::idle() {
  if (!isOpen.load()) return;
  if (updatePending.exchange(0) != 0) {
    update();
  } else if (indexedUpdatePending.exchange(0) != 0) {
    updateIndexed();
  }
  if (panel != nullptr) panel->PollActivity();
}

void SPluginEditor::update() {
  if (!isOpen.load()) return;
  for (auto& flag : indexFlags) flag.store(0, std::memory_order_relaxed);
  if (panel != nullptr) panel->RefreshControls(-1);
}

void SPluginEditor::postUpdate() { updatePending.store(1); }

void SPluginEditor::updateIndexed() {
  if (!isOpen.load()) return;
  for (int i = 0; i < kIndexCount; ++i) {
    if (indexFlags[i].exchange(0) != 0) updateAtIndex(i);
  }
}

void SPluginEditor::postUpdateIndexed(VstInt32 index) {
  if (index < 0 || index >= kIndexCount) return;
  indexFlags[index].store(1);
  indexedUpdatePending.store(1);
}

void SPluginEditor::updateAtIndex(VstInt32 index) {
  if (!isOpen.load() || index < 0 || index >= kIndexCount) return;
  indexFlags[index].store(0);
  if (panel != nullptr) panel->RefreshControls(index);
}

void SPluginEditor::idleslow() {
  if (panel != nullptr) panel->TimerProc(0);
}

bool SPluginEditor::HostSizesWindow() {
  static char kSizeWindow[] = "sizeWindow";
  return static_cast<AudioEffectX*>(plugin)->canHostDo(kSizeWindow) == 1;
}

void SPluginEditor::SetSize(int width, int height, bool hostSizesWindow) {
  auto* const base = static_cast<SPlugin*>(plugin);
  base->editorRect = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
  if (!hostSizesWindow && dps != nullptr && hostWindow != 0) {
    XResizeWindow(dps, hostWindow, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
  }
  if (panel != nullptr) panel->SetSize(width, height);
}

void SPluginEditor::ChangeSize(int dw, int dh) {
  if (dw == 0 && dh == 0) return;
  auto* const base = static_cast<SPlugin*>(plugin);
  ERect& r = base->editorRect;
  r.right = static_cast<VstInt16>(r.right + dw);
  r.bottom = static_cast<VstInt16>(r.bottom + dh);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (!HostSizesWindow()) {
    if (dps != nullptr && hostWindow != 0 && width > 0 && height > 0) {
      XResizeWindow(dps, hostWindow, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    }
  } else {
    r = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
  }
  base->sizeWindow(width, height);
}

void SPluginEditor::Resize(int width, int height) {
  auto* const base = static_cast<SPlugin*>(plugin);
  base->editorRect = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
  base->sizeWindow(width, height);
}

ERect* SPluginEditor::GetRect() {
  rect = ERect{0, 0, 0, 0};
  if (panel != nullptr) {
    rect.bottom = static_cast<VstInt16>(panel->clientRect.Height());
    rect.right = static_cast<VstInt16>(panel->clientRect.Width());
  }
  return &rect;
}
