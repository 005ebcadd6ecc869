// Runs a plug-in block by block over a list of timed MIDI messages: before each block it hands
// over the block's messages (deltaFrames = offset in the block), processes the block's audio,
// and collects what the plug-in sends back during it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/HostCallback.h"
#include "host/PluginLoader.h"

struct TimedMidi {
  std::uint64_t sample = 0;  // from the start of the stream
  std::array<std::uint8_t, 3> bytes = {};
  int size = 0;  // 1 to 3
};

struct BlockRecord {
  std::uint64_t index = 0;
  std::uint64_t startSample = 0;
  std::vector<TimedMidi> in;
  std::vector<TimedMidi> out;
};

struct RouteRun {
  bool ok = false;
  std::string error;
  std::uint64_t blocks = 0;
  std::vector<BlockRecord> busyBlocks;  // only the blocks with events in or out
  int otherEvents = 0;  // events the plug-in sent that are not MIDI messages
};

class BlockRouter {
 public:
  BlockRouter(const PluginLoader& plugin, HostCallback& host, int blockSize)
      : plugin_(plugin), host_(host), blockSize_(blockSize) {}

  // `input` must be sorted by sample.
  RouteRun run(const std::vector<TimedMidi>& input, int tailBlocks) const;

  // Number of bytes a MIDI message with this status byte has (1 for unknown ones).
  static int messageLength(std::uint8_t status);

 private:
  void sendEvents(const std::vector<TimedMidi>& events, std::uint64_t blockStart) const;
  void collect(BlockRecord& block) const;

  const PluginLoader& plugin_;
  HostCallback& host_;
  int blockSize_;
};
