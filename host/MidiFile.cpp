/*
 * Converts between the bytes of a Standard MIDI File and a MidiFile held in memory. Reading goes
 * from read through parse, which checks the header, walks the chunks and gives readTrack a reader
 * that ends where the track chunk ends, so a broken track cannot run into the next one. An error
 * message gains the track number in parse and the path in read on its way out. Writing goes
 * through serialize, where trackBytes turns absolute ticks back into deltas and supplies the
 * end-of-track event that readTrack leaves out.
 */
#include "host/MidiFile.h"

#include <algorithm>
#include <cstdint>

#include "fxfile/BinaryFile.h"

namespace {

constexpr std::uint32_t kHeaderId = 0x4D546864;  // "MThd"
constexpr std::uint32_t kTrackId = 0x4D54726B;   // "MTrk"
// 16777216 bytes, well below the 268435455 that a four-byte length can express.
constexpr std::size_t kMaxEventLength = 1u << 24;

MidiReadResult failure(std::string error) {
  MidiReadResult result;
  result.error = std::move(error);
  return result;
}

// A cursor over bytes it does not own. Apart from vlq, the reading methods do not check bounds:
// callers compare with remaining() or atEnd() first. The position must not pass the size, or
// remaining() would wrap to a huge number.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool atEnd() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }
  std::uint8_t peek() const { return data_[pos_]; }
  std::uint8_t byte() { return data_[pos_++]; }
  std::uint32_t be(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | data_[pos_++];
    return v;
  }
  // A variable-length quantity: at most four bytes of seven bits each.
  bool vlq(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (atEnd()) return false;
      const std::uint8_t b = byte();
      // Seven bits a step, high group first: 0x83 0x60 gives 3, then 3 * 128 + 96 = 480. A clear
      // top bit marks the last byte.
      value = (value << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  const std::uint8_t* here() const { return data_ + pos_; }
  void skip(std::size_t n) { pos_ += n; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool readPayload(ByteReader& in, std::vector<std::uint8_t>& payload) {
  std::uint32_t length = 0;
  // The length is checked before the copy, so a false length neither reads past the chunk nor
  // allocates for it. Zero is valid and leaves the payload empty.
  if (!in.vlq(length) || length > in.remaining() || length > kMaxEventLength) return false;
  payload.assign(in.here(), in.here() + length);
  in.skip(length);
  return true;
}

// The reader is a copy, so the caller's position stays at the start of the chunk and parse skips
// the chunk itself.
bool readTrack(ByteReader in, MidiTrack& track, std::string& error) {
  std::uint32_t tick = 0;
  std::uint8_t runningStatus = 0;
  while (!in.atEnd()) {
    std::uint32_t delta = 0;
    if (!in.vlq(delta)) {
      error = "a delta time is truncated or longer than four bytes";
      return false;
    }
    // Tested before the addition, because an unsigned sum would wrap and send time backwards.
    if (delta > UINT32_MAX - tick) {
      error = "the track's times run past 4294967295 ticks";
      return false;
    }
    tick += delta;
    if (in.atEnd()) {
      error = "the track ends inside an event";
      return false;
    }
    MidiEvent event;
    event.tick = tick;
    // Only peeked at: below 0x80 it is already the first data byte and must stay for the loop
    // below. After 90 3C 40, the bytes 00 3E 40 are a delta of 0 and another 0x90 event with data
    // 3E 40.
    std::uint8_t status = in.peek();
    if (status < 0x80) {
      if (runningStatus == 0) {
        error = "a data byte without a status byte (running status not established)";
        return false;
      }
      status = runningStatus;
    } else {
      in.byte();
    }
    event.status = status;
    if (status == 0xFF) {
      // Meta and system exclusive events end running status, so the next channel message has to
      // bring its own status byte.
      runningStatus = 0;
      if (in.atEnd()) {
        error = "a meta event is truncated";
        return false;
      }
      event.metaType = in.byte();
      if (!readPayload(in, event.data)) {
        error = "a meta event is truncated";
        return false;
      }
      if (event.metaType == MidiFile::kMetaEndOfTrack) {
        // The end event becomes endTick and is not stored; bytes left in the chunk after it are
        // ignored.
        track.endTick = tick;
        return true;
      }
    } else if (status == 0xF0 || status == 0xF7) {
      runningStatus = 0;
      if (!readPayload(in, event.data)) {
        error = "a system exclusive event is truncated";
        return false;
      }
    } else if (status >= 0xF0) {
      error = "status byte " + std::to_string(status) + " is not allowed in a MIDI file";
      return false;
    } else {
      runningStatus = status;
      const int length = MidiFile::dataLength(status);
      // One check covers the whole message, so the loop can take its bytes without testing again.
      if (in.remaining() < static_cast<std::size_t>(length)) {
        error = "a channel message is truncated";
        return false;
      }
      for (int i = 0; i < length; ++i) {
        const std::uint8_t b = in.byte();
        if (b >= 0x80) {
          error = "a channel message has a data byte above 127";
          return false;
        }
        event.data.push_back(b);
      }
    }
    track.events.push_back(std::move(event));
  }
  // No end-of-track event: the track ends with its last event.
  track.endTick = tick;
  return true;
}

void putBE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putVlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // 32 bits in groups of seven need at most five. They are collected low group first and written
  // in reverse: 480 gives 0x60 and 0x03, written as 83 60. Zero still yields one byte.
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

std::vector<std::uint8_t> trackBytes(const MidiTrack& track, bool runningStatus) {
  std::vector<MidiEvent> events = track.events;
  // Works on a copy, since the track is const. Time order keeps the unsigned deltas below from
  // wrapping, and a stable sort keeps events of the same tick in their given order.
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  std::vector<std::uint8_t> out;
  std::uint32_t now = 0;
  std::uint8_t lastStatus = 0;
  for (const MidiEvent& event : events) {
    putVlq(out, event.tick - now);
    now = event.tick;
    if (event.isChannel()) {
      if (!runningStatus || event.status != lastStatus) out.push_back(event.status);
      lastStatus = event.status;
      out.insert(out.end(), event.data.begin(), event.data.end());
      continue;
    }
    // Mirrors the reset in readTrack: the next channel event writes its status even if it equals
    // the one before this event.
    lastStatus = 0;
    out.push_back(event.status);
    if (event.isMeta()) out.push_back(event.metaType);
    putVlq(out, static_cast<std::uint32_t>(event.data.size()));
    out.insert(out.end(), event.data.begin(), event.data.end());
  }
  // An endTick earlier than the last event gives a delta of 0; with endTick 960 and a last event
  // at 480 it is 480.
  putVlq(out, std::max(track.endTick, now) - now);
  out.insert(out.end(), {0xFF, MidiFile::kMetaEndOfTrack, 0x00});
  return out;
}

}  // namespace

int MidiFile::dataLength(std::uint8_t status) {
  // Drops the channel, so 0xC5 counts as 0xC0 and has one data byte. Meaningful for 0x80 to 0xEF
  // only.
  const std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

MidiReadResult MidiFile::parse(const std::vector<std::uint8_t>& bytes) {
  ByteReader in(bytes.data(), bytes.size());
  // 14 is the id, the length and the three two-byte fields, which makes the fixed reads below stay
  // in bounds.
  if (in.remaining() < 14 || in.be(4) != kHeaderId) return failure("not a Standard MIDI File (no MThd header)");
  const std::uint32_t headerLength = in.be(4);
  if (headerLength < 6 || headerLength > in.remaining()) return failure("the MThd header is truncated");
  MidiReadResult result;
  MidiFile& file = result.file;
  file.format = static_cast<int>(in.be(2));
  const std::uint32_t declaredTracks = in.be(2);
  // The cast brings back the sign: E7 28 becomes -6360, whose high byte is -25 and low byte 40.
  file.division = static_cast<std::int16_t>(in.be(2));
  // A header longer than six bytes is accepted and its extra bytes passed over.
  in.skip(headerLength - 6);
  if (file.format != 0 && file.format != 1) {
    return failure("MIDI file format " + std::to_string(file.format) + " is not supported (only 0 and 1)");
  }
  if (file.division == 0) return failure("the MIDI file has a time division of 0");
  // An SMPTE division (negative) of 0 ticks per frame would put every event at time 0.
  if (file.division < 0 && (file.division & 0xFF) == 0) return failure("the MIDI file has 0 ticks per SMPTE frame");
  // Stops at the declared number of tracks, so trailing data is not looked at. Chunks of other
  // kinds do not count towards it.
  while (in.remaining() >= 8 && file.tracks.size() < declaredTracks) {
    const std::uint32_t id = in.be(4);
    const std::uint32_t length = in.be(4);
    if (length > in.remaining()) return failure("track " + std::to_string(file.tracks.size() + 1) + " is truncated");
    if (id == kTrackId) {
      MidiTrack track;
      std::string error;
      if (!readTrack(ByteReader(in.here(), length), track, error)) {
        return failure("track " + std::to_string(file.tracks.size() + 1) + ": " + error);
      }
      file.tracks.push_back(std::move(track));
    }
    in.skip(length);  // chunks of unknown kinds are skipped
  }
  if (file.tracks.size() < declaredTracks) {
    return failure("the file declares " + std::to_string(declaredTracks) + " tracks but holds " +
                   std::to_string(file.tracks.size()));
  }
  result.ok = true;
  return result;
}

MidiReadResult MidiFile::read(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readBinaryFile(path, bytes, error)) return failure(error);
  MidiReadResult result = parse(bytes);
  if (!result.ok) result.error = path + ": " + result.error;
  return result;
}

std::vector<std::uint8_t> MidiFile::serialize(bool runningStatus) const {
  std::vector<std::uint8_t> out;
  putBE(out, kHeaderId, 4);
  putBE(out, 6, 4);
  putBE(out, static_cast<std::uint32_t>(format), 2);
  putBE(out, static_cast<std::uint32_t>(tracks.size()), 2);
  putBE(out, static_cast<std::uint16_t>(division), 2);
  for (const MidiTrack& track : tracks) {
    // Built before the chunk header is written, because the header holds the body's length.
    const std::vector<std::uint8_t> body = trackBytes(track, runningStatus);
    putBE(out, kTrackId, 4);
    putBE(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool MidiFile::write(const std::string& path, std::string& error, bool runningStatus) const {
  return writeBinaryFile(path, serialize(runningStatus), error);
}
