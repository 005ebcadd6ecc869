// Standard MIDI File reading and writing, and the tempo map that turns ticks into time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/MidiFile.h"
#include "host/TempoMap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 14-byte MThd chunk: a length of 6, then three big-endian 16-bit fields. Format and
// track count fill only their low byte, so they must stay below 256. The division uses both bytes:
// 480 becomes 0x01 0xE0.
Bytes header(int format, int tracks, int division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
          static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division & 0xFF)};
}

// Fills only the low two bytes of the 32-bit length, so a body must stay below 65536 bytes.
Bytes trackChunk(const Bytes& body) {
  Bytes out = {'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Leaves metaType at 0, which expectSameEvents compares as well.
MidiEvent channel(std::uint32_t tick, std::uint8_t status, std::vector<std::uint8_t> data) {
  return {tick, status, 0, std::move(data)};
}

MidiEvent meta(std::uint32_t tick, std::uint8_t type, std::vector<std::uint8_t> data) {
  return {tick, 0xFF, type, std::move(data)};
}

// The size check is an ASSERT so that a mismatch returns before the loop indexes past the shorter
// list. It leaves only this helper; the calling test goes on.
void expectSameEvents(const MidiTrack& a, const MidiTrack& b) {
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(a.events[i].tick, b.events[i].tick);
    EXPECT_EQ(a.events[i].status, b.events[i].status);
    EXPECT_EQ(a.events[i].metaType, b.events[i].metaType);
    EXPECT_EQ(a.events[i].data, b.events[i].data);
  }
  EXPECT_EQ(a.endTick, b.endTick);
}

// The delta times add up to the expected ticks: 0, then 16, then 0x81 0x00, which is 1 * 128 + 0 =
// 128 and leads to 144. Tempo and sysex follow at 144, and a last delta of 5 puts the end of the
// track at 149.
TEST(MidiFile, ReadsRunningStatusMetaAndSysexFromHandWrittenBytes) {
  const Bytes body = {
      0x00, 0x90, 60, 100,           // note on with its status
      0x10, 64, 90,                  // running status: another note on, 16 ticks later
      0x81, 0x00, 0xC1, 7,           // 128 ticks later (two-byte delta), program change ch2
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
      0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,        // system exclusive
      0x05, 0xFF, 0x2F, 0x00};
  const MidiReadResult read = MidiFile::parse(join({header(0, 1, 96), trackChunk(body)}));
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.file.tracks.size(), 1u);
  const MidiTrack& track = read.file.tracks[0];
  // Five events for six in the bytes: the end-of-track meta event is not kept in the list but
  // becomes endTick.
  ASSERT_EQ(track.events.size(), 5u);
  EXPECT_EQ(read.file.division, 96);
  EXPECT_EQ(track.events[1].tick, 16u);
  EXPECT_EQ(track.events[1].status, 0x90);
  EXPECT_EQ(track.events[1].data, (std::vector<std::uint8_t>{64, 90}));
  EXPECT_EQ(track.events[2].tick, 144u);
  EXPECT_EQ(track.events[2].data, (std::vector<std::uint8_t>{7}));
  EXPECT_TRUE(track.events[3].isMeta());
  EXPECT_EQ(track.events[3].metaType, MidiFile::kMetaTempo);
  EXPECT_TRUE(track.events[4].isSysex());
  // The length byte 3 counts the closing 0xF7, so that byte stays part of the data.
  EXPECT_EQ(track.events[4].data, (std::vector<std::uint8_t>{0x7E, 0x01, 0xF7}));
  EXPECT_EQ(track.endTick, 149u);
}

// The second note may drop its 0x90, but the third must repeat it because the meta event in
// between cancels running status. The expected bytes also end with an end-of-track event that the
// track's list does not contain.
TEST(MidiFile, WritesRunningStatusOnlyWithinChannelMessagesOfOneStatus) {
  MidiFile file;
  file.format = 0;
  file.division = 480;
  MidiTrack track;
  track.events = {channel(0, 0x90, {60, 100}), channel(0, 0x90, {64, 100}), meta(0, 0x06, {'m'}),
                  channel(0, 0x90, {67, 100})};
  file.tracks.push_back(track);
  const Bytes bytes = file.serialize(true);
  const Bytes expectedBody = {0x00, 0x90, 60, 100, 0x00, 64, 100, 0x00, 0xFF, 0x06, 0x01, 'm',
                              0x00, 0x90, 67, 100, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(bytes, join({header(0, 1, 480), trackChunk(expectedBody)}));
}

TEST(MidiFile, RoundTripsFormatsZeroAndOne) {
  for (const int format : {0, 1}) {
    for (const bool runningStatus : {true, false}) {
      SCOPED_TRACE("format " + std::to_string(format) + (runningStatus ? " with" : " without") + " running status");
      MidiFile file;
      file.format = format;
      file.division = 480;
      MidiTrack first;
      first.events = {meta(0, MidiFile::kMetaTempo, {0x07, 0xA1, 0x20}), meta(1920, MidiFile::kMetaTempo, {0x0F, 0x42, 0x40})};
      first.endTick = 4000;
      MidiTrack second;
      // Mixes one-byte and two-byte messages, with neighbours that share a status (0x90, then
      // 0xB0) for running status to shorten. The step from tick 400 to 20000 is 19600, above
      // 16383, and so needs a three-byte delta. The sysex event at 400 is listed after the one at
      // 20000, which makes the writer's sorting matter.
      second.events = {channel(0, 0xC0, {5}),       channel(0, 0x90, {60, 100}), channel(200, 0x90, {60, 0}),
                       channel(200, 0xB0, {1, 64}), channel(300, 0xB0, {1, 65}), channel(20000, 0xE3, {0, 64}),
                       {400, 0xF0, 0, {1, 2, 0xF7}}};
      second.endTick = 20000;
      // Format 0 holds a single track, so both lists go into one, and its end must move from 4000
      // to 20000 to cover the later events.
      if (format == 0) {
        first.events.insert(first.events.end(), second.events.begin(), second.events.end());
        first.endTick = second.endTick;
        file.tracks = {first};
      } else {
        file.tracks = {first, second};
      }
      const MidiReadResult read = MidiFile::parse(file.serialize(runningStatus));
      ASSERT_TRUE(read.ok) << read.error;
      EXPECT_EQ(read.file.format, format);
      EXPECT_EQ(read.file.division, 480);
      ASSERT_EQ(read.file.tracks.size(), file.tracks.size());
      // The writer sorts by time; compare against the same order.
      for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        MidiTrack sorted = file.tracks[t];
        // The sort must be stable: the two events at tick 200 have to keep their listed order to
        // match the file.
        std::stable_sort(sorted.events.begin(), sorted.events.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        expectSameEvents(read.file.tracks[t], sorted);
      }
    }
  }
}

TEST(MidiFile, SkipsChunksOfUnknownKinds) {
  // The parser can reach the track only by using this chunk's length of 2 to step over its body.
  // The header still declares one track, so the extra chunk must not count as one.
  const Bytes alien = {'X', 'F', 'I', 'H', 0, 0, 0, 2, 0xAA, 0xBB};
  const Bytes body = {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
  const MidiReadResult read = MidiFile::parse(join({header(1, 1, 480), alien, trackChunk(body)}));
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.file.tracks.size(), 1u);
  EXPECT_EQ(read.file.tracks[0].events.size(), 1u);
}

TEST(MidiFile, RefusesBrokenFilesWithAReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};
  Bytes truncatedTrack = join({header(0, 1, 480), trackChunk({0x00, 0x90, 60, 100})});
  // The chunk still declares four bytes but now holds three.
  truncatedTrack.pop_back();
  // Seventeen of the largest delta times add up to more than 32 bits of ticks.
  Bytes longTrack = {0x00, 0x90, 60, 100};
  // Each delta is 0x0FFFFFFF, or 268435455 ticks. Sixteen of them reach 4294967280, which still
  // fits in 32 bits; the seventeenth goes over. The data bytes 60, 100 rely on the running status
  // of the first note.
  for (int i = 0; i < 17; ++i) longTrack.insert(longTrack.end(), {0xFF, 0xFF, 0xFF, 0x7F, 60, 100});
  // 0xE700 has its top bit set, which marks an SMPTE division: the high byte is -25 for the frame
  // rate and the low byte gives 0 ticks. The overlong delta has four bytes with the continuation
  // bit set, one more than the format allows. The long meta event declares 0x10, or 16, bytes and
  // holds one.
  const std::vector<Case> cases = {
      {"empty", {}, "no MThd"},
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd"},
      {"format 2", join({header(2, 1, 480), trackChunk(endOfTrack)}), "format 2"},
      {"division 0", join({header(0, 1, 0), trackChunk(endOfTrack)}), "division of 0"},
      {"SMPTE division of 0 ticks per frame", join({header(0, 1, 0xE700), trackChunk(endOfTrack)}), "0 ticks per SMPTE frame"},
      {"track longer than the file", truncatedTrack, "truncated"},
      {"fewer tracks than declared", join({header(1, 2, 480), trackChunk(endOfTrack)}), "declares 2 tracks"},
      {"data byte first", join({header(0, 1, 480), trackChunk({0x00, 60, 100})}), "running status"},
      {"running status after a meta event",
       join({header(0, 1, 480), trackChunk({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x06, 0x00, 0x00, 62, 100})}), "running status"},
      {"delta time of five bytes", join({header(0, 1, 480), trackChunk({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})}), "delta time"},
      {"message cut off", join({header(0, 1, 480), trackChunk({0x00, 0x90, 60})}), "truncated"},
      {"meta longer than its track", join({header(0, 1, 480), trackChunk({0x00, 0xFF, 0x01, 0x10, 'a'})}), "truncated"},
      {"times beyond 32 bits", join({header(0, 1, 480), trackChunk(longTrack)}), "run past"},
      {"system common status", join({header(0, 1, 480), trackChunk({0x00, 0xF2, 0x00, 0x00})}), "not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiReadResult read = MidiFile::parse(c.bytes);
    EXPECT_FALSE(read.ok);
    // Matching part of the message makes sure the file is refused for the intended cause and not
    // for some other defect.
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
}

TEST(TempoMap, FollowsTempoChangesAndRoundTripsTicksThroughSamples) {
  MidiFile file;
  file.division = 480;
  MidiTrack conductor;
  conductor.events = {meta(1920, MidiFile::kMetaTempo, {0x0F, 0x42, 0x40})};  // 60 bpm from beat 4
  MidiTrack music;
  // The map has to gather tempo events from all tracks. Ticks 1920 to 2880 are two beats of 1
  // second, so 2880 falls at 4.0 seconds; from there a beat of 480 ticks lasts 0.25 seconds.
  music.events = {meta(2880, MidiFile::kMetaTempo, {0x03, 0xD0, 0x90})};       // 240 bpm, in another track
  file.tracks = {conductor, music};
  const TempoMap tempo(file);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(0), 0.0);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(960), 1.0);    // two beats at 120 bpm, the default
  EXPECT_DOUBLE_EQ(tempo.secondsAt(1920), 2.0);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(2400), 3.0);   // one beat at 60 bpm
  EXPECT_DOUBLE_EQ(tempo.secondsAt(2880), 4.0);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(3360), 4.25);  // one beat at 240 bpm
  EXPECT_EQ(tempo.tickAt(3.0), 2400u);
  // 0.125 seconds past 4.0 is half a beat at 240 bpm, or 240 ticks after 2880.
  EXPECT_EQ(tempo.tickAt(4.125), 3120u);
  // A time before the start clamps to tick 0.
  EXPECT_EQ(tempo.tickAt(-1.0), 0u);
  for (const double rate : {22050.0, 44100.0, 96000.0}) {
    for (std::uint32_t tick = 0; tick < 6000; ++tick) {
      // Rounding to a whole sample can land just before the tick's true time, so a tickAt that cut
      // off the fraction would return the tick before. The shortest tick here, 0.25 / 480 seconds,
      // is about 11.5 samples at 22050 Hz, so half a sample of error stays well inside half a
      // tick. The loop's 6000 ticks cross all three tempos.
      const double sample = std::llround(tempo.secondsAt(tick) * rate);
      ASSERT_EQ(tempo.tickAt(sample / rate), tick) << "rate " << rate;
    }
  }
}

TEST(TempoMap, UsesSmpteDivisionWithoutTempo) {
  MidiFile file;
  file.division = static_cast<std::int16_t>((-25 << 8) | 40);  // 25 frames of 40 ticks: 1000 ticks a second
  MidiTrack track;
  // Must have no effect: with an SMPTE division a tick has a fixed length, so tick 500 stays at
  // 0.5 seconds.
  track.events = {meta(0, MidiFile::kMetaTempo, {0x0F, 0x42, 0x40})};
  file.tracks = {track};
  const TempoMap tempo(file);
  EXPECT_DOUBLE_EQ(tempo.secondsAt(500), 0.5);
  EXPECT_EQ(tempo.tickAt(2.0), 2000u);
}

}  // namespace
