/*
 * Answers the requests that VST 2 added and wraps the questions a plug-in puts to its host. The
 * dispatcher handles its own opcodes and hands the others to AudioEffect::dispatcher. The host
 * wrappers go through callHost, so without a host callback they give zero, false or null.
 */
#include "plugin/vst/AudioEffectX.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  char* const text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents:
      return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
      // Any parameter that exists can be automated; only the range is checked.
      return index >= 0 && index < numParams ? 1 : 0;
    case effGetProgramNameIndexed:
      // The category comes in value and the program in index, so the two swap places in the call.
      return text != nullptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
      return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
      return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effGetEffectName:
      return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
      return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
      return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effCanDo:
      return text != nullptr ? canDo(text) : 0;
    case effGetVstVersion:
      return getVstVersion();
    case effGetNumMidiInputChannels:
    case effGetNumMidiOutputChannels:
      // Channel counts follow the flag that isSynth sets: 16 for a synth, otherwise 0.
      return (cEffect.flags & effFlagsIsSynth) != 0 ? 16 : 0;
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

VstInt32 AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as accepted.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

char* AudioEffectX::getDirectory() {
  // The host returns a pointer as an integer, which works because VstIntPtr is pointer-sized. The
  // text belongs to the host and must not be freed.
  return reinterpret_cast<char*>(callHost(audioMasterGetDirectory));
}

bool AudioEffectX::getHostProductString(char* text) {
  // The host writes into text without knowing its size; kVstMaxProductStrLen is the usual minimum.
  return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostVendorString(char* text) {
  return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
  return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstInt32 AudioEffectX::canHostDo(char* text) {
  return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  // The width travels in index and the height in value.
  return callHost(audioMasterSizeWindow, width, height) != 0;
}
