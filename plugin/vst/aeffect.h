// The VST 2 binary interface between a host and a plug-in: the records that cross the
// boundary, the dispatcher and host-callback request codes, and the flags.
// Written from the published binary layout; hosts and plug-ins of either side only ever
// see these bytes, so every size and offset is pinned below for both architectures.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
// Value arguments and results are pointer-sized: 32 bits on x86, 64 bits on x86_64.
using VstIntPtr = std::intptr_t;

// Declared ahead because the function types below take a pointer to it and the record in turn
// holds those types.
struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// Puts the first character in the highest byte: 'V', 's', 't', 'P' gives 0x56737450. Each goes
// through unsigned char first, since a negative char would otherwise spread its sign over the
// higher bytes, and the shifts are unsigned so a first character above 0x7F cannot overflow.
constexpr VstInt32 VstFourCC(char a, char b, char c, char d) {
  return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// Hosts compare this value to tell a real effect record from a stray pointer.
constexpr VstInt32 kEffectMagic = VstFourCC('V', 's', 't', 'P');

// The effect record a plug-in hands to its host.
struct AEffect {
  // The order and types of the fields are the binary interface: none may be moved, resized or
  // removed. On 64 bits the compiler adds 4 bytes after magic, so dispatcher starts at 8.
  VstInt32 magic = kEffectMagic;
  AEffectDispatcherProc dispatcher = nullptr;
  AEffectProcessProc process = nullptr;  // accumulating process
  AEffectSetParameterProc setParameter = nullptr;
  AEffectGetParameterProc getParameter = nullptr;
  VstInt32 numPrograms = 0;
  VstInt32 numParams = 0;
  VstInt32 numInputs = 0;
  VstInt32 numOutputs = 0;
  // A combination of VstAEffectFlags bits, which hosts read to learn what the plug-in can do.
  VstInt32 flags = 0;
  // Reserved for the host. On 64 bits 4 bytes of padding after flags bring this to offset 64.
  VstIntPtr resvd1 = 0;
  VstIntPtr resvd2 = 0;
  // The plug-in's latency in sample frames, which hosts use to line up its output with other
  // tracks.
  VstInt32 initialDelay = 0;
  VstInt32 realQualities = 0;
  VstInt32 offQualities = 0;
  float ioRatio = 1.0f;
  // Set to the AudioEffect by its constructor and read back on each host call; the host must leave
  // it alone.
  void* object = nullptr;  // the plug-in's own class
  void* user = nullptr;    // free for the host
  // Hosts use this id to match saved songs and presets to the plug-in, so changing it orphans
  // them.
  VstInt32 uniqueID = 0;
  VstInt32 version = 0;
  // Overwrites the outputs where process adds to them. Hosts look for effFlagsCanReplacing before
  // they call it.
  AEffectProcessProc processReplacing = nullptr;
  AEffectProcessDoubleProc processDoubleReplacing = nullptr;  // null for plug-ins of 2.3
  // Fills the record to its fixed size: 136 + 56 = 192 bytes on 64 bits, 88 + 56 = 144 on 32.
  char future[56] = {};
};

// The bit positions are fixed by the interface; bits 6 and 7 have no name here, so effFlagsIsSynth
// is 1 << 8.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  // Tells the host to save and load through effGetChunk and effSetChunk instead of parameter by
  // parameter.
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,
  effFlagsExtHasBuffer = 1 << 11,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests of the plug-in's dispatcher.
enum AEffectOpcodes : VstInt32 {
  // Only the first value is written out and the rest count up from it, so a line added, removed or
  // moved in the middle renumbers each request after it. Requests that no class answers still hold
  // their place.
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,
  effEditSleep,
  effIdentify,
  effGetChunk,
  effSetChunk,
  // Number 25. The base dispatcher handles requests up to effSetChunk; from here on AudioEffectX
  // answers, and those it does not know end as 0 in the base class.
  effProcessEvents,
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,
  effGetProgramNameIndexed,
  effCopyProgram,
  effConnectInput,
  effConnectOutput,
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,
  effGetDestinationBuffer,
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,
  effSetBypass,
  effGetEffectName,
  effGetErrorText,
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  effVendorSpecific,
  effCanDo,
  effGetTailSize,
  effIdle,
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  // Number 58, a handy check that nothing before it has shifted.
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
  effGetSpeakerArrangement,
  effShellGetNextPlugin,
  effStartProcess,
  effStopProcess,
  effSetTotalSampleToProcess,
  effSetPanLaw,
  effBeginLoadBank,
  effBeginLoadProgram,
  effSetProcessPrecision,
  effGetNumMidiInputChannels,
  effGetNumMidiOutputChannels,
};

// Requests a plug-in makes through the host callback.
enum AudioMasterOpcodes : VstInt32 {
  // Counted up like the dispatcher's requests, with the same rule: the position is the number the
  // host understands.
  audioMasterAutomate = 0,
  audioMasterVersion,
  audioMasterCurrentId,
  audioMasterIdle,
  audioMasterPinConnected,
  // Keeps number 5 occupied, so that audioMasterWantMidi stays 6.
  audioMasterUnused5,
  audioMasterWantMidi,
  audioMasterGetTime,
  audioMasterProcessEvents,
  audioMasterSetTime,
  audioMasterTempoAt,
  audioMasterGetNumAutomatableParameters,
  audioMasterGetParameterQuantization,
  audioMasterIOChanged,
  audioMasterNeedIdle,
  audioMasterSizeWindow,
  audioMasterGetSampleRate,
  audioMasterGetBlockSize,
  audioMasterGetInputLatency,
  audioMasterGetOutputLatency,
  audioMasterGetPreviousPlug,
  audioMasterGetNextPlug,
  audioMasterWillReplaceOrAccumulate,
  audioMasterGetCurrentProcessLevel,
  audioMasterGetAutomationState,
  audioMasterOfflineStart,
  audioMasterOfflineRead,
  audioMasterOfflineWrite,
  audioMasterOfflineGetCurrentPass,
  audioMasterOfflineGetCurrentMetaPass,
  audioMasterSetOutputSampleRate,
  audioMasterGetOutputSpeakerArrangement,
  audioMasterGetVendorString,
  audioMasterGetProductString,
  audioMasterGetVendorVersion,
  audioMasterVendorSpecific,
  audioMasterSetIcon,
  audioMasterCanDo,
  audioMasterGetLanguage,
  audioMasterOpenWindow,
  audioMasterCloseWindow,
  // Number 41. Its answer is a pointer in the return value, not text written through ptr.
  audioMasterGetDirectory,
  audioMasterUpdateDisplay,
  audioMasterBeginEdit,
  audioMasterEndEdit,
  audioMasterOpenFileSelector,
  audioMasterCloseFileSelector,
  audioMasterEditFile,
  audioMasterGetChunkFile,
  audioMasterGetInputSpeakerArrangement,
};

// The answer to effGetPlugCategory; again the position is the value.
enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect,
  kPlugCategSynth,
  kPlugCategAnalysis,
  kPlugCategMastering,
  kPlugCategSpacializer,
  kPlugCategRoomFx,
  kPlugSurroundFx,
  kPlugCategRestoration,
  kPlugCategOfflineProcess,
  kPlugCategShell,
  kPlugCategGenerator,
};

// Text limits hosts commonly size their buffers by; many give more.
constexpr int kVstMaxProgNameLen = 24;
// A text of 7 characters and its ending zero fits a buffer of exactly this size.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;

// Only MIDI events have a record of their own in this header. Code that reads a list must check
// the type before it casts an event.
enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstAudioType,
  kVstVideoType,
  kVstParameterType,
  kVstTriggerType,
  kVstSysExType,
};

// A generic event; every event of a list is at least this large.
struct VstEvent {
  // These four fields begin every kind of event, so they can be read before the kind is known.
  VstInt32 type;
  VstInt32 byteSize;  // of the record after these first two fields
  // Sample frames from the start of the block to the event.
  VstInt32 deltaFrames;
  VstInt32 flags;
  char data[16];
};

// Shares its first four fields and its 32 bytes with VstEvent, so after a check of type a VstEvent
// pointer can be cast to this one.
struct VstMidiEvent {
  VstInt32 type;  // kVstMidiType
  // The 32 bytes of the record less the 8 of type and byteSize.
  VstInt32 byteSize;  // 24
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // Plain char is signed on x86, so a status of 0x90 reads as -112; mask with 0xFF before
  // comparing.
  char midiData[4];  // status, data 1, data 2, unused
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// The list of events of one block; the array is as long as numEvents says.
template <int Capacity>
struct VstEventList {
  // Can be larger than the Capacity of the type the list is read through, so loops must run to
  // this count and not to the array's declared length.
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[Capacity];
};
using VstEvents = VstEventList<2>;

// The editor's size in pixels. Vertical comes before horizontal, so the width is right - left,
// from the fourth and second fields.
struct ERect {
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

// 64 + 4 + 4 + 8 + 48 = 128 bytes, the same on both architectures since it holds no pointers.
struct VstPinProperties {
  char label[64];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[8];
  char future[48];
};

// The two single bytes are followed by 2 of padding, which gives the 8 bytes checked below.
struct VstKeyCode {
  VstInt32 character;
  unsigned char virt;
  unsigned char modifier;
};

// The layouts hosts expect, on 32 and on 64 bits.
constexpr bool kVst64 = sizeof(void*) == 8;
// These checks stop the build when a field moves, where a host would otherwise read the wrong
// bytes at run time. A build tests only its own pointer size, so a layout change needs both a
// 32-bit and a 64-bit build.
static_assert(sizeof(VstIntPtr) == sizeof(void*));
static_assert(sizeof(AEffect) == (kVst64 ? 192 : 144));
static_assert(offsetof(AEffect, dispatcher) == (kVst64 ? 8 : 4));
static_assert(offsetof(AEffect, process) == (kVst64 ? 16 : 8));
static_assert(offsetof(AEffect, setParameter) == (kVst64 ? 24 : 12));
static_assert(offsetof(AEffect, getParameter) == (kVst64 ? 32 : 16));
static_assert(offsetof(AEffect, numPrograms) == (kVst64 ? 40 : 20));
static_assert(offsetof(AEffect, numParams) == (kVst64 ? 44 : 24));
static_assert(offsetof(AEffect, numInputs) == (kVst64 ? 48 : 28));
static_assert(offsetof(AEffect, numOutputs) == (kVst64 ? 52 : 32));
static_assert(offsetof(AEffect, flags) == (kVst64 ? 56 : 36));
static_assert(offsetof(AEffect, resvd1) == (kVst64 ? 64 : 40));
static_assert(offsetof(AEffect, resvd2) == (kVst64 ? 72 : 44));
static_assert(offsetof(AEffect, initialDelay) == (kVst64 ? 80 : 48));
// Also pins the two fields before it: initialDelay at 80 leaves 84 and 88 for the qualities, so 92
// is right only if both are still 4 bytes.
static_assert(offsetof(AEffect, ioRatio) == (kVst64 ? 92 : 60));
static_assert(offsetof(AEffect, object) == (kVst64 ? 96 : 64));
static_assert(offsetof(AEffect, user) == (kVst64 ? 104 : 68));
static_assert(offsetof(AEffect, uniqueID) == (kVst64 ? 112 : 72));
static_assert(offsetof(AEffect, version) == (kVst64 ? 116 : 76));
static_assert(offsetof(AEffect, processReplacing) == (kVst64 ? 120 : 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == (kVst64 ? 128 : 84));
static_assert(offsetof(AEffect, future) == (kVst64 ? 136 : 88));

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
// On 64 bits 4 + 4 of padding + 8 + two pointers of 8 make 32; on 32 bits 4 + 4 + two of 4 make
// 16.
static_assert(sizeof(VstEvents) == (kVst64 ? 32 : 16));
static_assert(offsetof(VstEvents, reserved) == (kVst64 ? 8 : 4));
static_assert(offsetof(VstEvents, events) == (kVst64 ? 16 : 8));
// The capacity changes only the tail, so the address of a longer list can be passed where
// VstEvents is expected.
static_assert(offsetof(VstEventList<1024>, events) == offsetof(VstEvents, events));
static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, left) == 2 && offsetof(ERect, bottom) == 4 && offsetof(ERect, right) == 6);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstKeyCode) == 8);
