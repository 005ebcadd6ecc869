// The plug-in's bank kept on disk: loaded from the state file at start, a preset applied
// over it, and saved again shortly after each change and at exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "jack/RouterPlugin.h"

class BankState {
 public:
  using Clock = std::chrono::steady_clock;

  BankState(RouterPlugin& plugin, std::string path) : plugin_(plugin), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Loads the state file when there is one. A damaged or newer file is reported and renamed
  // aside (so no later save overwrites it); a newer one is still read as far as this
  // version understands it. False only when the file could not be set aside: then nothing
  // may be saved over it.
  bool Load();

  // A .fxp into the current program or a .fxb over the whole bank; false with the reason
  // (nothing changed) for a missing, broken or foreign file.
  bool ApplyPreset(const std::string& path, std::string& error);

  // Called every pass of the program's loop: saves once a change has settled (the bank
  // unchanged since the last look) or has waited for kLongestWait.
  void Poll(Clock::time_point now);
  // Saves now if the bank differs from the file; false with a message printed when it
  // could not be written.
  bool SaveIfChanged();

  static constexpr auto kLookInterval = std::chrono::milliseconds(200);
  static constexpr auto kLongestWait = std::chrono::seconds(2);

 private:
  // The bank chunk with the current program index behind it.
  std::vector<std::uint8_t> Snapshot() const;
  bool Save(const std::vector<std::uint8_t>& snapshot);

  RouterPlugin& plugin_;
  const std::string path_;
  std::vector<std::uint8_t> saved_;    // what the file holds (empty: nothing written yet)
  std::vector<std::uint8_t> lastSeen_;
  bool loaded_ = false;                // the file's bank is the plug-in's starting point
  bool pending_ = false;
  Clock::time_point nextLook_{};
  Clock::time_point changedAt_{};
  unsigned changesSeen_ = 0;
};
