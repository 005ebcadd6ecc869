/*
 * Hosts one VST plug-in inside the process: creates its effect, switches it on, passes opcodes to
 * it and answers the questions it asks back. The plug-in calls a plain static function, so a
 * global pointer leads from there to the RouterPlugin object. That pointer is set before the
 * effect exists and cleared after it is closed, so calls made during creation and closing are
 * answered too.
 */
#include "jack/RouterPlugin.h"

#include <cstring>

#include "plugin/PluginEntry.h"
#include "plugin/VSTPlugin.h"

namespace {

std::atomic<RouterPlugin*> instance{nullptr};

constexpr char kHostProduct[] = "velgate-router-jack";
constexpr char kHostVendor[] = "Velgate";
constexpr VstIntPtr kHostVersion = 2400;
constexpr VstIntPtr kHostVendorVersion = 200;

// The buffer must hold capacity bytes, since strncpy fills the rest with zeros. It adds no
// terminator to a text that is too long, hence the last line: capacity 8 cuts
// "velgate-router-jack" to "velgate".
void CopyText(void* ptr, const char* text, std::size_t capacity) {
  char* const out = static_cast<char*>(ptr);
  std::strncpy(out, text, capacity - 1);
  out[capacity - 1] = 0;
}

}  // namespace

RouterPlugin::RouterPlugin(double sampleRate, int blockSize) : sampleRate_(sampleRate), blockSize_(blockSize) {
  instance.store(this);
}

RouterPlugin::~RouterPlugin() {
  if (effect_ != nullptr) {
    // Processing is switched off before closing; afterwards the effect pointer is dangling, so it
    // is cleared and Dispatch returns 0.
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);  // the instance deletes itself
    effect_ = nullptr;
  }
  RouterPlugin* expected = this;
  // Clears the pointer only while it is still ours; one stored by a later RouterPlugin stays.
  instance.compare_exchange_strong(expected, nullptr);
}

bool RouterPlugin::Create(std::string& error) {
  effect_ = CreatePluginEffect(&RouterPlugin::Callback);
  if (effect_ == nullptr) {
    error = "the plug-in refused to start (see the message above)";
    return false;
  }
  // Rate and block size are set while the plug-in is still off, so it knows both when
  // effMainsChanged turns it on. The rate travels in the float argument, the block size in value.
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_));
  Dispatch(effSetBlockSize, 0, blockSize_);
  Dispatch(effMainsChanged, 0, 1);
  return true;
}

// Needs a successful Create, as effect_ is not checked. The void pointer goes through AudioEffect
// first, because the downcast can then adjust the address if that base is not at the start of
// VSTPlugin.
VSTPlugin& RouterPlugin::Engine() const {
  // The effect record's object is the plug-in's own class, which CreatePluginEffect made.
  return *static_cast<VSTPlugin*>(static_cast<AudioEffect*>(effect_->object));
}

VstIntPtr RouterPlugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
  return effect_ != nullptr ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr RouterPlugin::Callback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
  RouterPlugin* const self = instance.load(std::memory_order_acquire);
  return self != nullptr ? self->Answer(opcode, index, value, ptr, opt) : 0;
}

// Called on the editor's threads (automation) and ours; nothing here allocates, locks or
// waits.
VstIntPtr RouterPlugin::Answer(VstInt32 opcode, VstInt32 /*index*/, VstIntPtr /*value*/, void* ptr, float /*opt*/) {
  switch (opcode) {
    case audioMasterVersion:
      return kHostVersion;
    case audioMasterAutomate:
    case audioMasterUpdateDisplay:
    case audioMasterEndEdit:
      // A count, so several notices in a row are not merged into one.
      changes_.fetch_add(1, std::memory_order_acq_rel);
      return 1;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize:
      return blockSize_;
    case audioMasterGetProductString:
      if (ptr == nullptr) return 0;
      CopyText(ptr, kHostProduct, kVstMaxProductStrLen);
      return 1;
    case audioMasterGetVendorString:
      if (ptr == nullptr) return 0;
      CopyText(ptr, kHostVendor, kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetVendorVersion:
      return kHostVendorVersion;
    // 1 means yes, -1 a definite no and 0 unknown: "sendVstEvents" gives 1, "sizeWindow" -1, any
    // string not listed 0.
    case audioMasterCanDo: {
      if (ptr == nullptr) return 0;
      static constexpr const char* kYes[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                             "receiveVstMidiEvent"};
      for (const char* yes : kYes) {
        if (std::strncmp(static_cast<const char*>(ptr), yes, 64) == 0) return 1;
      }
      // Our window has the editor's fixed size.
      return std::strncmp(static_cast<const char*>(ptr), "sizeWindow", 64) == 0 ? -1 : 0;
    }
    default:
      return 0;  // no transport, no directory, no window sizing
  }
}
