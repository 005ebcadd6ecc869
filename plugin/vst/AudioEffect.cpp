/*
 * Connects the C function table that a VST 2 host calls to the virtual methods of one plug-in
 * object. The constructor fills the record with static functions, which find the object again
 * through the record and forward the call. Control requests go through dispatcher, while audio and
 * parameter calls have entries of their own; calls to the host leave through callHost. The object
 * lives until the host sends effClose.
 */
#include "plugin/vst/AudioEffect.h"

#include <cassert>

#include "plugin/vst/AEffEditor.h"
#include "toolkit/threading/SToolkitLock.h"

namespace {
// Null for a missing record or one without an object, which lets the static entries ignore such a
// call.
AudioEffect* EffectOf(AEffect* e) { return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr; }
}  // namespace

// One input and two outputs are only defaults, which a derived constructor can change through the
// setters. Fields not set here keep the initial values from aeffect.h.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
  cEffect.object = this;
  cEffect.dispatcher = &AudioEffect::dispatchEffect;
  cEffect.process = &AudioEffect::processEffect;
  cEffect.processReplacing = &AudioEffect::processReplacingEffect;
  cEffect.setParameter = &AudioEffect::setParameterEffect;
  cEffect.getParameter = &AudioEffect::getParameterEffect;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.version = 1;
}

// The derived plug-in's part is already destroyed at this point, so an editor's destructor must
// not use it.
AudioEffect::~AudioEffect() { delete editor; }

// The effect owns the editor from here on, and the flag follows the pointer, so the host is told
// of an editor only while one is set.
void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  setFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // A host may wait in its callback for a thread that waits for the toolkit lock.
  assert(!quil::threading::ToolkitLockHeld() && "host callback under the toolkit lock");
  // Without a callback the answer is 0, which a caller cannot tell from a host that answered 0.
  return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // Set before the host is told, so a host that reads the parameter back inside its callback gets
  // the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Requests that write through the pointer argument answer 0 when the host passes none.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // The host does not pass the size of its buffer, so overrides that write text must keep it
  // short; aeffect.h has the usual limits.
  char* const text = static_cast<char*>(ptr);
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // Checked at full width before the cast: on 64 bits 0x100000000 is refused here, while the
      // cast alone would turn it into program 0.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (text != nullptr) setProgramName(text);
      return 0;
    case effGetProgramName:
      if (text == nullptr) return 0;
      getProgramName(text);
      return 1;
    case effGetParamLabel:
      if (text == nullptr) return 0;
      getParameterLabel(index, text);
      return 1;
    case effGetParamDisplay:
      if (text == nullptr) return 0;
      getParameterDisplay(index, text);
      return 1;
    case effGetParamName:
      if (text == nullptr) return 0;
      getParameterName(index, text);
      return 1;
    case effGetVu:
      // Scales a level to a 16-bit range and cuts the fraction: 1.0 gives 32767, 0.5 gives 16383.
      return static_cast<VstIntPtr>(getVu() * 32767.0f);
    case effSetSampleRate:
      // The rate comes in the float argument, unlike the block size below, which comes in value.
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value != 0) {
        resume();
      } else {
        suspend();
      }
      return 0;
    case effEditGetRect:
      return editor != nullptr && ptr != nullptr ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen:
      return editor != nullptr ? editor->open(ptr) : 0;
    case effEditClose:
      if (editor != nullptr) editor->close();
      return 0;
    case effEditIdle:
      if (editor != nullptr) editor->idle();
      return 0;
    case effIdentify:
      return VstFourCC('N', 'v', 'E', 'f');
    case effGetChunk:
      // A non-zero index asks for the current program alone, 0 for the whole bank.
      return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
      // The size arrives pointer-sized; anything that is not a 32-bit byte count is refused.
      if (ptr == nullptr || value < 0 || value > 0x7fffffff) return 0;
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
      return 0;
  }
}

VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                      void* ptr, float opt) {
  AudioEffect* const effect = EffectOf(e);
  if (effect == nullptr) return 0;
  // Runs first, so close() still sees a complete object. The delete waits until the dispatcher has
  // returned, because no method of the object may be running when it goes.
  const VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
  if (opcode == effClose) {
    // The host gives up the effect with this request; nothing may touch it afterwards.
    delete effect;
    return 1;
  }
  return result;
}

void AudioEffect::processEffect(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (AudioEffect* effect = EffectOf(e)) effect->process(inputs, outputs, sampleFrames);
}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (AudioEffect* effect = EffectOf(e)) effect->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value) {
  if (AudioEffect* effect = EffectOf(e)) effect->setParameter(index, value);
}

float AudioEffect::getParameterEffect(AEffect* e, VstInt32 index) {
  AudioEffect* const effect = EffectOf(e);
  return effect != nullptr ? effect->getParameter(index) : 0.0f;
}
