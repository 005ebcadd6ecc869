#include "jack/PeriodRouter.h"

#include <jack/midiport.h>

#include "plugin/RouteBlock.h"

namespace {

// The input port's events, read in place through libjack, in the time order it keeps (a
// frame earlier than the last one's, which libjack refuses to write, would be taken as that
// one's), so the engine's entry need not order them again.
//
// The source and the sink below are plain values (no const or reference members): an entry
// that hands copies of them to its out-of-line watched walk can keep their fields in
// registers for the whole block, instead of in memory around every call into libjack.
class PortSource {
 public:
  static constexpr bool kInTimeOrder = true;

  PortSource(void* buffer, jack_nframes_t count) : buffer_(buffer), count_(count) {}

  MidiInput* Next() {
    while (index_ < count_) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer_, index_++) != 0) continue;
      const auto size = static_cast<std::uint32_t>(event.size);
      const auto frame = static_cast<VstInt32>(event.time);
      const VstInt32 previous = current_.frame;
      current_ = {event.buffer, size, frame < previous ? previous : frame, size != 0 ? PackMessage(event.buffer, size) : 0};
      return &current_;
    }
    return nullptr;
  }

 private:
  void* buffer_;
  jack_nframes_t count_;
  jack_nframes_t index_ = 0;
  MidiInput current_{};
};

// The output port as the engine's sink: each message reserved in the port's buffer and
// filled in place (a write would copy the few bytes through a call).
class PortSink {
 public:
  static constexpr bool kInTimeOrder = true;

  explicit PortSink(void* buffer) : buffer_(buffer) {}

  bool full() const { return left_ == 0; }

  // The first `size` of the three bytes.
  template <class Origin>
  bool Put(const Origin& origin, int status, int data1, int data2, std::size_t size = 3) {
    jack_midi_data_t* const bytes = Reserve(FrameOf(origin), size);
    if (bytes == nullptr) return false;
    bytes[0] = static_cast<jack_midi_data_t>(status);
    if (size > 1) bytes[1] = static_cast<jack_midi_data_t>(data1);
    if (size > 2) bytes[2] = static_cast<jack_midi_data_t>(data2);
    return true;
  }

  bool PutOnOwnChannel(const MidiInput& origin, int data1, int data2) {
    return Put(origin, MidiByte(origin, 0), data1, data2);
  }

  bool Pass(const MidiInput& origin) {
    if (origin.size <= 3) {
      return Put(origin, MidiByte(origin, 0), MidiByte(origin, 1), MidiByte(origin, 2), origin.size);
    }
    jack_midi_data_t* const bytes = Reserve(origin.frame, origin.size);
    if (bytes == nullptr) return false;
    for (std::uint32_t i = 0; i < origin.size; ++i) bytes[i] = origin.bytes[i];
    return true;
  }

  std::uint64_t refused = 0;

 private:
  jack_midi_data_t* Reserve(VstInt32 frame, std::size_t size) {
    if (left_ == 0) return nullptr;
    jack_midi_data_t* const bytes = jack_midi_event_reserve(buffer_, static_cast<jack_nframes_t>(frame), size);
    if (bytes == nullptr) {
      ++refused;
      return nullptr;
    }
    --left_;
    return bytes;
  }

  void* buffer_;
  int left_ = VSTPlugin::kBlockCapacity;  // the most a block hands out, as in every build
};

static_assert(routing::HandedOver<PortSource> && routing::HandedOver<PortSink>);

}  // namespace

PeriodRouter::PeriodRouter(RouterPlugin& plugin) : engine_(plugin.Engine()) {}

void PeriodRouter::Run(void* inBuffer, void* outBuffer, jack_nframes_t /*frames*/) {
  jack_midi_clear_buffer(outBuffer);
  const jack_nframes_t count = jack_midi_get_event_count(inBuffer);
  PortSource in(inBuffer, count);
  PortSink out(outBuffer);
  const int skipped = engine_.RouteBlock(in, out);
  if (skipped != 0) skippedInput_.fetch_add(static_cast<std::uint64_t>(skipped), std::memory_order_relaxed);
  if (out.refused != 0) refusedOutput_.fetch_add(out.refused, std::memory_order_relaxed);
}
