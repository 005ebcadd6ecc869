// The LV2 instance in this test process, as a host drives it: URIDs mapped by a small map
// of the test's own, sequences built in host buffers, the ports connected, blocks run.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/lv2/Lv2Ports.h"
#include "plugin/lv2/Lv2Router.h"
#include "tests/lv2/TestUridMap.h"

namespace velgate::testing {

struct TimedBytes {
  std::int64_t frames;
  std::vector<std::uint8_t> bytes;
  LV2_URID type = 0;  // 0: a MIDI event
};

// A sequence in a host buffer of 64-bit words, as hosts align them.
class SequenceBuffer {
 public:
  explicit SequenceBuffer(std::size_t bytes) : words_(bytes / 8 + 2) {}
  LV2_Atom_Sequence* Sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words_.data()); }
  std::size_t Bytes() const { return (words_.size() - 2) * 8; }

  void Fill(LV2_URID sequenceType, LV2_URID midiType, const std::vector<TimedBytes>& events) {
    LV2_Atom_Sequence* const seq = Sequence();
    seq->atom.type = sequenceType;
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    for (const TimedBytes& e : events) {
      auto* const ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(&seq->body) + seq->atom.size);
      ev->time.frames = e.frames;
      ev->body.type = e.type != 0 ? e.type : midiType;
      ev->body.size = static_cast<std::uint32_t>(e.bytes.size());
      if (!e.bytes.empty()) std::memcpy(LV2_ATOM_BODY(&ev->body), e.bytes.data(), e.bytes.size());
      seq->atom.size += static_cast<std::uint32_t>(sizeof(LV2_Atom_Event) + lv2_atom_pad_size(ev->body.size));
    }
  }
  // What a host does before run(): the capacity in the size, nothing in it yet.
  void Offer(LV2_URID chunkType, std::uint32_t capacity) {
    Sequence()->atom.type = chunkType;
    Sequence()->atom.size = capacity;
  }

 private:
  std::vector<std::uint64_t> words_;
};

class RouterInstance {
 public:
  explicit RouterInstance(const std::string& bundle = "/nowhere/") : in_(1 << 16), out_(1 << 16) {
    const LV2_Feature map = {LV2_URID__map, urids_.Feature()};
    const LV2_Feature* const features[] = {&map, nullptr};
    router_ = Lv2Router::Create(bundle.c_str(), features);
    sequence_ = urids_.Map(LV2_ATOM__Sequence);
    chunk_ = urids_.Map(LV2_ATOM__Chunk);
    midi_ = urids_.Map(LV2_MIDI__MidiEvent);
    if (router_ == nullptr) return;
    router_->Connect(kPortMidiIn, in_.Sequence());
    router_->Connect(kPortMidiOut, out_.Sequence());
    for (int i = 0; i < kParameterPorts; ++i) router_->Connect(kPortFirstParameter + i, &controls_[i]);
    for (int i = 0; i < kReportPorts; ++i) router_->Connect(kPortFirstReport + i, &reports_[i]);
    router_->Activate();
  }
  ~RouterInstance() {
    if (router_ == nullptr) return;
    router_->Deactivate();
    delete router_;
  }
  RouterInstance(const RouterInstance&) = delete;
  RouterInstance& operator=(const RouterInstance&) = delete;

  Lv2Router* Router() { return router_; }
  TestUridMap& Urids() { return urids_; }
  float& Control(int parameter) { return controls_[parameter]; }
  // What the report port of a switch (host parameter 2 to 5) shows.
  float Report(int parameter) const { return reports_[parameter - kFirstReportedParameter]; }
  SequenceBuffer& In() { return in_; }
  SequenceBuffer& Out() { return out_; }

  // Runs one block with the events as input and the given output capacity; no allocation
  // here, so the real-time check can run it armed.
  void RunPrepared(std::uint32_t frames, std::uint32_t capacity) {
    out_.Offer(chunk_, capacity);
    router_->Run(frames);
  }
  void Prepare(const std::vector<TimedBytes>& events) { in_.Fill(sequence_, midi_, events); }

  std::vector<TimedBytes> Run(const std::vector<TimedBytes>& events, std::uint32_t frames = 256,
                              std::uint32_t capacity = 1 << 15) {
    Prepare(events);
    RunPrepared(frames, capacity);
    return Output();
  }

  // The output sequence's MIDI events; a malformed sequence gives one event of type ~0.
  std::vector<TimedBytes> Output() {
    std::vector<TimedBytes> events;
    LV2_Atom_Sequence* const seq = out_.Sequence();
    if (seq->atom.type != sequence_) return {{-1, {}, ~0u}};
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      const auto* const body = static_cast<const std::uint8_t*>(LV2_ATOM_BODY(&ev->body));
      events.push_back({ev->time.frames, std::vector<std::uint8_t>(body, body + ev->body.size), ev->body.type});
    }
    return events;
  }

  LV2_URID Midi() const { return midi_; }

 private:
  TestUridMap urids_;
  Lv2Router* router_ = nullptr;
  SequenceBuffer in_;
  SequenceBuffer out_;
  std::array<float, kParameterPorts> controls_{};
  std::array<float, kReportPorts> reports_{};
  LV2_URID sequence_ = 0;
  LV2_URID chunk_ = 0;
  LV2_URID midi_ = 0;
};

}  // namespace velgate::testing
