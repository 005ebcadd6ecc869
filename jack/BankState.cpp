/*
 * Keeps a plug-in's bank and a state file in step by comparing snapshots of the bank. Load, or a
 * preset applied after it, sets the plug-in's bank; Poll then compares it with the last one
 * written and saves it once edits have settled. Every save goes through Write, which replaces the
 * file and only then updates saved_ and loaded_. SeedFromPreset relies on what Load learned about
 * the file, so Load has to come first.
 */
#include "jack/BankState.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "fxfile/BinaryFile.h"
#include "fxfile/PresetFile.h"
#include "jack/Report.h"
#include "jack/StateFile.h"
#include "plugin/VSTPluginProgram.h"
#include "plugin/VSTPluginProgramBank.h"
#include "plugin/ValueMapSection.h"

static_assert(kBankChunkSize + MaxValueMapSectionSize(kBankProgramCount) + 4096 < kLargestStateFile,
              "a bank with every route mapped must fit in a state file that is read");

namespace {

// A record that cannot be read, is longer than 256 bytes or lacks its newline counts as no record
// and gives an empty string.
std::string ReadSeedRecord(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readBinaryFile(path, bytes, error) || bytes.size() > 256) return {};
  std::string key(bytes.begin(), bytes.end());
  const std::size_t end = key.find('\n');
  return end == std::string::npos ? std::string() : key.substr(0, end);
}

}  // namespace

// The program index is part of the snapshot so that switching programs alone counts as a change.
// It is stored as four bytes in the machine's own order, which Write takes off again. Empty when
// the plug-in gives no bank.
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
  if (contents.result == StateRead::Missing) {
    UseStageBank();
    return true;
  }
  // A bank with value maps is longer than its records: this version reads all of it.
  const std::vector<std::uint8_t>& chunk = contents.bank.chunk;
  std::size_t maps = 0;
  // A file from this plug-in version or an older one, whose bytes behind the records are one whole
  // map section, counts as an ordinary file. Otherwise a bank saved here with maps would be set
  // aside at the next start.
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
           (damaged ? ", and a fresh bank is used" : ", and what this version understands of it is used"));
    if (damaged) {
      UseStageBank();
      return true;
    }
  }
  PresetFile& bank = contents.bank;
  if (plugin_.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.chunk.size()), bank.chunk.data()) == 0) {
    Report("the plug-in did not accept the bank of " + path_ + "; a fresh bank is used");
    UseStageBank();
    return true;
  }
  // The index is used only from format version 2 on, and only when the plug-in has that program.
  if (bank.formatVersion >= 2 && bank.currentProgram >= 0 && bank.currentProgram < effect->numPrograms) {
    plugin_.Dispatch(effSetProgram, 0, bank.currentProgram);
  }
  if (contents.result == StateRead::Ok) {
    // Taken back from the plug-in, not from the file, so that Poll later compares two snapshots
    // made the same way. After a missing, damaged or newer file, loaded_ stays false, which makes
    // the next look find the bank unsaved.
    saved_ = Snapshot();
    loaded_ = true;
    fileThere_ = true;
  }
  return true;
}

void BankState::UseStageBank() {
  void* data = nullptr;
  const VstIntPtr size = plugin_.Dispatch(effGetChunk, 0, 0, &data);
  if (data == nullptr || size != static_cast<VstIntPtr>(kBankChunkSize)) return;
  // The chunk is the plug-in's memory, so the two flags are set in a copy and handed back through
  // effSetChunk.
  std::vector<std::uint8_t> bank(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  for (int program = 0; program < kBankProgramCount; ++program) {
    std::uint8_t* const base = bank.data() + program * sizeof(VSTPluginProgram);
    base[offsetof(VSTPluginProgram, thru)] = 1;
    base[offsetof(VSTPluginProgram, presetChange)] = 1;
  }
  // Read before the bank is replaced and set again afterwards, so that the choice of program
  // survives.
  const auto current = plugin_.Dispatch(effGetProgram);
  plugin_.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()), bank.data());
  plugin_.Dispatch(effSetProgram, 0, current);
}

bool BankState::ApplyPreset(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  return readBinaryFile(path, bytes, error) && Apply(path, bytes, error);
}

// Every check comes before effSetChunk, so a preset refused by one of them leaves the plug-in as
// it was.
bool BankState::Apply(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  PresetReadResult read = parsePreset(bytes);
  if (!read.ok) {
    error = path + ": " + read.error;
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
  // Index 0 replaces the whole bank, 1 the current program.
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

bool BankState::SeedFromPreset(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!readBinaryFile(path, bytes, error)) return false;
  const std::string key = ContentKey(bytes);
  // Both conditions count: a seed record left behind without a usable state file does not stop the
  // preset from being applied.
  if (fileThere_ && key == ReadSeedRecord(SeedRecordPath())) {
    std::printf("The state in %s was seeded from this preset before and keeps the edits made since; "
                "--preset seeds it again once the preset changes.\n", path_.c_str());
    return true;
  }
  // Applied before the old file is renamed, so a broken preset leaves the state file in place.
  if (!Apply(path, bytes, error)) return false;
  // The state it replaces is kept; the next save writes the new one, and its seed beside it.
  if (fileThere_) {
    std::string asideError;
    const std::string aside = SetStateFileAside(path_, "replaced", asideError);
    if (aside.empty()) {
      Report("the preset " + path + " replaces the state, but " + asideError + "; the state file is left as it is");
      autoSave_ = false;  // nothing overwrites what could not be kept
      return true;
    }
    Report("the preset " + path + " is not what the state was seeded from, so it replaces the state; the state " +
           "it replaces is kept as " + aside);
    fileThere_ = false;
  }
  // Held until Write has the state on disk. A record written earlier could make the next start
  // keep a state that the preset never reached.
  seedKey_ = key;
  saved_.clear();
  loaded_ = false;
  return true;
}

// Looks at once when the plug-in's change count has moved, otherwise every kLookInterval. An edit
// seen at 0 ms that changes again by 200 ms and then rests is saved by the look at 400 ms, when
// two looks agree.
void BankState::Poll(Clock::time_point now) {
  const unsigned changes = plugin_.Changes();
  const bool told = changes != changesSeen_;
  if (!told && now < nextLook_) return;
  changesSeen_ = changes;
  nextLook_ = now + kLookInterval;
  std::vector<std::uint8_t> snapshot = Snapshot();
  dirty_ = !snapshot.empty() && (snapshot != saved_ || !loaded_);
  if (!dirty_ || !autoSave_) {
    pending_ = false;
    lastSeen_ = std::move(snapshot);
    return;
  }
  // Between retries the bank stays dirty, but no write is tried until the pause is over.
  if (failing_ && now < retryAt_) {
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
  // A retry does not wait for the bank to settle. After a failed save pending_ stays set, so
  // changedAt_ keeps the time of the first unsaved change.
  if (settled || failing_ || now - changedAt_ >= kLongestWait) {
    if (Save(snapshot, now, false)) pending_ = false;
  }
  lastSeen_ = std::move(snapshot);
}

bool BankState::SaveIfChanged(bool atExit) {
  const std::vector<std::uint8_t> snapshot = Snapshot();
  if (snapshot.empty()) return false;
  // After a failed write even an unchanged bank is written, so that a success can end the failing
  // state.
  if (snapshot == saved_ && loaded_ && !failing_) return true;
  return Save(snapshot, Clock::now(), atExit);
}

// Calls Write directly: a failure goes to the caller in error, is not reported here and leaves the
// retry pause alone.
bool BankState::SaveNow(std::string& error) {
  const std::vector<std::uint8_t> snapshot = Snapshot();
  if (snapshot.empty()) {
    error = "the plug-in gave no bank";
    return false;
  }
  if (!Write(snapshot, error)) return false;
  dirty_ = false;
  return true;
}

bool BankState::Save(const std::vector<std::uint8_t>& snapshot, Clock::time_point now, bool atExit) {
  std::string error;
  if (Write(snapshot, error)) {
    if (failing_) Report("the state is saved again in " + path_);
    failing_ = false;
    retryPause_ = kFirstRetry;
    dirty_ = false;
    return true;
  }
  // Reported at exit even when an earlier failure was, since Poll will not try again.
  if (atExit) {
    Report("the state could not be saved at exit: " + error);
  } else if (!failing_) {
    Report("the state could not be saved: " + error + "; the router tries again, says when it succeeds, and " +
           "keeps routing");
  }
  failing_ = true;
  // The pause doubles after it is used: 1, 2, 4, 8, 16, then 30 seconds for each later failure. A
  // success sets it back to 1.
  retryAt_ = now + retryPause_;
  retryPause_ = std::min<Clock::duration>(retryPause_ * 2, kLongestRetry);
  return false;
}

// The snapshot must be a non-empty one from Snapshot, because its last four bytes are read as the
// program index and left out of the chunk. A failed write leaves saved_ alone, so the bank still
// differs from it.
bool BankState::Write(const std::vector<std::uint8_t>& snapshot, std::string& error) {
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
  if (!WriteFileAtomically(path_, serializePreset(bank), error)) return false;
  saved_ = snapshot;
  loaded_ = true;
  if (!seedKey_.empty()) {
    const std::string record = seedKey_ + "\n";
    std::string ignored;  // without it the preset seeds the state once more, with a copy kept
    // The key is dropped only once its record is written; until then each later save tries again.
    if (WriteFileAtomically(SeedRecordPath(), std::vector<std::uint8_t>(record.begin(), record.end()), ignored)) {
      seedKey_.clear();
    }
  }
  return true;
}
