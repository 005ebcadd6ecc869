// The plug-in's bank kept on disk: loaded from the state file at start (or the stage's
// starting bank where there is none), seeded from a preset, and saved again shortly after
// each change and at exit, or, under a session manager, when the manager says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "jack/RouterPlugin.h"

class BankState {
 public:
  using Clock = std::chrono::steady_clock;

  // path is the state file with its links followed (FollowLinks).
  BankState(RouterPlugin& plugin, std::string path) : plugin_(plugin), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Loads the state file when there is one. A damaged or newer file is reported and renamed
  // aside (so no later save overwrites it); a newer one is still read as far as this
  // version understands it. Without a usable file the router starts from a bank whose
  // programs pass notes and follow Program Change. False only when the file could not be
  // set aside: then nothing may be saved over it.
  bool Load();

  // Seeds the state from a .fxp (into the current program) or a .fxb (the whole bank) when
  // there is no state yet, or when the preset's content is not what the state was last
  // seeded from; a state it replaces is renamed aside first, and said so. Otherwise the
  // state, with the edits made since, stays, and a line says why. False with the reason
  // (nothing changed) for a missing, broken or foreign preset.
  bool SeedFromPreset(const std::string& path, std::string& error);

  // A .fxp into the current program or a .fxb over the whole bank, whatever the state;
  // false with the reason (nothing changed) for a missing, broken or foreign file.
  bool ApplyPreset(const std::string& path, std::string& error);

  // Saving after changes (the default) or only when asked (SaveNow, under a session manager).
  void SetAutoSave(bool on) { autoSave_ = on; }

  // Called every pass of the program's loop: saves once a change has settled (the bank
  // unchanged since the last look) or has waited for kLongestWait. A failed write is
  // reported once and tried again after a growing pause; its success is reported too.
  void Poll(Clock::time_point now);
  // Saves now if the bank differs from the file; false with a message printed when it
  // could not be written: at exit always, otherwise as Poll reports failures.
  bool SaveIfChanged(bool atExit = true);
  // Writes the file whatever it holds; false with the reason.
  bool SaveNow(std::string& error);
  // Whether the bank differs from the file, as the last Poll saw it.
  bool Dirty() const { return dirty_; }

  static constexpr auto kLookInterval = std::chrono::milliseconds(200);
  static constexpr auto kLongestWait = std::chrono::seconds(2);
  static constexpr auto kFirstRetry = std::chrono::seconds(1);
  static constexpr auto kLongestRetry = std::chrono::seconds(30);

 private:
  // The bank chunk with the current program index behind it.
  std::vector<std::uint8_t> Snapshot() const;
  bool Apply(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
  bool Write(const std::vector<std::uint8_t>& snapshot, std::string& error);
  // Write, with the reporting and the back-off of failures; atExit reports any failure.
  bool Save(const std::vector<std::uint8_t>& snapshot, Clock::time_point now, bool atExit);
  // Every program passes notes (Thru) and follows Program Change.
  void UseStageBank();
  std::string SeedRecordPath() const { return path_ + ".seed"; }

  RouterPlugin& plugin_;
  const std::string path_;
  std::vector<std::uint8_t> saved_;    // what the file holds (empty: nothing written yet)
  std::vector<std::uint8_t> lastSeen_;
  bool loaded_ = false;                // the file's bank is the plug-in's starting point
  bool fileThere_ = false;             // a state file of this version was read at start
  bool autoSave_ = true;
  bool dirty_ = false;
  bool pending_ = false;
  Clock::time_point nextLook_{};
  Clock::time_point changedAt_{};
  unsigned changesSeen_ = 0;
  std::string seedKey_;  // the preset's key, written beside the state by the next save
  bool failing_ = false;  // the last write failed and was reported
  Clock::time_point retryAt_{};
  Clock::duration retryPause_ = kFirstRetry;
};
