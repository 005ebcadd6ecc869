// The plug-in's base: identity, capabilities, the editor requests of the dispatcher,
// the host's on/off switch and the editor-open flag the engine consults.
#pragma once

#include <atomic>

#include "plugin/vst/AudioEffectX.h"
#include "toolkit/data/datastring.h"
#include "toolkit/threading/SMutex.h"

class SGlobals;
class SPluginEditor;

// Outcome of creating an instance, owned by the entry point.
enum LoadStatus : int {
  kLoadOk = 0,
  kLoadSystemNotSupported = 2,
  kLoadHostNotSupported = 3,
  kLoadRefuseSilently = 4,
};

inline constexpr char kProductName[] = "Velgate-Router";
inline constexpr char kVendorName[] = "velgate-router.org";
inline constexpr char kSupportAddress[] = "support@velgate-router.org";
inline constexpr VstInt32 kVendorVersion = 200;
inline constexpr VstInt32 kUniqueId = VstFourCC('V', 'G', 'R', '2');
inline constexpr VstInt32 kProgramCount = 10;
inline constexpr VstInt32 kParameterCount = 6;
inline constexpr int kEditorWidth = 562;
inline constexpr int kEditorHeight = 636;

class SPlugin : public AudioEffectX {
 public:
  SPlugin(audioMasterCallback audioMaster, int& status);
  ~SPlugin() override;

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void open() override {}
  void close() override {}
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;
  void suspend() override;
  void resume() override;
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return kVendorVersion; }
  VstInt32 canDo(char* text) override;

  const char* PluginHostName() const;
  // A call into the host, for the editor's deliveries.
  VstIntPtr HostCall(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return callHost(opcode, index, value, ptr, opt);
  }

  // The editor-closed flag: the editor writes it under editorLock; readers on the audio
  // path load it without waiting for the lock.
  bool IsEditorClosed() const { return editorClosed.load(std::memory_order_acquire); }
  void SetEditorClosed(bool closed);

  std::atomic<bool> editorClosed{true};
  std::atomic<bool> suspended{true};
  SPluginEditor* pluginEditor = nullptr;
  ERect editorRect{0, 0, kEditorHeight, kEditorWidth};
  SGlobals* globals = nullptr;
  quil::data::datastring<32, char>* effectName = nullptr;
  quil::data::datastring<32, char>* pluginDirectory = nullptr;
  quil::threading::SMutexOS editorLock;
};
