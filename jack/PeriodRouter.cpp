#include "jack/PeriodRouter.h"

#include <jack/midiport.h>


namespace {

// A message the engine's 3-byte event record carries: a channel message, or a system
// common or real-time message; not system exclusive.
bool FitsEventRecord(const jack_midi_event_t& event) {
  if (event.size == 0 || event.size > 3) return false;
  const unsigned status = event.buffer[0];
  return status >= 0x80 && status != 0xF0 && status != 0xF7;
}

}  // namespace

PeriodRouter::PeriodRouter(RouterPlugin& plugin) : plugin_(plugin) {
  // What every record of a period has in common is set once: a period writes only the
  // frame offset and the message bytes.
  for (int i = 0; i < kCapacity; ++i) {
    events_[i].type = kVstMidiType;
    events_[i].byteSize = sizeof(VstMidiEvent);
    list_.events[i] = reinterpret_cast<VstEvent*>(&events_[i]);
  }
}

void PeriodRouter::Run(void* inBuffer, void* outBuffer, jack_nframes_t frames) {
  jack_midi_clear_buffer(outBuffer);
  const jack_nframes_t count = jack_midi_get_event_count(inBuffer);
  int taken = 0;
  std::uint64_t skipped = 0;
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t in;
    if (jack_midi_event_get(&in, inBuffer, i) != 0) continue;
    if (!FitsEventRecord(in) || taken == kCapacity) {
      ++skipped;
      continue;
    }
    // One to three bytes: copied one by one, cheaper than a call for a few bytes.
    VstMidiEvent& event = events_[taken++];
    event.deltaFrames = static_cast<VstInt32>(in.time);
    event.midiData[0] = static_cast<char>(in.buffer[0]);
    event.midiData[1] = static_cast<char>(in.size > 1 ? in.buffer[1] : 0);
    event.midiData[2] = static_cast<char>(in.size > 2 ? in.buffer[2] : 0);
  }
  if (skipped != 0) skippedInput_.fetch_add(skipped, std::memory_order_relaxed);

  outBuffer_ = outBuffer;
  frames_ = frames;
  plugin_.SetSink(this);
  AEffect* const effect = plugin_.effect();
  if (taken > 0) {
    list_.numEvents = taken;
    list_.reserved = 0;
    effect->dispatcher(effect, effProcessEvents, 0, 0, &list_, 0.0f);
  }
  // No audio: the engine's MIDI runs, its audio copy has no buffers to copy.
  effect->processReplacing(effect, nullptr, nullptr, static_cast<VstInt32>(frames));
  plugin_.SetSink(nullptr);
}

void PeriodRouter::Receive(const VstEvents& events) {
  if (outBuffer_ == nullptr) return;
  // The list is as long as numEvents says, beyond the declared array of two.
  const VstEvent* const* const list = events.events;
  std::uint64_t refused = 0;
  const jack_nframes_t last = frames_ > 0 ? frames_ - 1 : 0;
  for (VstInt32 i = 0; i < events.numEvents; ++i) {
    const VstEvent* const event = list[i];
    if (event == nullptr || event->type != kVstMidiType) continue;
    const auto* const midi = reinterpret_cast<const VstMidiEvent*>(event);
    const VstInt32 delta = midi->deltaFrames;
    const jack_nframes_t time = delta < 0 ? 0 : static_cast<jack_nframes_t>(delta) > last ? last
                                                                                       : static_cast<jack_nframes_t>(delta);
    const auto status = static_cast<unsigned char>(midi->midiData[0]);
    // Program changes and channel pressure have one data byte, system messages fewer.
    const std::size_t size = status >= 0xF8 || status == 0xF6 ? 1
                             : (status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3 ? 2
                                                                                           : 3;
    // Reserved and filled in place: a write would copy the few bytes through a call.
    jack_midi_data_t* const bytes = jack_midi_event_reserve(outBuffer_, time, size);
    if (bytes == nullptr) {
      ++refused;
      continue;
    }
    bytes[0] = static_cast<jack_midi_data_t>(midi->midiData[0]);
    if (size > 1) bytes[1] = static_cast<jack_midi_data_t>(midi->midiData[1]);
    if (size > 2) bytes[2] = static_cast<jack_midi_data_t>(midi->midiData[2]);
  }
  if (refused != 0) refusedOutput_.fetch_add(refused, std::memory_order_relaxed);
}
