/*
 * Turns a request code into its name by using the code as an index into one of two tables, one for
 * each direction of call. Both public functions go through the same lookup, which falls back to a
 * prefix and the number for a code outside its table, so a trace line can be written for any
 * value. PluginLoader's trace uses the effect side.
 */
#include "host/OpcodeNames.h"

#include <array>
#include <string_view>

namespace {

// The position is the code, so the order must not change: audioMasterVersion is 1 and
// audioMasterGetTime is 7. audioMasterUnused5 holds place 5 and keeps the later names from moving
// down. If the size were raised without adding a name, the new place would hold an empty text and
// be returned as such.
constexpr std::array<std::string_view, 50> kHostOpcodes = {
    "audioMasterAutomate", "audioMasterVersion", "audioMasterCurrentId", "audioMasterIdle",
    "audioMasterPinConnected", "audioMasterUnused5", "audioMasterWantMidi", "audioMasterGetTime",
    "audioMasterProcessEvents", "audioMasterSetTime", "audioMasterTempoAt",
    "audioMasterGetNumAutomatableParameters", "audioMasterGetParameterQuantization",
    "audioMasterIOChanged", "audioMasterNeedIdle", "audioMasterSizeWindow",
    "audioMasterGetSampleRate", "audioMasterGetBlockSize", "audioMasterGetInputLatency",
    "audioMasterGetOutputLatency", "audioMasterGetPreviousPlug", "audioMasterGetNextPlug",
    "audioMasterWillReplaceOrAccumulate", "audioMasterGetCurrentProcessLevel",
    "audioMasterGetAutomationState", "audioMasterOfflineStart", "audioMasterOfflineRead",
    "audioMasterOfflineWrite", "audioMasterOfflineGetCurrentPass",
    "audioMasterOfflineGetCurrentMetaPass", "audioMasterSetOutputSampleRate",
    "audioMasterGetOutputSpeakerArrangement", "audioMasterGetVendorString",
    "audioMasterGetProductString", "audioMasterGetVendorVersion", "audioMasterVendorSpecific",
    "audioMasterSetIcon", "audioMasterCanDo", "audioMasterGetLanguage", "audioMasterOpenWindow",
    "audioMasterCloseWindow", "audioMasterGetDirectory", "audioMasterUpdateDisplay",
    "audioMasterBeginEdit", "audioMasterEndEdit", "audioMasterOpenFileSelector",
    "audioMasterCloseFileSelector", "audioMasterEditFile", "audioMasterGetChunkFile",
    "audioMasterGetInputSpeakerArrangement"};

// Indexed by code in the same way: effOpen is 0, effClose 1 and effEditIdle 19. A new name belongs
// at the end, together with a larger size.
constexpr std::array<std::string_view, 80> kEffectOpcodes = {
    "effOpen", "effClose", "effSetProgram", "effGetProgram", "effSetProgramName",
    "effGetProgramName", "effGetParamLabel", "effGetParamDisplay", "effGetParamName", "effGetVu",
    "effSetSampleRate", "effSetBlockSize", "effMainsChanged", "effEditGetRect", "effEditOpen",
    "effEditClose", "effEditDraw", "effEditMouse", "effEditKey", "effEditIdle", "effEditTop",
    "effEditSleep", "effIdentify", "effGetChunk", "effSetChunk", "effProcessEvents",
    "effCanBeAutomated", "effString2Parameter", "effGetNumProgramCategories",
    "effGetProgramNameIndexed", "effCopyProgram", "effConnectInput", "effConnectOutput",
    "effGetInputProperties", "effGetOutputProperties", "effGetPlugCategory",
    "effGetCurrentPosition", "effGetDestinationBuffer", "effOfflineNotify", "effOfflinePrepare",
    "effOfflineRun", "effProcessVarIo", "effSetSpeakerArrangement",
    "effSetBlockSizeAndSampleRate", "effSetBypass", "effGetEffectName", "effGetErrorText",
    "effGetVendorString", "effGetProductString", "effGetVendorVersion", "effVendorSpecific",
    "effCanDo", "effGetTailSize", "effIdle", "effGetIcon", "effSetViewPosition",
    "effGetParameterProperties", "effKeysRequired", "effGetVstVersion", "effEditKeyDown",
    "effEditKeyUp", "effSetEditKnobMode", "effGetMidiProgramName", "effGetCurrentMidiProgram",
    "effGetMidiProgramCategory", "effHasMidiProgramsChanged", "effGetMidiKeyName",
    "effBeginSetProgram", "effEndSetProgram", "effGetSpeakerArrangement",
    "effShellGetNextPlugin", "effStartProcess", "effStopProcess",
    "effSetTotalSampleToProcess", "effSetPanLaw", "effBeginLoadBank", "effBeginLoadProgram",
    "effSetProcessPrecision", "effGetNumMidiInputChannels", "effGetNumMidiOutputChannels"};

// The table size is a template parameter, so the bound follows from the array passed in and tables
// of different lengths share this code.
template <std::size_t N>
std::string nameFrom(const std::array<std::string_view, N>& names, VstInt32 opcode, const char* prefix) {
  // The sign is tested before the cast, so a negative code never becomes an index.
  if (opcode >= 0 && static_cast<std::size_t>(opcode) < names.size()) {
    return std::string(names[static_cast<std::size_t>(opcode)]);
  }
  // Keeps the number visible for unknown codes: effect code 80 gives "eff#80", and host code -1
  // gives "audioMaster#-1".
  return std::string(prefix) + "#" + std::to_string(opcode);
}

}  // namespace

std::string hostOpcodeName(VstInt32 opcode) { return nameFrom(kHostOpcodes, opcode, "audioMaster"); }

std::string effectOpcodeName(VstInt32 opcode) { return nameFrom(kEffectOpcodes, opcode, "eff"); }
