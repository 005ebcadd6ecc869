// The VST 2.x extensions: events, names, capabilities and host queries.
#pragma once

#include "plugin/vst/AudioEffect.h"

// A plug-in derives from this class and overrides what it supports; the defaults below mostly
// decline, which the host sees as 0.
class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

  // An override in a plug-in should pass on requests it does not handle, or these answers are
  // lost.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // The list belongs to the host and is valid only during the call.
  virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
  virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
  virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual bool getEffectName(char* /*name*/) { return false; }
  virtual bool getVendorString(char* /*text*/) { return false; }
  virtual bool getProductString(char* /*text*/) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  // In VST 2, 1 means yes, -1 no and 0 don't know.
  virtual VstInt32 canDo(char* /*text*/) { return 0; }
  virtual VstInt32 getPlugCategory();
  // 2300 stands for VST 2.3.
  virtual VstInt32 getVstVersion() { return 2300; }

  // Also decides the default category and the MIDI channel counts.
  void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
  void wantEvents(VstInt32 filter = 1);
  bool sendVstEventsToHost(VstEvents* events);
  char* getDirectory();
  bool getHostProductString(char* text);
  bool getHostVendorString(char* text);
  VstInt32 getHostVendorVersion();
  VstInt32 canHostDo(char* text);
  bool sizeWindow(VstInt32 width, VstInt32 height);
};
