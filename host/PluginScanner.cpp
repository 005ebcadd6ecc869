/*
 * Writes text reports about a loaded plug-in to a stream the caller supplies: its identity, its
 * answers to capability questions and its programs. Plain numbers and flags come straight from the
 * AEffect struct, while names, the category and the capabilities are asked for through the
 * dispatcher of the shared plugin_. That member is a reference, so the loader must outlive the
 * scanner. The reports need no order among themselves, but listing the programs can switch the
 * plug-in's current program for a moment, although the methods are const.
 */
#include "host/PluginScanner.h"

#include <cinttypes>
#include <string>

#include "fxfile/PresetFile.h"

namespace {

struct FlagName {
  VstInt32 flag;
  const char* name;
};

constexpr FlagName kFlagNames[] = {
    {effFlagsHasEditor, "has editor"},
    {effFlagsHasClip, "has clip"},
    {effFlagsHasVu, "has vu"},
    {effFlagsCanMono, "can mono"},
    {effFlagsCanReplacing, "can replace"},
    {effFlagsProgramChunks, "programs are chunks"},
    {effFlagsIsSynth, "is synth"},
    {effFlagsNoSoundInStop, "no sound in stop"},
    {effFlagsExtIsAsync, "is async"},
    {effFlagsExtHasBuffer, "has buffer"},
    {effFlagsCanDoubleReplacing, "can double replace"},
};

constexpr const char* kPluginCanDos[] = {
    "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline", "midiProgramNames", "bypass",
};

// Joins the names of the set bits and appends the bits missing from kFlagNames as one hexadecimal
// rest, so no set bit goes unprinted. For example 0x10101 gives "has editor, is synth, 0x10000",
// and 0 gives "(none)".
std::string flagNames(VstInt32 flags) {
  std::string text;
  VstInt32 named = 0;
  for (const FlagName& f : kFlagNames) {
    named |= f.flag;
    if ((flags & f.flag) == 0) continue;
    if (!text.empty()) text += ", ";
    text += f.name;
  }
  if ((flags & ~named) != 0) {
    char rest[32];
    std::snprintf(rest, sizeof rest, "%s0x%x", text.empty() ? "" : ", ", static_cast<unsigned>(flags & ~named));
    text += rest;
  }
  return text.empty() ? "(none)" : text;
}

// The sign alone decides: 1 is yes, -1 is no, and 0 means the plug-in has no opinion.
const char* canDoAnswer(VstIntPtr answer) {
  if (answer > 0) return "yes";
  if (answer < 0) return "no";
  return "don't know";
}

}  // namespace

const char* categoryName(VstIntPtr category) {
  switch (category) {
    case kPlugCategUnknown: return "unknown";
    case kPlugCategEffect: return "effect";
    case kPlugCategSynth: return "synthesizer";
    case kPlugCategAnalysis: return "analysis";
    case kPlugCategMastering: return "mastering";
    case kPlugCategSpacializer: return "spatializer";
    case kPlugCategRoomFx: return "room effect";
    case kPlugSurroundFx: return "surround effect";
    case kPlugCategRestoration: return "restoration";
    case kPlugCategOfflineProcess: return "offline process";
    case kPlugCategShell: return "shell";
    case kPlugCategGenerator: return "generator";
    default: return "(not a category)";
  }
}

void PluginScanner::printIdentity(std::FILE* out) const {
  const AEffect* const effect = plugin_.effect();
  // Asked for once because both the name and the raw number are printed; a value categoryName does
  // not know can still be read from its number.
  const VstIntPtr category = plugin_.dispatch(effGetPlugCategory);
  std::fprintf(out, "Entry point:     %s\n", plugin_.entryName().c_str());
  std::fprintf(out, "Name:            \"%s\"\n", plugin_.text(effGetEffectName).c_str());
  std::fprintf(out, "Vendor:          \"%s\"\n", plugin_.text(effGetVendorString).c_str());
  std::fprintf(out, "Product:         \"%s\"\n", plugin_.text(effGetProductString).c_str());
  std::fprintf(out, "Vendor version:  %" PRIdPTR "\n", plugin_.dispatch(effGetVendorVersion));
  std::fprintf(out, "VST version:     %" PRIdPTR "\n", plugin_.dispatch(effGetVstVersion));
  std::fprintf(out, "Unique id:       '%s' (%d)\n", fourCCText(effect->uniqueID).c_str(), effect->uniqueID);
  std::fprintf(out, "Version:         %d\n", effect->version);
  std::fprintf(out, "Category:        %s (%" PRIdPTR ")\n", categoryName(category), category);
  std::fprintf(out, "Programs:        %d\n", effect->numPrograms);
  std::fprintf(out, "Parameters:      %d\n", effect->numParams);
  std::fprintf(out, "Inputs:          %d\n", effect->numInputs);
  std::fprintf(out, "Outputs:         %d\n", effect->numOutputs);
  std::fprintf(out, "Initial delay:   %d\n", effect->initialDelay);
  std::fprintf(out, "Flags:           %s\n", flagNames(effect->flags).c_str());
}

void PluginScanner::printCanDos(std::FILE* out) const {
  std::fprintf(out, "Can do:\n");
  for (const char* text : kPluginCanDos) {
    // The dispatcher takes a writable pointer, so each question goes out in its own copy, and
    // whatever a plug-in writes there cannot reach the literal that is printed afterwards.
    char buffer[256] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text);
    const VstIntPtr answer = plugin_.dispatch(effCanDo, 0, 0, buffer);
    std::fprintf(out, "  %-22s %s (%" PRIdPTR ")\n", text, canDoAnswer(answer), answer);
  }
}

std::string PluginScanner::programName(VstInt32 index) const {
  bool answered = false;
  const std::string indexed = plugin_.text(effGetProgramNameIndexed, index, -1, &answered);
  // The flag decides, not the text, so an indexed name that comes back empty is still accepted.
  if (answered) return indexed;
  // Older plug-ins only name their current program: select each one in turn.
  const VstIntPtr current = plugin_.dispatch(effGetProgram);
  plugin_.dispatch(effSetProgram, 0, index);
  const std::string name = plugin_.text(effGetProgramName);
  // Selecting the old program again keeps a mere lookup from changing which program is current.
  plugin_.dispatch(effSetProgram, 0, current);
  return name;
}

void PluginScanner::printPrograms(std::FILE* out) const {
  const AEffect* const effect = plugin_.effect();
  std::fprintf(out, "Programs (%d):\n", effect->numPrograms);
  for (VstInt32 i = 0; i < effect->numPrograms; ++i) {
    std::fprintf(out, "  [%d] \"%s\"\n", i, programName(i).c_str());
  }
  // programName has put the selection back by now, so this is still the program that was current
  // before the listing.
  std::fprintf(out, "Current program: %" PRIdPTR "\n", plugin_.dispatch(effGetProgram));
}
