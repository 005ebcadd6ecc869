// The routing walk as an open editor watches it: the block's source and sink wrapped, so
// that every input controller the block brings and every output controller it sends is
// noted in the engine's activity slots (plugin/EngineActivity.h) on the way.
//
// The engine takes this path for a block that starts while an editor watches, through a
// copy of its walk of its own (RouteWatched, kept out of line); every other block runs the
// walk as it is, at the cost of one branch per block and with nothing stored.
#pragma once

#include "plugin/EngineActivity.h"
#include "plugin/MidiInput.h"
#include "plugin/VSTPlugin.h"

namespace routing {

inline bool IsControlChange(int status) { return (status & 0xF0) == 0xB0; }

// Every event the block takes, its input controllers noted.
template <class Source>
class WatchedSource {
 public:
  WatchedSource(Source& in, EngineActivity& activity) : in_(in), activity_(activity) {}

  auto* Next() {
    auto* const event = in_.Next();
    if (event != nullptr && IsControlChange(MidiByte(*event, 0))) {
      activity_.NoteInput(MidiByte(*event, 1) & 0x7F, MidiByte(*event, 0) & 0x0F);
    }
    return event;
  }

 private:
  Source& in_;
  EngineActivity& activity_;
};

// The format's sink, its controllers sent noted (those of routes, and the pedals a release
// lets up).
template <class Sink>
class WatchedSink {
 public:
  static constexpr bool kInTimeOrder = Sink::kInTimeOrder;

  WatchedSink(Sink& out, EngineActivity& activity) : out_(out), activity_(activity) {}

  bool full() const { return out_.full(); }
  template <class Event>
  bool Pass(const Event& origin) {
    return out_.Pass(origin);
  }
  template <class Event>
  bool Put(const Event& origin, int status, int data1, int data2) {
    if (!out_.Put(origin, status, data1, data2)) return false;
    if (IsControlChange(status)) activity_.NoteOutput(data1 & 0x7F);
    return true;
  }
  template <class Event>
  bool PutOnOwnChannel(const Event& origin, int data1, int data2) {
    if (!out_.PutOnOwnChannel(origin, data1, data2)) return false;
    if (IsControlChange(MidiByte(origin, 0))) activity_.NoteOutput(data1 & 0x7F);
    return true;
  }
  template <class Event>
    requires requires(Sink& s, const Event& e) { s.PutControllers(e, 0u, 0, 0); }
  unsigned PutControllers(const Event& origin, unsigned channels, int data1, int data2) {
    const unsigned sent = out_.PutControllers(origin, channels, data1, data2);
    if (sent != 0) activity_.NoteOutput(data1 & 0x7F);
    return sent;
  }

 private:
  Sink& out_;
  EngineActivity& activity_;
};

template <class Sink>
inline constexpr bool kWatchedSink = false;
template <class Sink>
inline constexpr bool kWatchedSink<WatchedSink<Sink>> = true;

}  // namespace routing

template <class Source, class Sink>
bool VSTPlugin::RouteWatched(Source& in, Sink& out) {
  routing::WatchedSource<Source> watchedIn(in, activity);
  routing::WatchedSink<Sink> watchedOut(out, activity);
  return RouteEvents(watchedIn, watchedOut);
}
