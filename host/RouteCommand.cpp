/*
 * Plays the channel messages of a MIDI file through the plug-in and builds a new file from what
 * comes back. channelMessages flattens the tracks into one list timed in samples, BlockRouter
 * feeds it to the plug-in block by block, and outputFile turns the answers into a track again.
 * Both conversions between ticks and samples use the same TempoMap and sample rate, so the times
 * of the result fit the tempo events copied from the input. Each stage needs the one before it,
 * and a failed run writes no file.
 */
#include "host/RouteCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/BlockRouter.h"
#include "host/EventTable.h"
#include "host/ExitCodes.h"
#include "host/MidiFile.h"
#include "host/TempoMap.h"

namespace {

struct Timeline {
  std::vector<TimedMidi> messages;
  int skippedSysex = 0;
};

// Meta events that describe time for the whole song; they stay in the first track.
bool isSongMeta(const MidiEvent& event) {
  switch (event.metaType) {
    case 0x51:  // tempo
    case 0x54:  // SMPTE offset
    case 0x58:  // time signature
    case 0x59:  // key signature
    case 0x06:  // marker
      return true;
    default:
      return false;
  }
}

// Gathers the channel messages of all tracks in playing order. System exclusive events are only
// counted, for the summary.
Timeline channelMessages(const MidiFile& file, const TempoMap& tempo, double rate) {
  struct Entry {
    // Sorting goes by tick rather than by sample, because two nearby ticks can round to the same
    // sample and would then lose their order across tracks.
    std::uint32_t tick;
    TimedMidi message;
  };
  std::vector<Entry> entries;
  Timeline timeline;
  for (const MidiTrack& track : file.tracks) {
    for (const MidiEvent& event : track.events) {
      if (event.isSysex()) ++timeline.skippedSysex;
      if (!event.isChannel()) continue;
      TimedMidi message;
      // An event at 0.5 seconds and a rate of 44100 falls on sample 22050.
      message.sample = static_cast<std::uint64_t>(std::llround(tempo.secondsAt(event.tick) * rate));
      message.bytes[0] = event.status;
      // The size includes the status byte, so a program change with its one data byte has size 2
      // and a note with two has size 3.
      message.size = 1 + static_cast<int>(event.data.size());
      for (std::size_t i = 0; i < event.data.size() && i < 2; ++i) message.bytes[i + 1] = event.data[i];
      entries.push_back({event.tick, message});
    }
  }
  // Tracks are merged by time; at equal times the earlier track goes first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tick < b.tick; });
  for (const Entry& entry : entries) timeline.messages.push_back(entry.message);
  return timeline;
}

struct OutputFile {
  MidiFile file;
  int skippedSystem = 0;
  std::size_t written = 0;
};

// Builds a conductor track from the input's meta events and a routed track from the plug-in's
// output. The first track keeps all its meta events, but later ones give up only those that
// isSongMeta accepts, so their track names, for instance, are left out.
OutputFile outputFile(const MidiFile& input, const RouteRun& run,
                      const std::function<std::uint32_t(std::uint64_t)>& tickOfSample) {
  OutputFile out;
  out.file.format = input.format;
  out.file.division = input.division;
  MidiTrack conductor;
  for (std::size_t t = 0; t < input.tracks.size(); ++t) {
    for (const MidiEvent& event : input.tracks[t].events) {
      if (event.isMeta() && (t == 0 || isSongMeta(event))) conductor.events.push_back(event);
    }
    // The longest input track sets the end, so the song does not get shorter when its last channel
    // events are gone.
    conductor.endTick = std::max(conductor.endTick, input.tracks[t].endTick);
  }
  MidiTrack routed;
  if (input.format == 1) {
    const std::string name = "Velgate-Host output";
    routed.events.push_back({0, 0xFF, MidiFile::kMetaTrackName, {name.begin(), name.end()}});
  }
  for (const BlockRecord& block : run.busyBlocks) {
    for (const TimedMidi& message : block.out) {
      // Only 0x80 to 0xEF are status bytes of channel messages. The rest is counted, so that the
      // summary can report it.
      if (message.bytes[0] < 0x80 || message.bytes[0] >= 0xF0) {
        ++out.skippedSystem;  // a MIDI file cannot hold system messages as they are
        continue;
      }
      MidiEvent event;
      event.tick = tickOfSample(message.sample);
      event.status = message.bytes[0];
      // A data byte with its top bit set would read as a status byte in the file, so the bit is
      // cleared: 0xC8 becomes 0x48.
      for (int i = 1; i < message.size; ++i) event.data.push_back(message.bytes[static_cast<std::size_t>(i)] & 0x7F);
      routed.events.push_back(std::move(event));
      // Output can come later than the end of the input, for instance in the tail blocks, and the
      // track has to reach that far.
      routed.endTick = std::max(routed.endTick, routed.events.back().tick);
      ++out.written;
    }
  }
  // A format 0 file holds exactly one track, so both lists go into it; otherwise they stay apart,
  // conductor first.
  if (input.format == 0) {
    conductor.events.insert(conductor.events.end(), routed.events.begin(), routed.events.end());
    conductor.endTick = std::max(conductor.endTick, routed.endTick);
    out.file.tracks.push_back(std::move(conductor));
  } else {
    routed.endTick = std::max(routed.endTick, conductor.endTick);
    out.file.tracks.push_back(std::move(conductor));
    out.file.tracks.push_back(std::move(routed));
  }
  return out;
}

}  // namespace

int routeMidiFile(const HostOptions& options, const PluginLoader& plugin, HostCallback& host) {
  const MidiReadResult read = MidiFile::read(options.inPath);
  if (!read.ok) {
    std::fprintf(stderr, "velgate-host: %s\n", read.error.c_str());
    return kExitFileError;
  }
  const TempoMap tempo(read.file);
  const double rate = options.host.sampleRate;
  const Timeline timeline = channelMessages(read.file, tempo, rate);
  // The reverse of the conversion in channelMessages: sample 22050 at 44100 Hz asks for the tick
  // at 0.5 seconds.
  const auto tickOfSample = [&](std::uint64_t sample) { return tempo.tickAt(static_cast<double>(sample) / rate); };

  plugin.dispatch(effStartProcess);
  const RouteRun run = BlockRouter(plugin, host, options.host.blockSize).run(timeline.messages, options.tailBlocks);
  // Sent before the result is checked, so a failed run also ends with processing stopped.
  plugin.dispatch(effStopProcess);
  if (!run.ok) {
    std::fprintf(stderr, "velgate-host: %s\n", run.error.c_str());
    return kExitFailure;
  }
  // Printed before the output file is written, so the table appears even if that write fails.
  if (options.table) printEventTable(stdout, run.busyBlocks, tickOfSample);

  const OutputFile out = outputFile(read.file, run, tickOfSample);
  std::string error;
  if (!out.file.write(options.outPath, error)) {
    std::fprintf(stderr, "velgate-host: %s\n", error.c_str());
    return kExitFileError;
  }
  // The number sent back includes the system messages that were not written: 10 written and 2
  // skipped are reported as 12.
  std::printf("Routed %zu events in %llu blocks of %d samples at %g Hz; the plug-in sent %zu events back.\n",
              timeline.messages.size(), static_cast<unsigned long long>(run.blocks), options.host.blockSize, rate,
              out.written + static_cast<std::size_t>(out.skippedSystem));
  if (timeline.skippedSysex > 0) std::printf("Not sent: %d system exclusive events.\n", timeline.skippedSysex);
  if (out.skippedSystem > 0) std::printf("Not written: %d system messages.\n", out.skippedSystem);
  if (run.otherEvents > 0) std::printf("Ignored: %d events that are no MIDI messages.\n", run.otherEvents);
  std::printf("Wrote %s (format %d, %zu tracks).\n", options.outPath.c_str(), out.file.format, out.file.tracks.size());
  return kExitOk;
}
