// The plug-in's editor: identifies the host, embeds the panel in the host's window, keeps
// the host informed of its size, and turns the engine's change notifications into panel
// refreshes on the toolkit's idle thread.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

#include "editor/SHostCallQueue.h"
#include "plugin/vst/AEffEditor.h"

class SGlobals;
class SPluginPanel;

namespace quil::gui {
class SControl;
class SCursor;
class SMessageDialog;
}  // namespace quil::gui

// Host identifiers; the plug-in base names them.
enum HostApp : int {
  kHostUnknown = 0,
  kHostSonar = 1,
  kHostEnergyXT = 2,
  kHostProject5 = 3,
  kHostFLStudio = 4,
  kHostCantabile = 5,
  kHostSaviHost = 6,
  kHostMelodyne = 7,
  kHostCubase = 8,
  kHostCubase4 = 9,
  kHostSamplitude = 10,
  kHostTracktion = 11,
  kHostPhrazor = 12,
  kHostUsine = 13,
};

class SPluginEditor : public AEffEditor {
 public:
  static constexpr int kIndexCount = 256;
  static constexpr int kIdleInterval = 22;  // ms
  static constexpr int kClosePause = 25;    // ms
  // The parameter a notice re-sends with its current value, for hosts that mark their
  // session modified only on audioMasterAutomate: "OP: Labels" shows or hides the port
  // labels and does nothing else, so neither the engine nor a host's recorded automation
  // of it can change what is routed or played.
  static constexpr VstInt32 kNoticeParameter = 4;

  SPluginEditor(AudioEffect* effect, SGlobals* globals, int& status);
  ~SPluginEditor() override;

  // The host's parent X window comes as the pointer. Returns 1 once the panel is shown.
  bool open(void* window) override;
  void close() override;
  void idle() override;
  void update() override;
  void postUpdate() override;
  void updateIndexed() override;
  void postUpdateIndexed(VstInt32 index) override;
  void updateAtIndex(VstInt32 index) override;
  virtual void idleslow();

  // What the toolkit's idle thread calls every pass: the editor's own events first, for
  // hosts that never call effEditIdle, then the refreshes.
  static void idlestatic(void* editor);
  // A host's idle request: our connection's pending events are dispatched on its thread,
  // and for a while the idle thread leaves them to it.
  static void HostIdle();
  // Makes every call the open editors owe their hosts, in the order they were queued.
  // Never under the toolkit lock (then it leaves them queued). Runs on the host's thread
  // in effEditIdle and the close request, and on the idle thread after its pass while the
  // host calls no idle.
  static void DeliverHostCalls(bool idleThread);
  void GetHostApp(int& status);

  // Without a host call: the caller tells whether the host sizes its window and reports
  // the size to it once the toolkit lock is released.
  void SetSize(int width, int height, bool hostSizesWindow);
  void ChangeSize(int dw, int dh);
  void Resize(int width, int height);
  ERect* GetRect();

  // Decides the host from its product string and vendor version.
  static int HostFromProduct(const char* product, VstInt32 vendorVersion);

  // The update flags are set by the engine's threads without a lock and read and cleared
  // by the idle pass.
  void (*idleFunction)(void*) = nullptr;
  int editorId = 0;
  SGlobals* globals;
  SPluginPanel* panel = nullptr;
  int hostApp = kHostUnknown;
  std::atomic<int> indexedUpdatePending{0};
  std::atomic<bool> isOpen{false};
  ERect rect{0, 0, 0, 0};
  quil::gui::SCursor* cursor = nullptr;
  Window hostWindow = 0;
  quil::gui::SControl* parkingWindow = nullptr;
  quil::gui::SMessageDialog* messageDialog = nullptr;
  Window parkingWindowHandle = 0;
  std::atomic<std::uint8_t> indexFlags[kIndexCount] = {};
  // What the panel's event handlers owe the host.
  SHostCallQueue hostCalls;

 private:
  // "Velgate-Router (n)" with the next number of the globals' generator.
  void NextTitle(char (&title)[64]);
  // The first open's windows: the parking window and the message dialog, then the panel.
  void BuildParking();
  void BuildPanel();
  // True when our panel's window is gone, destroyed with a host window.
  bool PanelLost();
  bool HostSizesWindow();
  void Send(const SHostCall* calls, int count);
  static void DeliverFromIdleThread();
  // Deliveries of this editor's calls in progress on some thread.
  std::atomic<int> deliveries{0};
  // While open: the idle thread may deliver this editor's calls. Cleared by close before
  // it stops the idle thread.
  std::atomic<bool> idleThreadDelivers{false};
};
