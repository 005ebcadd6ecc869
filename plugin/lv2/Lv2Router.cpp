// The LV2 instance's life and its real-time path.
//
// run() does what the VST 2 build's processEvents and processReplacing do, on the same
// engine: the input atoms are copied into the engine's input queue as 32-byte records, the
// engine routes them, and its sendVstEventsToHost arrives in HostCallback on this thread,
// which writes the events into the host's output sequence. Nothing here allocates, locks
// or makes a system call; the host callback's other answers never come from run().
#include "plugin/lv2/Lv2Router.h"

#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugin/PluginEntry.h"
#include "plugin/VSTPlugin.h"
#include "plugin/lv2/Lv2Features.h"
#include "toolkit/gui/SInfo.h"
#include "toolkit/system/SSystemData.h"

namespace {

// The bytes of a MIDI message with this status, looked up: the engine hands back only
// messages it was given, of 1 to 3 bytes. Program Change and Channel Pressure have 2; of the
// system messages, MTC quarter frame and song select 2, song position 3, the rest 1.
constexpr std::uint8_t kChannelSize[16] = {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 3, 0};
constexpr std::uint8_t kSystemSize[16] = {1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
std::uint32_t MessageSize(unsigned char status) {
  const std::uint32_t size = kChannelSize[status >> 4];
  return size != 0 ? size : kSystemSize[status & 0x0F];
}

}  // namespace

Lv2Router::Lv2Router(LV2_URID_Map* map, const char* bundlePath)
    : map_(map), bundlePath_(bundlePath != nullptr ? bundlePath : "") {
  if (!bundlePath_.empty() && bundlePath_.back() != '/') bundlePath_ += '/';
  urids_.atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
  urids_.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
  urids_.atomInt = map->map(map->handle, LV2_ATOM__Int);
  urids_.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
  urids_.stateChanged = map->map(map->handle, LV2_STATE__StateChanged);
  urids_.statePackedBank = map->map(map->handle, kLv2StatePackedBankUri);
  urids_.stateBank = map->map(map->handle, kLv2StateBankUri);
  urids_.stateProgram = map->map(map->handle, kLv2StateProgramUri);
  lv2_atom_forge_init(&forge_, map);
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
  const bool rebase = rebase_.exchange(false, std::memory_order_acq_rel);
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

void Lv2Router::ReportSwitches() {
  for (int i = 0; i < kReportPorts; ++i) {
    if (reports_[i] != nullptr) *reports_[i] = plugin_->getParameter(kFirstReportedParameter + i);
  }
}

void Lv2Router::Run(std::uint32_t frames) {
  ApplyControls();
  forgeFull_ = true;
  LV2_Atom_Forge_Frame sequence;
  if (midiOut_ != nullptr) {
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(midiOut_), midiOut_->atom.size);
    forgeFull_ = lv2_atom_forge_sequence_head(&forge_, &sequence, 0) == 0;
    // An edit since the last block: an empty state:StateChanged object at its start.
    if (!forgeFull_ && stateChangedForOutput_.exchange(false, std::memory_order_relaxed)) {
      LV2_Atom_Forge_Frame notice;
      forgeFull_ = lv2_atom_forge_frame_time(&forge_, 0) == 0 ||
                   lv2_atom_forge_object(&forge_, &notice, 0, urids_.stateChanged) == 0;
      if (!forgeFull_) lv2_atom_forge_pop(&forge_, &notice);
    }
  }
  if (midiIn_ != nullptr) {
    // The message bytes of 1, 2 or 3 byte messages, read as one word: atom bodies are padded
    // to 8 bytes, so the word lies within the event.
    static constexpr std::uint32_t kMessageMask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    static constexpr VstMidiEvent kBlank = {kVstMidiType, 24, 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, 0, 0};
    const VstInt32 lastFrame = frames > 0 ? static_cast<VstInt32>(frames - 1) : 0;
    // Read once: the stores into the queue below could alias them as far as the compiler knows.
    const LV2_URID midi = urids_.midiEvent;
    const LV2_Atom_Sequence_Body* const body = &midiIn_->body;
    const std::uint32_t bytes = midiIn_->atom.size;
    MidiEventQueue& queue = plugin_->inQueue;
    bool inOrder = plugin_->inQueueInOrder;
    VstInt32 previous = queue.empty() ? INT32_MIN : (queue.end() - 1)->deltaFrames;
    MidiEventQueue::Appender in(queue);
    LV2_ATOM_SEQUENCE_BODY_FOREACH(body, bytes, ev) {
      const std::uint32_t size = ev->body.size;
      if (ev->body.type != midi || size == 0 || size > 3) continue;
      std::uint32_t message;
      std::memcpy(&message, LV2_ATOM_BODY_CONST(&ev->body), sizeof message);
      message &= kMessageMask[size];
      // Running status has no place in an atom, and system exclusive is not routed.
      const std::uint32_t status = message & 0xFF;
      if (status < 0x80 || status == 0xF0 || status == 0xF7) continue;
      // The record is copied whole and its fields written in place: building it on the stack
      // first would make the copy wait for those byte stores.
      // A full queue answers null: the rest of the input is dropped.
      VstMidiEvent* const slot = in.append(&kBlank);
      if (slot == nullptr) break;
      const std::int64_t time = ev->time.frames;
      const VstInt32 frame = time < 0 ? 0 : time > lastFrame ? lastFrame : static_cast<VstInt32>(time);
      slot->deltaFrames = frame;
      std::memcpy(slot->midiData, &message, sizeof message);
      inOrder &= frame >= previous;
      previous = frame;
    }
    plugin_->inQueueInOrder = inOrder;
  }
  plugin_->processReplacing(nullptr, nullptr, static_cast<VstInt32>(frames));
  if (midiOut_ != nullptr && !forgeFull_) lv2_atom_forge_pop(&forge_, &sequence);
}

// The block's events go in whole or not at all: those that no longer fit end the block's
// output, as the engine's own full block does. They are written straight into the forge's
// buffer and the forge is told of them once, as its raw write would after copying them:
// its bookkeeping is paid once per block, and the events are not composed twice.
void Lv2Router::WriteEvents(const VstEvents& events) {
  if (forgeFull_) return;
  const std::uint32_t room = (forge_.size - forge_.offset) / sizeof(MidiAtomEvent);
  const VstInt32 count = std::min<VstInt32>(events.numEvents, static_cast<VstInt32>(std::min<std::uint32_t>(room, kOutputCapacity)));
  VstEvent* const* const list = events.events;
  const LV2_URID midi = urids_.midiEvent;
  // The host's buffer need not be aligned for a record: each is stored as bytes.
  std::uint8_t* const out = forge_.buf + forge_.offset;
  // A record as three words: the frame; the atom's size and type; the message, its padding
  // zero.
  static_assert(std::endian::native == std::endian::little);
  static_assert(offsetof(MidiAtomEvent, size) == 8 && offsetof(MidiAtomEvent, type) == 12 &&
                offsetof(MidiAtomEvent, bytes) == 16);
  const std::uint64_t type = std::uint64_t{midi} << 32;
  for (VstInt32 i = 0; i < count; ++i) {
    const auto* const event = reinterpret_cast<const VstMidiEvent*>(list[i]);
    std::uint32_t message;
    std::memcpy(&message, event->midiData, sizeof message);
    const auto frames = static_cast<std::int64_t>(event->deltaFrames);
    const std::uint64_t header = type | MessageSize(static_cast<unsigned char>(message));
    const std::uint64_t body = message;
    std::uint8_t* const record = out + sizeof(MidiAtomEvent) * static_cast<std::uint32_t>(i);
    std::memcpy(record, &frames, 8);
    std::memcpy(record + 8, &header, 8);
    std::memcpy(record + 16, &body, 8);
  }
  if (count > 0) {
    const std::uint32_t bytes = sizeof(MidiAtomEvent) * static_cast<std::uint32_t>(count);
    forge_.offset += bytes;
    for (LV2_Atom_Forge_Frame* frame = forge_.stack; frame != nullptr; frame = frame->parent) {
      lv2_atom_forge_deref(&forge_, frame->ref)->size += bytes;
    }
  }
  forgeFull_ = count < events.numEvents;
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
    case audioMasterProcessEvents:  // from run(), on the audio thread
      if (ptr != nullptr) WriteEvents(*static_cast<const VstEvents*>(ptr));
      return 1;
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
