// Writes the factory presets from their table (FactoryPresets.h): the LV2 presets as
// <bundle>/presets.ttl, and <stem>.fxb and <stem>.fxp for each in the preset folder.
// Usage: make-presets <bundle folder> <preset folder>
// It runs during the build, on the build machine: the files are the same for every target.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fxfile/PresetFile.h"
#include "plugin/SPlugin.h"
#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/PackedBank.h"
#include "presets/FactoryPresets.h"

namespace {

// Each three bytes become four digits of six bits. A short last group is filled with zero bits and
// padded with '=': the single byte 0x4D makes the group 0x4D0000, digits 19 and 16, and so "TQ==".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) group |= bytes[i + 2];
    // n input bytes fill n + 1 digits, which is why k runs up to and including n before the
    // padding starts.
    for (std::size_t k = 0; k < 4; ++k) text += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

// Both writers start from these bytes, the ten records exactly as they lie in memory, so the
// layout of VSTPluginProgram is the format of the files.
std::vector<std::uint8_t> BankBytes(const FactoryPreset& preset) {
  const std::vector<VSTPluginProgram> programs = FactoryBank(preset);
  std::vector<std::uint8_t> bytes(programs.size() * sizeof(VSTPluginProgram));
  std::memcpy(bytes.data(), programs.data(), bytes.size());
  return bytes;
}

// The host's controls as the preset leaves them: the triggers released, the switches as the
// current program has them.
float PortValue(int parameter, const FactoryPreset& preset) {
  // WriteLv2Presets passes the port's index as the parameter number, so these cases must follow
  // the order of the parameter ports.
  switch (parameter) {
    case 2: return preset.thru ? 1.0f : 0.0f;
    case 3: return preset.presetChange ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

bool WriteLv2Presets(const std::string& path) {
  std::FILE* const out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fputs("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
             "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n",
             out);
  for (const FactoryPreset& preset : FactoryPresets()) {
    const std::vector<std::uint8_t> bank = BankBytes(preset);
    const std::vector<std::uint8_t> packed = PackBank(bank.data(), bank.size());
    // An empty result means the bank could not be packed; the file is closed and the whole run
    // fails rather than listing a preset without its state.
    if (packed.empty()) {
      std::fclose(out);
      return false;
    }
    std::fprintf(out, "\n<%s%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:label \"%s\" ;\n    lv2:port",
                 kLv2FactoryPresetPrefix, preset.stem, kLv2PluginUri, preset.label);
    for (int i = 0; i < kParameterPorts; ++i) {
      // The separator goes before each port except the first, so the blank nodes form one Turtle
      // object list with no trailing comma.
      std::fprintf(out, "%s [\n        lv2:symbol \"%s\" ;\n        pset:value %.1f\n    ]", i == 0 ? "" : " ,",
                   kLv2Ports[kPortFirstParameter + i].symbol, static_cast<double>(PortValue(i, preset)));
    }
    std::fprintf(out, " ;\n    state:state [\n        <%s> \"%s\"^^xsd:base64Binary ;\n        <%s> \"0\"^^xsd:int\n    ] .\n",
                 kLv2StatePackedBankUri, Base64(packed).c_str(), kLv2StateProgramUri);
  }
  // Buffered text may reach the disk only on closing, so a failure there must count as a failed
  // write.
  return std::fclose(out) == 0;
}

// Writes two files per preset from one PresetFile: the .fxp reuses the id, version and current
// program set for the .fxb. It stops at the first failure, leaving the reason in error and the
// files already written in place.
bool WriteFxFiles(const std::string& folder, std::string& error) {
  for (const FactoryPreset& preset : FactoryPresets()) {
    const std::vector<std::uint8_t> bank = BankBytes(preset);
    PresetFile file;
    file.type = PresetType::BankChunk;
    file.formatVersion = 2;
    file.fxId = kUniqueId;
    file.fxVersion = 1;
    file.count = kProgramCount;
    file.currentProgram = 0;
    file.chunk = bank;
    if (!writePresetFile(folder + "/" + preset.stem + ".fxb", file, error)) return false;
    file.type = PresetType::ProgramChunk;
    file.formatVersion = 1;
    file.count = kParameterCount;
    // Keeps the name one byte shorter than its field, which leaves room for a terminating zero.
    file.programName = std::string(preset.programName).substr(0, preset_format::kProgramNameSize - 1);
    // Program 0 is enough here: it is the one program that every preset sets, whether or not
    // everyProgram is on.
    file.chunk.assign(bank.begin(), bank.begin() + sizeof(VSTPluginProgram));
    if (!writePresetFile(folder + "/" + preset.stem + ".fxp", file, error)) return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for wrong usage and 1 for a failed write. The .fxb and .fxp files are not tried if
// presets.ttl fails.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make-presets <bundle folder> <preset folder>\n", stderr);
    return 2;
  }
  std::string error;
  if (!WriteLv2Presets(std::string(argv[1]) + "/presets.ttl")) {
    std::fprintf(stderr, "make-presets: cannot write %s/presets.ttl\n", argv[1]);
    return 1;
  }
  if (!WriteFxFiles(argv[2], error)) {
    std::fprintf(stderr, "make-presets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
