/*
 * Moves banks, programs, parameter values and routings between a plug-in and preset files or
 * command-line edits. A load reads the file, passes it through checkPreset and then hands over
 * either one chunk or names and parameter values; a save looks at effFlagsProgramChunks to choose
 * which of the two forms to collect. Routing edits decode the current program's chunk into a
 * record and maps, change those and send a whole chunk back. The methods share no state but the
 * plug-in, so operations on a single program act on whichever one is selected, and selectProgram
 * has to come first when another is meant.
 */
#include "host/PluginState.h"

#include <algorithm>
#include <cstring>

#include "host/ExitCodes.h"
#include "plugin/ValueMapSection.h"

namespace {

// Success is a default StateResult, so "return {}" in the methods below means ok with exit code 0.
StateResult failed(int code, std::string error) { return {false, code, std::move(error)}; }

const char* typeName(PresetType type) {
  switch (type) {
    case PresetType::ProgramParams: return "a program of parameters ('FxCk')";
    case PresetType::ProgramChunk: return "a program chunk ('FPCh')";
    case PresetType::BankPrograms: return "a bank of parameter programs ('FxBk')";
    case PresetType::BankChunk: return "a bank chunk ('FBCh')";
  }
  // Reached only by a value that none of the cases names.
  return "";
}

}  // namespace

// Fills the header fields that both save methods share; the caller adds the names and contents. A
// bank counts programs and a single program counts parameters, so a plug-in with 8 programs of 20
// parameters gets 8 or 20.
PresetFile PluginState::emptyPreset(PresetType type) const {
  const AEffect* const effect = plugin_.effect();
  PresetFile preset;
  preset.type = type;
  preset.fxId = effect->uniqueID;
  preset.fxVersion = effect->version;
  // Banks are marked as version 2 because loading honours a saved current program only from that
  // version on.
  preset.formatVersion = preset.isBank() ? 2 : 1;
  preset.count = preset.isBank() ? effect->numPrograms : effect->numParams;
  return preset;
}

// Refuses a preset of the wrong kind, then one with another plug-in's id, then a chunk for a
// plug-in that keeps none. The reverse of the last case is allowed: a parameter file also loads
// into a plug-in that uses chunks, value by value. A different fxVersion is no reason to refuse.
StateResult PluginState::checkPreset(const PresetFile& preset, const std::string& path, bool wantBank) const {
  const AEffect* const effect = plugin_.effect();
  if (preset.isBank() != wantBank) {
    return failed(kExitFileError, path + ": the file is " + typeName(preset.type) + ", not a " +
                                      (wantBank ? "bank" : "program"));
  }
  if (preset.fxId != effect->uniqueID) {
    return failed(kExitFileError, path + ": the preset belongs to another plug-in (id '" + fourCCText(preset.fxId) +
                                      "', this plug-in is '" + fourCCText(effect->uniqueID) + "')");
  }
  const bool pluginUsesChunks = (effect->flags & effFlagsProgramChunks) != 0;
  if (preset.isChunk() && !pluginUsesChunks) {
    return failed(kExitFileError, path + ": the file holds a chunk, but this plug-in does not keep its programs as chunks");
  }
  return {};
}

StateResult PluginState::loadBank(const std::string& path) const {
  const PresetReadResult read = readPresetFile(path);
  if (!read.ok) return failed(kExitFileError, read.error);
  const PresetFile& preset = read.preset;
  if (StateResult check = checkPreset(preset, path, true); !check.ok) return check;
  if (preset.type == PresetType::BankPrograms) return applyParamsBank(preset);
  // The dispatcher takes a writable pointer and the preset is const, so the plug-in gets a copy.
  // Index 0 in the call below means the whole bank, where loadProgram passes 1 for a single
  // program, and a result of 0 counts as a refusal.
  std::vector<std::uint8_t> chunk = preset.chunk;
  if (plugin_.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
    return failed(kExitFileError, path + ": the plug-in refused the bank chunk");
  }
  // The selection follows the chunk because the index refers to the bank just loaded. An index
  // outside the plug-in's programs is passed over, and the load still succeeds.
  if (preset.formatVersion >= 2 && preset.currentProgram >= 0 && preset.currentProgram < plugin_.effect()->numPrograms) {
    plugin_.dispatch(effSetProgram, 0, preset.currentProgram);
  }
  return {};
}

// Selects each program before writing it, because effSetProgramName and setParameter act on the
// current one. The smaller side sets the counts: a file of 128 programs fills all 16 of a plug-in
// that has 16, while a file of 4 leaves the other 12 as they were.
StateResult PluginState::applyParamsBank(const PresetFile& preset) const {
  AEffect* const effect = plugin_.effect();
  const VstIntPtr current = plugin_.dispatch(effGetProgram);
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge unsigned
  // number.
  const std::size_t programs = std::min<std::size_t>(preset.programs.size(), static_cast<std::size_t>(std::max(0, effect->numPrograms)));
  for (std::size_t p = 0; p < programs; ++p) {
    const PresetProgram& program = preset.programs[p];
    plugin_.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(p));
    char name[256] = {};
    // The buffer starts zeroed and the copy stops one byte short of its end, so a name longer than
    // 255 bytes is cut but still terminated.
    std::strncpy(name, program.name.c_str(), sizeof name - 1);
    plugin_.dispatch(effSetProgramName, 0, 0, name);
    const std::size_t params = std::min<std::size_t>(program.params.size(), static_cast<std::size_t>(std::max(0, effect->numParams)));
    for (std::size_t i = 0; i < params; ++i) effect->setParameter(effect, static_cast<VstInt32>(i), program.params[i]);
  }
  // The loop leaves the last written program selected, so one has to be chosen again: the file's
  // own if its version and range allow it, otherwise the one that was current before the load.
  const bool restoreSaved = preset.formatVersion >= 2 && preset.currentProgram >= 0 && preset.currentProgram < effect->numPrograms;
  plugin_.dispatch(effSetProgram, 0, restoreSaved ? preset.currentProgram : current);
  return {};
}

StateResult PluginState::loadProgram(const std::string& path) const {
  const PresetReadResult read = readPresetFile(path);
  if (!read.ok) return failed(kExitFileError, read.error);
  const PresetFile& preset = read.preset;
  if (StateResult check = checkPreset(preset, path, false); !check.ok) return check;
  AEffect* const effect = plugin_.effect();
  // No program is selected here, so the name and the values land in the one that is current now.
  if (preset.type == PresetType::ProgramParams) {
    char name[256] = {};
    std::strncpy(name, preset.programName.c_str(), sizeof name - 1);
    plugin_.dispatch(effSetProgramName, 0, 0, name);
    const std::size_t params = std::min<std::size_t>(preset.params.size(), static_cast<std::size_t>(std::max(0, effect->numParams)));
    for (std::size_t i = 0; i < params; ++i) effect->setParameter(effect, static_cast<VstInt32>(i), preset.params[i]);
    return {};
  }
  std::vector<std::uint8_t> chunk = preset.chunk;
  if (plugin_.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
    return failed(kExitFileError, path + ": the plug-in refused the program chunk");
  }
  return {};
}

StateResult PluginState::selectProgram(int index) const {
  const AEffect* const effect = plugin_.effect();
  // The range is checked here because the result of effSetProgram is not looked at afterwards.
  if (index < 0 || index >= effect->numPrograms) {
    return failed(kExitUsage, "--set-program " + std::to_string(index) + ": the plug-in has " +
                                  std::to_string(effect->numPrograms) + " programs (0 to " +
                                  std::to_string(effect->numPrograms - 1) + ")");
  }
  plugin_.dispatch(effSetProgram, 0, index);
  return {};
}

StateResult PluginState::setParameter(int index, float value) const {
  AEffect* const effect = plugin_.effect();
  if (index < 0 || index >= effect->numParams) {
    return failed(kExitUsage, "--param " + std::to_string(index) + ": the plug-in has " +
                                  std::to_string(effect->numParams) + " parameters");
  }
  if (effect->setParameter == nullptr) return failed(kExitFailure, "the plug-in has no setParameter function");
  effect->setParameter(effect, index, value);
  return {};
}

// The plug-in owns the memory that data points to, so the bytes are copied out at once, before a
// later call could replace them. A size of 0 or less or a null pointer gives false and leaves the
// caller's vector as it was.
bool PluginState::readChunk(bool program, std::vector<std::uint8_t>& chunk) const {
  void* data = nullptr;
  const VstIntPtr size = plugin_.dispatch(effGetChunk, program ? 1 : 0, 0, &data);
  if (size <= 0 || data == nullptr) return false;
  const auto* const bytes = static_cast<const std::uint8_t*>(data);
  chunk.assign(bytes, bytes + size);
  return true;
}

// Reads the selected program only, which is why saveBank steps the selection through the bank.
// Without a getParameter function each value is 0, so the list still has the numParams entries
// that emptyPreset announces.
PresetProgram PluginState::currentParams() const {
  AEffect* const effect = plugin_.effect();
  PresetProgram program;
  program.name = plugin_.text(effGetProgramName);
  for (VstInt32 i = 0; i < effect->numParams; ++i) {
    program.params.push_back(effect->getParameter != nullptr ? effect->getParameter(effect, i) : 0.0f);
  }
  return program;
}

StateResult PluginState::saveBank(const std::string& path) const {
  const AEffect* const effect = plugin_.effect();
  const bool chunks = (effect->flags & effFlagsProgramChunks) != 0;
  PresetFile preset = emptyPreset(chunks ? PresetType::BankChunk : PresetType::BankPrograms);
  // Taken before the loop below moves the selection; it goes into the file and also serves to put
  // the selection back.
  const VstIntPtr current = plugin_.dispatch(effGetProgram);
  preset.currentProgram = static_cast<std::int32_t>(current);
  if (chunks) {
    if (!readChunk(false, preset.chunk)) return failed(kExitFailure, "the plug-in gave no bank chunk");
  } else {
    for (VstInt32 p = 0; p < effect->numPrograms; ++p) {
      plugin_.dispatch(effSetProgram, 0, p);
      preset.programs.push_back(currentParams());
    }
    plugin_.dispatch(effSetProgram, 0, current);
  }
  std::string error;
  if (!writePresetFile(path, preset, error)) return failed(kExitFileError, error);
  return {};
}

StateResult PluginState::saveProgram(const std::string& path) const {
  const AEffect* const effect = plugin_.effect();
  const bool chunks = (effect->flags & effFlagsProgramChunks) != 0;
  PresetFile preset = emptyPreset(chunks ? PresetType::ProgramChunk : PresetType::ProgramParams);
  // The name is needed in both forms, the values only when the plug-in keeps no chunks.
  PresetProgram current = currentParams();
  preset.programName = current.name;
  if (chunks) {
    if (!readChunk(true, preset.chunk)) return failed(kExitFailure, "the plug-in gave no program chunk");
  } else {
    preset.params = std::move(current.params);
  }
  std::string error;
  if (!writePresetFile(path, preset, error)) return failed(kExitFileError, error);
  return {};
}

void PluginState::printParameters(std::FILE* out) const {
  const AEffect* const effect = plugin_.effect();
  std::fprintf(out, "Parameters (%d):\n", effect->numParams);
  for (VstInt32 i = 0; i < effect->numParams; ++i) {
    const std::string name = plugin_.text(effGetParamName, i);
    const std::string display = plugin_.text(effGetParamDisplay, i);
    const std::string label = plugin_.text(effGetParamLabel, i);
    std::fprintf(out, "  [%d] \"%s\" display \"%s\" label \"%s\"\n", i, name.c_str(), display.c_str(), label.c_str());
  }
}

// The program chunk is the record, followed by the map section when the program has maps.
StateResult PluginState::readRecord(const char* option, VSTPluginProgram& record, ProgramMaps& maps) const {
  std::vector<std::uint8_t> chunk;
  if ((plugin_.effect()->flags & effFlagsProgramChunks) == 0 || !readChunk(true, chunk)) {
    return failed(kExitUsage, std::string(option) + ": the plug-in keeps no program chunks, so it is not Velgate-Router");
  }
  std::size_t count = 0;
  // The size test has to come before the subtraction, which is unsigned and would wrap round for a
  // chunk shorter than the record. A chunk that ends right after the record is acceptable, as is
  // one with a whole section, but nothing in between.
  const ValueMapSectionCheck check =
      chunk.size() < sizeof record
          ? ValueMapSectionCheck::Refused
          : CheckValueMapSection(chunk.data() + sizeof record, chunk.size() - sizeof record, 1, count);
  if (check != ValueMapSectionCheck::Absent && check != ValueMapSectionCheck::Whole) {
    return failed(kExitUsage, std::string(option) + ": the plug-in's program chunk has " + std::to_string(chunk.size()) +
                                  " bytes, not the " + std::to_string(sizeof record) +
                                  " of a Velgate-Router program and its value maps");
  }
  // Copying avoids reading the record through a pointer into a byte buffer that need not be
  // aligned for it.
  std::memcpy(&record, chunk.data(), sizeof record);
  maps.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const ValueMapRecord map = DecodeValueMapRecord(chunk.data() + sizeof record, i);
    // Input and output are packed into one key, so 7 to 11 becomes 7 * kControllerCount + 11.
    // editRoutes splits it again with / and %, and RouteEdits.cpp builds the same key, so the
    // formula must stay the same in all these places.
    maps[map.input * kControllerCount + map.output] = map.map;
  }
  return {};
}

StateResult PluginState::editRoutes(const RouteEdits& edits) const {
  VSTPluginProgram record;
  ProgramMaps maps;
  if (StateResult read = readRecord("the route options", record, maps); !read.ok) return read;
  std::string error;
  // The edits change only the local record and maps, so a refusal here leaves the plug-in as it
  // was.
  if (!applyRouteEdits(edits, record, maps, error)) return failed(kExitUsage, error);
  // The plug-in stores maps of routed cells only, so the section names no others.
  std::vector<std::uint8_t> chunk(sizeof record + (maps.empty() ? 0 : ValueMapSectionSize(maps.size())));
  // The record comes first and the section starts right behind it, the layout readRecord expects.
  // Without maps the chunk is exactly as long as the record, with no empty section.
  std::memcpy(chunk.data(), &record, sizeof record);
  if (!maps.empty()) {
    unsigned char* const section = chunk.data() + sizeof record;
    EncodeValueMapHeader(section, maps.size());
    std::size_t i = 0;
    for (const auto& [cell, map] : maps) {
      EncodeValueMapRecord(section, i++, {0, cell / kControllerCount, cell % kControllerCount, map});
    }
  }
  if (plugin_.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
    return failed(kExitFailure, "the plug-in refused the changed program chunk");
  }
  return {};
}

StateResult PluginState::printRoutes(std::FILE* out) const {
  VSTPluginProgram record;
  ProgramMaps maps;
  if (StateResult read = readRecord("--show-routes", record, maps); !read.ok) return read;
  // The length is bounded by the field, so a name that fills it without a closing zero does not
  // run on into the data behind it.
  const std::string name(record.name, strnlen(record.name, sizeof record.name));
  const VstIntPtr program = plugin_.dispatch(effGetProgram);
  const std::vector<std::string> lines = describeRoutes(record, maps);
  if (lines.empty()) {
    std::fprintf(out, "Routes of program %d \"%s\": the identity routing (every CC to itself on the input's channel)\n",
                 static_cast<int>(program), name.c_str());
    return {};
  }
  std::fprintf(out, "Routes of program %d \"%s\", where they differ from the identity routing:\n",
               static_cast<int>(program), name.c_str());
  for (const std::string& line : lines) std::fprintf(out, "  %s\n", line.c_str());
  return {};
}
