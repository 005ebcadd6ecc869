/*
 * Plays timed MIDI through a plug-in in fixed-size blocks and records what comes back. For each
 * block, run sends the input due in it, calls the plug-in's process function and then collects
 * what the host object has received, so an answer is filed under the block during which it
 * arrived. Sample positions are absolute in the records and relative to the block's start in VST
 * events; toVst and collect convert between the two. Input must be sorted by sample.
 */
#include "host/BlockRouter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// An event list of any length: the header of VstEvents followed by as many pointers as needed.
class EventList {
 public:
  // Stores pointers into the caller's vector, so that vector must stay alive and unresized while
  // the list is used. Room for at least 2 pointers keeps the whole declared VstEvents inside the
  // allocation.
  explicit EventList(const std::vector<VstMidiEvent>& events) {
    const std::size_t bytes = offsetof(VstEvents, events) + std::max<std::size_t>(events.size(), 2) * sizeof(VstEvent*);
    memory_.reset(static_cast<unsigned char*>(std::calloc(1, bytes)));
    list_ = reinterpret_cast<VstEvents*>(memory_.get());
    list_->numEvents = static_cast<VstInt32>(events.size());
    list_->reserved = 0;
    VstEvent** const slots = reinterpret_cast<VstEvent**>(memory_.get() + offsetof(VstEvents, events));
    for (std::size_t i = 0; i < events.size(); ++i) {
      slots[i] = reinterpret_cast<VstEvent*>(const_cast<VstMidiEvent*>(&events[i]));
    }
  }
  VstEvents* get() const { return list_; }

 private:
  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char, Free> memory_;
  VstEvents* list_ = nullptr;
};

VstMidiEvent toVst(const TimedMidi& message, std::uint64_t blockStart) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  // The message must not lie before blockStart, or the unsigned difference wraps. Sample 700 in a
  // block from 512 gives 188.
  event.deltaFrames = static_cast<VstInt32>(message.sample - blockStart);
  for (int i = 0; i < message.size; ++i) event.midiData[i] = static_cast<char>(message.bytes[static_cast<std::size_t>(i)]);
  return event;
}

// The flag says whether processReplacing really replaces: plug-ins of older kits carry a
// processReplacing that does nothing unless they set it. Without the flag, process (which
// adds to the outputs) is the one to call, as long as there is one.
bool usesReplacing(const AEffect& effect) {
  if (effect.processReplacing == nullptr) return false;
  return (effect.flags & effFlagsCanReplacing) != 0 || effect.process == nullptr;
}

}  // namespace

int BlockRouter::messageLength(std::uint8_t status) {
  if (status < 0x80) return 1;
  // The low four bits are the channel and are masked off: 0xC5 becomes 0xC0 and has 2 bytes, 0x93
  // has 3.
  if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  return 1;
}

void BlockRouter::sendEvents(const std::vector<TimedMidi>& messages, std::uint64_t blockStart) const {
  if (messages.empty()) return;
  std::vector<VstMidiEvent> events;
  events.reserve(messages.size());
  for (const TimedMidi& message : messages) events.push_back(toVst(message, blockStart));
  const EventList list(events);
  plugin_.dispatch(effProcessEvents, 0, 0, list.get());
}

void BlockRouter::collect(BlockRecord& block) const {
  for (const VstMidiEvent& event : host_.takeEvents()) {
    TimedMidi message;
    // A negative offset is moved to the block's start; one past the block's end is kept as it is.
    const VstInt32 offset = event.deltaFrames < 0 ? 0 : event.deltaFrames;
    message.sample = block.startSample + static_cast<std::uint64_t>(offset);
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    message.size = messageLength(status);
    for (int i = 0; i < message.size; ++i) {
      message.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(event.midiData[i]);
    }
    block.out.push_back(message);
  }
}

RouteRun BlockRouter::run(const std::vector<TimedMidi>& input, int tailBlocks) const {
  RouteRun run;
  AEffect* const effect = plugin_.effect();
  if (effect->processReplacing == nullptr && effect->process == nullptr) {
    run.error = "the plug-in has no process function";
    return run;
  }
  const bool replacing = usesReplacing(*effect);
  const auto blockSize = static_cast<std::uint64_t>(blockSize_);
  const std::uint64_t lastSample = input.empty() ? 0 : input.back().sample;
  // Enough blocks to reach the last message, plus the tail: sample 1300 with blocks of 512 gives 2
  // + 1, and 2 tail blocks make 5. Empty input still runs one block and the tail.
  run.blocks = lastSample / blockSize + 1 + static_cast<std::uint64_t>(tailBlocks);

  const std::size_t channels = static_cast<std::size_t>(std::max({VstInt32{2}, effect->numInputs, effect->numOutputs}));
  std::vector<std::vector<float>> inputs(channels, std::vector<float>(blockSize, 0.0f));
  std::vector<std::vector<float>> outputs(channels, std::vector<float>(blockSize, 0.0f));
  std::vector<float*> inputPointers;
  std::vector<float*> outputPointers;
  for (std::size_t c = 0; c < channels; ++c) {
    inputPointers.push_back(inputs[c].data());
    outputPointers.push_back(outputs[c].data());
  }

  host_.takeEvents();  // what the plug-in sent before the first block belongs to no block
  std::size_t next = 0;
  for (std::uint64_t b = 0; b < run.blocks; ++b) {
    BlockRecord block;
    block.index = b;
    block.startSample = b * blockSize;
    // The end is exclusive: with blocks of 512, sample 512 waits for block 1 and gets offset 0.
    // The loop stops at the first message that is not yet due.
    while (next < input.size() && input[next].sample < block.startSample + blockSize) {
      block.in.push_back(input[next++]);
    }
    sendEvents(block.in, block.startSample);
    if (replacing) {
      effect->processReplacing(effect, inputPointers.data(), outputPointers.data(), blockSize_);
    } else {
      for (auto& channel : outputs) std::fill(channel.begin(), channel.end(), 0.0f);
      effect->process(effect, inputPointers.data(), outputPointers.data(), blockSize_);
    }
    collect(block);
    // Blocks without events are left out, so a record's index, not its place in the list, tells
    // which block it was.
    if (!block.in.empty() || !block.out.empty()) run.busyBlocks.push_back(std::move(block));
  }
  run.otherEvents = host_.otherEventsReceived();
  run.ok = true;
  return run;
}
