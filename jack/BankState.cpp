#include "jack/BankState.h"

#include <cstdio>
#include <cstring>

#include "host/PresetFile.h"
#include "jack/StateFile.h"
#include "plugin/VSTPluginProgramBank.h"
#include "plugin/ValueMapSection.h"

namespace {

void Report(const std::string& text) { std::fprintf(stderr, "velgate-router-jack: %s\n", text.c_str()); }

}  // namespace

std::vector<std::uint8_t> BankState::Snapshot() const {
  void* data = nullptr;
  const VstIntPtr size = plugin_.Dispatch(effGetChunk, 0, 0, &data);
  std::vector<std::uint8_t> snapshot;
  if (data == nullptr || size <= 0) return snapshot;
  const auto* const bytes = static_cast<const std::uint8_t*>(data);
  snapshot.assign(bytes, bytes + size);
  const auto program = static_cast<std::int32_t>(plugin_.Dispatch(effGetProgram));
  const auto* const index = reinterpret_cast<const std::uint8_t*>(&program);
  snapshot.insert(snapshot.end(), index, index + sizeof program);
  return snapshot;
}

bool BankState::Load() {
  AEffect* const effect = plugin_.effect();
  StateFileContents contents = ReadStateFile(path_, effect->uniqueID, effect->version, kBankChunkSize);
  if (contents.result == StateRead::Missing) return true;
  // A bank with value maps is longer than its records: this version reads all of it.
  const std::vector<std::uint8_t>& chunk = contents.bank.chunk;
  std::size_t maps = 0;
  if (contents.result == StateRead::Newer && contents.bank.fxVersion <= effect->version &&
      CheckValueMapSection(chunk.data() + kBankChunkSize, chunk.size() - kBankChunkSize, kBankProgramCount, maps) ==
          ValueMapSectionCheck::Whole) {
    contents.result = StateRead::Ok;
  }
  if (contents.result == StateRead::Damaged || contents.result == StateRead::Newer) {
    const bool damaged = contents.result == StateRead::Damaged;
    std::string error;
    const std::string aside = SetStateFileAside(path_, damaged ? "damaged" : "newer", error);
    if (aside.empty()) {
      Report("the state file " + path_ + " cannot be used (" + contents.problem + ") and " + error +
             "; it is left as it is");
      return false;
    }
    Report("the state file " + path_ + " " + (damaged ? "is damaged" : "is not of this version") + ": " +
           contents.problem + "; it is kept as " + aside +
           (damaged ? ", and the default programs are used" : ", and what this version understands of it is used"));
    if (damaged) return true;
  }
  PresetFile& bank = contents.bank;
  if (plugin_.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.chunk.size()), bank.chunk.data()) == 0) {
    Report("the plug-in did not accept the bank of " + path_ + "; the default programs are used");
    return true;
  }
  if (bank.formatVersion >= 2 && bank.currentProgram >= 0 && bank.currentProgram < effect->numPrograms) {
    plugin_.Dispatch(effSetProgram, 0, bank.currentProgram);
  }
  if (contents.result == StateRead::Ok) {
    saved_ = Snapshot();
    loaded_ = true;
  }
  return true;
}

bool BankState::ApplyPreset(const std::string& path, std::string& error) {
  const PresetReadResult read = readPresetFile(path);
  if (!read.ok) {
    error = read.error;
    return false;
  }
  const PresetFile& preset = read.preset;
  AEffect* const effect = plugin_.effect();
  if (preset.fxId != effect->uniqueID) {
    error = path + ": the preset belongs to another plug-in (id '" + fourCCText(preset.fxId) + "')";
    return false;
  }
  if (!preset.isChunk()) {
    error = path + ": the preset holds parameter values only, not the routing (save it from the plug-in as a chunk)";
    return false;
  }
  const VstInt32 index = preset.isBank() ? 0 : 1;
  // The plug-in reads chunks in place and keeps no pointer to them; it takes a copy.
  std::vector<std::uint8_t> chunk = preset.chunk;
  if (plugin_.Dispatch(effSetChunk, index, static_cast<VstIntPtr>(chunk.size()), chunk.data()) == 0) {
    error = path + ": the plug-in did not accept its " + (preset.isBank() ? "bank" : "program") + " (" +
            std::to_string(chunk.size()) + " bytes)";
    return false;
  }
  if (preset.isBank() && preset.formatVersion >= 2 && preset.currentProgram >= 0 &&
      preset.currentProgram < effect->numPrograms) {
    plugin_.Dispatch(effSetProgram, 0, preset.currentProgram);
  }
  return true;
}

void BankState::Poll(Clock::time_point now) {
  const unsigned changes = plugin_.Changes();
  const bool told = changes != changesSeen_;
  if (!told && now < nextLook_) return;
  changesSeen_ = changes;
  nextLook_ = now + kLookInterval;
  std::vector<std::uint8_t> snapshot = Snapshot();
  if (snapshot.empty() || snapshot == saved_) {
    pending_ = false;
    lastSeen_ = std::move(snapshot);
    return;
  }
  if (!pending_) {
    pending_ = true;
    changedAt_ = now;
  }
  // Saved once a look finds the bank as the one before it found it, or when a long edit
  // has waited long enough.
  const bool settled = snapshot == lastSeen_;
  if (settled || now - changedAt_ >= kLongestWait) {
    if (Save(snapshot)) pending_ = false;
  }
  lastSeen_ = std::move(snapshot);
}

bool BankState::SaveIfChanged() {
  const std::vector<std::uint8_t> snapshot = Snapshot();
  if (snapshot.empty()) return false;
  if (snapshot == saved_ && loaded_) return true;
  return Save(snapshot);
}

bool BankState::Save(const std::vector<std::uint8_t>& snapshot) {
  AEffect* const effect = plugin_.effect();
  PresetFile bank;
  bank.type = PresetType::BankChunk;
  bank.formatVersion = 2;
  bank.fxId = effect->uniqueID;
  bank.fxVersion = effect->version;
  bank.count = effect->numPrograms;
  std::int32_t program = 0;
  std::memcpy(&program, snapshot.data() + snapshot.size() - sizeof program, sizeof program);
  bank.currentProgram = program;
  bank.chunk.assign(snapshot.begin(), snapshot.end() - sizeof program);
  std::string error;
  if (!WriteFileAtomically(path_, serializePreset(bank), error)) {
    Report("the state could not be saved: " + error);
    return false;
  }
  saved_ = snapshot;
  loaded_ = true;
  return true;
}
