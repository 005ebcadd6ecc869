// The LV2 instance's life and its real-time path.
//
// run() hands the engine's routing entry the input sequence's MIDI events where they lie
// and a sink that writes the results straight into the host's output sequence: no event
// records, no host callback in between. Nothing here allocates, locks or makes a system
// call; the host callback's answers never come from run().
#include "plugin/lv2/Lv2Router.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugin/PluginEntry.h"
#include "plugin/RouteBlock.h"
#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2Features.h"
#include "toolkit/gui/SInfo.h"
#include "toolkit/system/SSystemData.h"

namespace {

// The MIDI events of the input sequence, one at a time, read in place; other atoms are
// skipped, and an atom that runs past the sequence ends it. Frames outside the block are
// taken as its first or last frame, and one earlier than the last event's as that one's, so
// the events come in time order.
class SequenceSource {
 public:
  static constexpr bool kInTimeOrder = true;

  SequenceSource(const LV2_Atom_Sequence* sequence, LV2_URID midi, std::uint32_t frames)
      : midi_(midi),
        midiOfSize3_(std::uint64_t{midi} << 32 | 3),
        lastFrame_(frames > 0 ? static_cast<VstInt32>(frames - 1) : 0) {
    if (sequence == nullptr || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
    next_ = reinterpret_cast<const std::uint8_t*>(&sequence->body) + sizeof(LV2_Atom_Sequence_Body);
    end_ = reinterpret_cast<const std::uint8_t*>(&sequence->body) + sequence->atom.size;
  }

  MidiInput* Next() {
    // The most, a 3-byte MIDI event and its padding whole in the sequence: its atom header
    // (size and type) compared as one word, its message read as one.
    if (end_ - next_ >= static_cast<std::ptrdiff_t>(sizeof(MidiAtomEvent))) {
      std::uint64_t header;
      std::memcpy(&header, next_ + 8, sizeof header);
      if (header == midiOfSize3_) {
        std::int64_t time;
        std::uint32_t message;
        std::memcpy(&time, next_, sizeof time);
        std::memcpy(&message, next_ + 16, sizeof message);
        current_ = {next_ + 16, 3, Clamped(time), message & 0xFFFFFF};
        next_ += sizeof(MidiAtomEvent);
        return &current_;
      }
    }
    while (end_ - next_ >= static_cast<std::ptrdiff_t>(sizeof(LV2_Atom_Event))) {
      const auto* const event = reinterpret_cast<const LV2_Atom_Event*>(next_);
      const std::uint8_t* const bytes = next_ + sizeof(LV2_Atom_Event);
      const std::uint32_t size = event->body.size;
      if (size > static_cast<std::size_t>(end_ - bytes)) break;
      // Past the end only by the last atom's padding, which ends the loop.
      next_ = bytes + lv2_atom_pad_size(size);
      if (event->body.type != midi_) continue;
      // The message's first bytes in one load where the sequence holds four (atoms are
      // padded to 8 bytes), masked to its size.
      std::uint32_t message;
      if (size == 3 && end_ - bytes >= 4) {  // the most: notes and controllers
        std::memcpy(&message, bytes, sizeof message);
        message &= 0xFFFFFF;
      } else if (size != 0 && end_ - bytes >= 4) {
        static constexpr std::uint32_t kMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
        std::memcpy(&message, bytes, sizeof message);
        message &= kMask[size < 3 ? size : 3];
      } else {
        message = size != 0 ? PackMessage(bytes, size) : 0;
      }
      current_ = {bytes, size, Clamped(event->time.frames), message};
      return &current_;
    }
    next_ = end_;
    return nullptr;
  }

 private:
  // An event's frame within the block, and no earlier than the last event's.
  VstInt32 Clamped(std::int64_t time) const {
    const VstInt32 previous = current_.frame;
    return time < previous ? previous : time > lastFrame_ ? lastFrame_ : static_cast<VstInt32>(time);
  }

  // Not const: the entry may hand a copy of the source over and take it back (HandedOver).
  LV2_URID midi_;
  std::uint64_t midiOfSize3_;  // the atom header of a 3-byte MIDI event
  VstInt32 lastFrame_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  MidiInput current_{};
};

// The room in the host's output sequence, as the engine's sink: each message written in
// place as one atom event (frame, size and type, the message padded to 8 bytes), whole or
// not at all.
class SequenceSink {
 public:
  static constexpr bool kInTimeOrder = true;

  // At most a block's capacity of messages, as in every build; a system exclusive message
  // counts as the 24-byte records its room would hold.
  SequenceSink(std::uint8_t* room, std::uint32_t bytes, LV2_URID midi)
      : next_(room),
        end_(room + std::min<std::size_t>(bytes, sizeof(MidiAtomEvent) * VSTPlugin::kBlockCapacity)),
        type_(std::uint64_t{midi} << 32) {}

  bool full() const { return static_cast<std::size_t>(end_ - next_) < sizeof(MidiAtomEvent); }

  template <class Origin>
  bool Put(const Origin& origin, int status, int data1, int data2) {
    return Write(FrameOf(origin), 3, static_cast<std::uint32_t>(status | data1 << 8 | data2 << 16));
  }

  bool PutOnOwnChannel(const MidiInput& origin, int data1, int data2) {
    return Put(origin, MidiByte(origin, 0), data1, data2);
  }

  bool Pass(const MidiInput& origin) {
    if (origin.size <= 3) {
      return Write(origin.frame, origin.size, origin.message);
    }
    // System exclusive: as long as it is, padded.
    const std::uint32_t bytes = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(origin.size);
    if (end_ - next_ < static_cast<std::ptrdiff_t>(bytes)) return false;
    const auto frames = static_cast<std::int64_t>(origin.frame);
    const std::uint64_t header = type_ | origin.size;
    std::memcpy(next_, &frames, 8);
    std::memcpy(next_ + 8, &header, 8);
    std::memcpy(next_ + 16, origin.bytes, origin.size);
    std::memset(next_ + 16 + origin.size, 0, bytes - 16 - origin.size);
    next_ += bytes;
    return true;
  }

  // Where the next message would go.
  std::uint8_t* Next() const { return next_; }

 private:
  // A record as three words: the frame; the atom's size and type; the message, its padding
  // zero. The host's buffer need not be aligned for a record: each is stored as bytes.
  bool Write(VstInt32 frame, std::uint32_t size, std::uint32_t message) {
    if (full()) return false;
    static_assert(std::endian::native == std::endian::little);
    static_assert(offsetof(MidiAtomEvent, size) == 8 && offsetof(MidiAtomEvent, type) == 12 &&
                  offsetof(MidiAtomEvent, bytes) == 16);
    const auto frames = static_cast<std::int64_t>(frame);
    const std::uint64_t header = type_ | size;
    const std::uint64_t body = message;
    std::memcpy(next_, &frames, 8);
    std::memcpy(next_ + 8, &header, 8);
    std::memcpy(next_ + 16, &body, 8);
    next_ += sizeof(MidiAtomEvent);
    return true;
  }

  std::uint8_t* next_;
  std::uint8_t* end_;  // not const, as the source's fields
  std::uint64_t type_;
};

// Both go to the walk an open editor watches as copies, so their fields stay in registers in
// every other block (routing::HandedOver).
static_assert(routing::HandedOver<SequenceSource> && routing::HandedOver<SequenceSink>);

}  // namespace

Lv2Router::Lv2Router(LV2_URID_Map* map, const char* bundlePath)
    : map_(map), bundlePath_(bundlePath != nullptr ? bundlePath : "") {
  if (!bundlePath_.empty() && bundlePath_.back() != '/') bundlePath_ += '/';
  urids_.atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
  urids_.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
  urids_.atomInt = map->map(map->handle, LV2_ATOM__Int);
  urids_.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
  urids_.atomObject = map->map(map->handle, LV2_ATOM__Object);
  urids_.stateChanged = map->map(map->handle, LV2_STATE__StateChanged);
  urids_.statePackedBank = map->map(map->handle, kLv2StatePackedBankUri);
  urids_.stateBank = map->map(map->handle, kLv2StateBankUri);
  urids_.stateProgram = map->map(map->handle, kLv2StateProgramUri);
}

Lv2Router* Lv2Router::Create(const char* bundlePath, const LV2_Feature* const* features) {
  auto* const map = static_cast<LV2_URID_Map*>(FindLv2Feature(features, LV2_URID__map));
  if (map == nullptr) {
    std::fprintf(stderr, "%s: the host gives no urid:map feature, the plug-in cannot run.\n", kProductName);
    return nullptr;
  }
  if (!sd.Qualifies(false, false)) {
    sd.ErrorMessage(false, false);
    quil::gui::SInfo(LoadFailureMessage(kLoadSystemNotSupported, "").Text(), kProductName);
    return nullptr;
  }
  sd.FeatureMessage();
  auto* const router = new Lv2Router(map, bundlePath);
  int status = kLoadOk;
  router->plugin_ = new VSTPlugin(&Lv2Router::HostCallback, status);
  if (status != kLoadOk) {
    if (status != kLoadRefuseSilently) {
      quil::gui::SInfo(LoadFailureMessage(status, router->plugin_->PluginHostName()).Text(), kProductName);
    }
    delete router;
    return nullptr;
  }
  router->plugin_->getAeffect()->user = router;
  return router;
}

Lv2Router::~Lv2Router() {
  if (plugin_ != nullptr) {
    plugin_->getAeffect()->user = nullptr;
    plugin_->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    delete plugin_;
  }
}

void Lv2Router::Connect(std::uint32_t port, void* data) {
  if (port == kPortMidiIn) {
    midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
  } else if (port == kPortMidiOut) {
    midiOut_ = static_cast<LV2_Atom_Sequence*>(data);
  } else if (port >= kPortFirstParameter && port < kPortFirstReport) {
    controls_[port - kPortFirstParameter] = static_cast<const float*>(data);
  } else if (port >= kPortFirstReport && port < kPortCount) {
    reports_[port - kPortFirstReport] = static_cast<float*>(data);
  }
}

void Lv2Router::Activate() {
  rebase_.store(true, std::memory_order_release);
  plugin_->resume();
}

void Lv2Router::Deactivate() { plugin_->suspend(); }

void Lv2Router::ApplyControls() {
  // Read before it is exchanged: a restore is rare, and the exchange costs more than the read.
  const bool rebase = rebase_.load(std::memory_order_acquire) && rebase_.exchange(false, std::memory_order_acq_rel);
  for (int i = 0; i < kParameterPorts; ++i) {
    if (controls_[i] == nullptr) continue;
    const float value = *controls_[i];
    if (value == applied_[i] && !rebase) continue;
    applied_[i] = value;
    if (rebase) continue;
    if (i == kParameterReset || i == kParameterClear) {
      // Each change is one press: hosts that pulse the trigger (1, then 0) and hosts that
      // latch it (1 stays, the next press gives 0) both get one reset or clear per press,
      // and both actions do the same the second time. The engine's latch re-arms at once.
      plugin_->setParameter(i, 1.0f);
      plugin_->setParameter(i, 0.0f);
      continue;
    }
    // The engine takes 0 to 1 and ignores anything else; a host's toggle is 0 or 1.
    plugin_->setParameter(i, value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value);
  }
  ReportSwitches();
}

// What getParameter answers for the four switches, read from the current program at once.
// The four bytes are read first: each read is atomic, after which the compiler would find the
// program again for the next one.
void Lv2Router::ReportSwitches() {
  VSTPluginProgram& program = plugin_->CurrentProgram();
  static_assert(kReportPorts == 4);
  float values[kReportPorts];
#pragma GCC unroll 4  // each switch's byte known at compile time
  for (int i = 0; i < kReportPorts; ++i) {
    values[i] = SharedLoad(VSTPlugin::SwitchOf(program, kFirstReportedParameter + i)) != 0 ? 1.0f : 0.0f;
  }
#pragma GCC unroll 4
  for (int i = 0; i < kReportPorts; ++i) {
    if (reports_[i] != nullptr) *reports_[i] = values[i];
  }
}

// The output sequence is written in place, as the forge would write it into the capacity
// the host gives as the port's atom size: the header, an empty state:StateChanged object at
// frame 0 after an edit, then the block's events. Without room for the header the port is
// left as the host gave it, and the block is still routed (its events dropped).
void Lv2Router::Run(std::uint32_t frames) {
  ApplyControls();
  SequenceSource in(midiIn_, urids_.midiEvent, frames);
  LV2_Atom_Sequence* const sequence = midiOut_;
  if (sequence == nullptr || sequence->atom.size < sizeof(LV2_Atom_Sequence)) {
    SequenceSink none(nullptr, 0, urids_.midiEvent);
    plugin_->RouteBlock(in, none);
    return;
  }
  std::uint8_t* const body = reinterpret_cast<std::uint8_t*>(sequence) + sizeof(LV2_Atom_Sequence);
  std::uint8_t* start = body;
  std::uint32_t room = sequence->atom.size - static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence));
  const LV2_Atom_Sequence header = {{sizeof(LV2_Atom_Sequence_Body), urids_.atomSequence}, {0, 0}};
  std::memcpy(sequence, &header, sizeof header);
  // An edit since the last block (read before it is exchanged, as above).
  if (stateChangedForOutput_.load(std::memory_order_relaxed) &&
      stateChangedForOutput_.exchange(false, std::memory_order_relaxed)) {
    struct Notice {
      std::int64_t frames;
      LV2_Atom_Object object;
    };
    static_assert(sizeof(Notice) == 24);
    const Notice notice = {0, {{sizeof(LV2_Atom_Object_Body), urids_.atomObject}, {0, urids_.stateChanged}}};
    if (room >= sizeof notice) {
      std::memcpy(start, &notice, sizeof notice);
      start += sizeof notice;
      room -= sizeof notice;
    }
  }
  SequenceSink out(start, room, urids_.midiEvent);
  plugin_->RouteBlock(in, out);
  const auto size = static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence_Body) + (out.Next() - body));
  std::memcpy(&sequence->atom.size, &size, sizeof size);
}

int Lv2Router::TakeAutomations(Lv2Automation (&out)[kAutomationCapacity]) {
  const std::lock_guard<std::mutex> hold(automationLock_);
  const int count = automationCount_;
  std::memcpy(out, automations_, sizeof(Lv2Automation) * static_cast<unsigned>(count));
  automationCount_ = 0;
  return count;
}

VstIntPtr Lv2Router::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
  auto* const self = effect != nullptr ? static_cast<Lv2Router*>(effect->user) : nullptr;
  if (self != nullptr) return self->Answer(opcode, index, value, ptr, opt);
  // While the plug-in is built, before the instance is known.
  return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr Lv2Router::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetDirectory:
      return reinterpret_cast<VstIntPtr>(bundlePath_.c_str());
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: {
      // The editor's button actions and gestures become port writes and touches on the UI's
      // next idle call, in their order.
      const Lv2Automation::Kind kind = opcode == audioMasterAutomate  ? Lv2Automation::Change
                                       : opcode == audioMasterBeginEdit ? Lv2Automation::Grab
                                                                        : Lv2Automation::Release;
      const std::lock_guard<std::mutex> hold(automationLock_);
      if (automationCount_ < kAutomationCapacity) automations_[automationCount_++] = {kind, index, opt};
      return 1;
    }
    case audioMasterUpdateDisplay:  // an edit changed the chunk: the host's session is modified
      stateChanged_.store(true);
      stateChangedForOutput_.store(true, std::memory_order_relaxed);
      return 1;
    case audioMasterCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 && resize_ != nullptr
                 ? 1
                 : 0;
    case audioMasterSizeWindow:
      return resize_ != nullptr && resize_(resizeUi_, index, static_cast<int>(value)) ? 1 : 0;
    default:
      (void)value;
      return 0;
  }
}
