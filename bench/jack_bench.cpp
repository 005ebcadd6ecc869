// The JACK program's process callback under a real jackd (dummy backend, 64 frames at
// 48 kHz): a feeder client plays each period's events into a client whose process callback
// is the program's own period routine, timed around it. Printed as shares of the period.
// The same client takes turns with libjack's floor and with a bare router, 16 periods each.
// The floor reads every event and writes it straight back, with no engine, which no JACK MIDI
// client can go below; the bare router does the least routing on top of it (below). Taking
// turns, they meet the same load of the machine, which swings the times of separate runs by
// half; in turns, not period by period, each meets its state as every period does.
// The full period (1024 mixed events, the engine's capacity) may take at most 1.3 times the
// floor of the same run (1.1 wanted); the program exits with 1 while it takes more. The
// server, and the clients on it, have names of this process's own: a server of another
// program under the same name would take them.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "bench/TimesReporter.h"
#include "jack/BankState.h"
#include "jack/PeriodRouter.h"
#include "jack/RouterPlugin.h"
#include "plugin/ProcessObjects.h"
#include "plugin/RoutePlan.h"
#include "tests/jack/JackServer.h"
#include "tests/jack/ProbeClient.h"

namespace {

using velgate::testing::JackServer;
using velgate::testing::ProbeClient;

constexpr int kPeriod = 64;
constexpr int kRate = 48000;
constexpr double kPeriodMicroseconds = 1e6 * kPeriod / kRate;
// The full period's most, and wanted, multiple of libjack's floor.
constexpr double kFloorTarget = 1.3;
constexpr double kFloorWanted = 1.1;

// The i-th of n events of a mixed period: controllers (some fanned out by the demo preset),
// notes with their note-offs, pitch bend and channel pressure, spread over the period's frames.
void MixedEvent(int i, int n, std::uint32_t& time, jack_midi_data_t (&bytes)[3], std::size_t& size) {
  time = static_cast<std::uint32_t>(i * kPeriod / n);
  const auto channel = static_cast<jack_midi_data_t>(i % 16);
  const auto value = static_cast<jack_midi_data_t>(i & 0x7F);
  size = 3;
  switch (i % 10) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      bytes[0] = 0xB0 | channel;
      bytes[1] = static_cast<jack_midi_data_t>((i * 7) % 128 == 74 ? 7 : (i * 7) % 128);
      bytes[2] = value;
      return;
    case 6: case 8:
      // A note and its note-off, on the same channel and a channel of its own per group of
      // ten, so every note is released in the period it began: none is held into the next
      // period, where its note-on would come again as a repeat and be dropped.
      bytes[0] = static_cast<jack_midi_data_t>((i % 10 == 6 ? 0x90 : 0x80) | (i / 10) % 16);
      bytes[1] = static_cast<jack_midi_data_t>((i / 10) % 128);
      bytes[2] = i % 10 == 6 ? 100 : 0;
      return;
    default:
      bytes[0] = (i % 20 == 9 ? 0xE0 : 0xD0) | channel;
      bytes[1] = value;
      bytes[2] = 64;
      size = i % 20 == 9 ? 3 : 2;
      return;
  }
}

// A pass-through by libjack's calls alone: what any JACK MIDI client pays to read a period's
// events and write as many back.
void PassThrough(void* in, void* out) {
  jack_midi_clear_buffer(out);
  const jack_nframes_t count = jack_midi_get_event_count(in);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0) continue;
    jack_midi_data_t* const bytes = jack_midi_event_reserve(out, event.time, event.size);
    if (bytes == nullptr) continue;
    for (std::size_t b = 0; b < event.size; ++b) bytes[b] = event.buffer[b];
  }
}

// The least a router can do on top of the floor: each Control Change's one or two routes read
// from one plan word of the program's (as the engine reads them), a note-on passed and held
// in a byte a note, a note-off passed for a held note, everything else passed. Nothing else
// the engine does: no completeness check, no limit of a block, no pedals, no Program Change,
// Thru or release. A row of more routes is skipped. It shows what the floor's multiple can be
// at best on the machine that runs it.
class BareRouter {
 public:
  explicit BareRouter(const VSTPluginProgram& program) { plan_.Read(program, 0, 0); }

  void Run(void* in, void* out) {
    jack_midi_clear_buffer(out);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) continue;
      const jack_midi_data_t* const bytes = event.buffer;
      const unsigned kind = bytes[0] & 0xF0u;
      if (kind == 0xB0 && event.size == 3) {
        const std::uint64_t row = plan_.Row(bytes[1] & 0x7F);
        const unsigned routes = RoutePlan::RoutesOf(row);
        for (unsigned k = 0; k < routes && routes != RoutePlan::kWalk; ++k) {
          const auto output = static_cast<jack_midi_data_t>(RoutePlan::OutputOf(row, k));
          const unsigned mask = RoutePlan::MaskOf(row, k);
          if (mask == 0) {
            Write(out, event.time, bytes[0], output, bytes[2]);
            continue;
          }
          for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
            Write(out, event.time, static_cast<jack_midi_data_t>(0xB0 | std::countr_zero(bits)), output, bytes[2]);
          }
        }
      } else if ((kind == 0x90 || kind == 0x80) && event.size == 3) {
        const unsigned channel = bytes[0] & 0x0Fu;
        std::uint8_t& held = held_[channel][bytes[1] & 0x7F];
        if (kind == 0x90 && bytes[2] != 0) {
          if (held == 0 && Write(out, event.time, bytes[0], bytes[1], bytes[2])) held = 1;
        } else if (held != 0 && Write(out, event.time, static_cast<jack_midi_data_t>(0x80 | channel), bytes[1], 0)) {
          held = 0;
        }
      } else if (jack_midi_data_t* const copy = jack_midi_event_reserve(out, event.time, event.size)) {
        // The pass-through's copy, written out again: a function shared by the two loops made
        // GCC build both differently, and moved the bare router's multiple by 0.1.
        for (std::size_t b = 0; b < event.size; ++b) copy[b] = bytes[b];
      }
    }
  }

 private:
  static bool Write(void* out, jack_nframes_t time, jack_midi_data_t status, jack_midi_data_t data1,
                    jack_midi_data_t data2) {
    jack_midi_data_t* const bytes = jack_midi_event_reserve(out, time, 3);
    if (bytes == nullptr) return false;
    bytes[0] = status;
    bytes[1] = data1;
    bytes[2] = data2;
    return true;
  }

  RoutePlan plan_;
  std::uint8_t held_[16][128] = {};
};

// The router in a JACK client of its own, timed around the program's period routine, and in
// turns around the pass-through and the bare router instead.
class TimedRouter {
 public:
  static constexpr unsigned kTurn = 16;  // periods

  enum Routine : unsigned { kRouter, kFloor, kBare, kRoutines };

  struct Period {
    Routine routine;
    double seconds;
    unsigned written;  // events in the output port
  };

  TimedRouter(PeriodRouter& router, BareRouter& bare) : router_(router), bare_(bare) {
    jack_status_t status{};
    client_ = jack_client_open(("velgate-bench-router-" + std::to_string(getpid())).c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) return;
    in_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &TimedRouter::Process, this);
    jack_activate(client_);
  }
  ~TimedRouter() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  bool Ok() const { return client_ != nullptr; }
  jack_client_t* Client() const { return client_; }
  std::string InputName() const { return jack_port_name(in_); }

  // Waits for the next period and returns which routine it ran and how long that took.
  Period NextPeriod() {
    const unsigned seen = periods_.load(std::memory_order_acquire);
    while (periods_.load(std::memory_order_acquire) == seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::uint64_t last = last_.load(std::memory_order_acquire);
    return {static_cast<Routine>(last & 3), static_cast<double>(last >> 18) * 1e-9,
            static_cast<unsigned>(last >> 2) & 0xFFFF};
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* const self = static_cast<TimedRouter*>(arg);
    void* const in = jack_port_get_buffer(self->in_, frames);
    void* const out = jack_port_get_buffer(self->out_, frames);
    const auto routine = static_cast<Routine>((self->count_++ / kTurn) % kRoutines);
    const auto start = std::chrono::steady_clock::now();
    switch (routine) {
      case kFloor:
        PassThrough(in, out);
        break;
      case kBare:
        self->bare_.Run(in, out);
        break;
      default:
        self->router_.Run(in, out, frames);
        break;
    }
    const auto end = std::chrono::steady_clock::now();
    const auto nanoseconds = static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count());
    // Counted after the clock stopped: what each routine wrote, to compare like with like.
    const std::uint64_t written = std::min<jack_nframes_t>(jack_midi_get_event_count(out), 0xFFFF);
    // The routine, the events written and the time in one word, so that a reader never pairs
    // one period's with another's.
    self->last_.store(nanoseconds << 18 | written << 2 | routine, std::memory_order_release);
    self->periods_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  PeriodRouter& router_;
  BareRouter& bare_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  unsigned count_ = 0;  // the process thread's own
  std::atomic<std::uint64_t> last_{0};
  std::atomic<unsigned> periods_{0};
};

struct Rig {
  Rig() : plugin(kRate, kPeriod) {
    if (!server.Running()) return;
    LoadProcessObjects(false);
    std::string error;
    if (!plugin.Create(error)) return;
    BankState state(plugin, "/dev/null");
    if (!state.ApplyPreset(std::string(VELGATE_SOURCE_DIR) + "/demo/router-demo.fxp", error)) return;
    router = std::make_unique<PeriodRouter>(plugin);
    bare = std::make_unique<BareRouter>(plugin.Engine().CurrentProgram());
    timed = std::make_unique<TimedRouter>(*router, *bare);
    feeder = std::make_unique<ProbeClient>("velgate-bench-feed-" + std::to_string(getpid()), true,
                                           [this](void* buffer, jack_nframes_t, jack_nframes_t) { Feed(buffer); });
    ok = timed->Ok() && feeder->Ok() && jack_connect(timed->Client(), feeder->PortName().c_str(),
                                                     timed->InputName().c_str()) == 0;
  }
  ~Rig() {
    feeder.reset();
    timed.reset();
    bare.reset();
    router.reset();
  }

  void Feed(void* buffer) {
    jack_midi_clear_buffer(buffer);
    const int n = events.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
      std::uint32_t time = 0;
      jack_midi_data_t bytes[3];
      std::size_t size = 0;
      MixedEvent(i, n, time, bytes, size);
      jack_midi_event_write(buffer, time, bytes, size);
    }
  }

  JackServer server{kPeriod, kRate, "bench-" + std::to_string(getpid())};
  RouterPlugin plugin;
  std::unique_ptr<PeriodRouter> router;
  std::unique_ptr<BareRouter> bare;
  std::unique_ptr<TimedRouter> timed;
  std::unique_ptr<ProbeClient> feeder;
  std::atomic<int> events{0};
  bool ok = false;
};

Rig* rig = nullptr;

double Median(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// One iteration is one of the router's periods, its time the routine's own time in that
// period; the floor's and the bare router's periods between them are kept beside.
void ProcessCallback(benchmark::State& state) {
  if (rig == nullptr || !rig->ok) {
    state.SkipWithError("no JACK server on the dummy backend");
    return;
  }
  rig->events.store(static_cast<int>(state.range(0)), std::memory_order_release);
  rig->timed->NextPeriod();  // periods for the feeder to catch up
  rig->timed->NextPeriod();
  std::vector<double> seconds[TimedRouter::kRoutines];
  std::vector<double> written[TimedRouter::kRoutines];
  for (auto& samples : seconds) samples.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto& samples : written) samples.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    TimedRouter::Period period = rig->timed->NextPeriod();
    for (; period.routine != TimedRouter::kRouter; period = rig->timed->NextPeriod()) {
      seconds[period.routine].push_back(period.seconds);
      written[period.routine].push_back(period.written);
    }
    seconds[TimedRouter::kRouter].push_back(period.seconds);
    written[TimedRouter::kRouter].push_back(period.written);
    state.SetIterationTime(period.seconds);
  }
  std::vector<double>& router = seconds[TimedRouter::kRouter];
  state.counters["median_us"] = Median(router) * 1e6;
  state.counters["p99_us"] = router[router.size() * 99 / 100] * 1e6;
  state.counters["worst_us"] = router.back() * 1e6;
  state.counters["refused"] = static_cast<double>(rig->router->RefusedOutput());
  // The events each one writes in a period (medians): the router drops note-offs of notes it
  // never passed and repeats of notes it holds, so it may write fewer than the floor.
  state.counters["out_events"] = Median(written[TimedRouter::kRouter]);
  const std::pair<TimedRouter::Routine, const char*> others[] = {{TimedRouter::kFloor, "floor"},
                                                                 {TimedRouter::kBare, "bare"}};
  for (const auto& [routine, name] : others) {
    state.counters[std::string(name) + "_median_us"] = seconds[routine].empty() ? 0.0 : Median(seconds[routine]) * 1e6;
    state.counters[std::string(name) + "_out_events"] = written[routine].empty() ? 0.0 : Median(written[routine]);
  }
}

// A typical live period: a fader move and a chord; and the full period.
BENCHMARK(ProcessCallback)->Arg(8)->Arg(1024)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

class ShareReporter : public TimesReporter {
 public:
  void Keep(const Run& run) override {
    // A run that measured nothing (no server) has no counters, and nothing to print.
    if (run.counters.find("median_us") == run.counters.end()) return;
    const auto value = [&run](const char* counter) {
      const auto found = run.counters.find(counter);
      return found != run.counters.end() ? found->second.value : 0.0;
    };
    medians[run.benchmark_name()] = {value("median_us"),  value("floor_median_us"),  value("bare_median_us"),
                                     value("out_events"), value("floor_out_events"), value("bare_out_events")};
  }

  // False when the full period misses its target, or nothing was measured.
  bool PrintShares() const {
    for (const auto& [name, mean] : times) {
      const bool full = name.find("/1024/") != std::string::npos;
      const auto kept = medians.find(name);
      if (kept == medians.end()) continue;
      const Medians& m = kept->second;
      std::printf("%s period (%s): mean %.3f %%, median %.3f %% of the %.0f us period (%d frames at %d Hz); "
                  "libjack's floor in the turns between, median %.3f %%: %.2f times the floor\n",
                  full ? "Full" : "Typical", full ? "1024 mixed events" : "8 events", 100.0 * mean / kPeriodMicroseconds,
                  100.0 * m.router / kPeriodMicroseconds, kPeriodMicroseconds, kPeriod, kRate,
                  100.0 * m.floor / kPeriodMicroseconds, m.floor > 0.0 ? m.router / m.floor : 0.0);
      std::printf("  the bare router (a plan word a controller, a byte a held note, nothing else), median %.3f %%: "
                  "%.2f times the floor\n",
                  100.0 * m.bare / kPeriodMicroseconds, m.floor > 0.0 ? m.bare / m.floor : 0.0);
      std::printf("  events written a period (medians): the router %.0f, the floor %.0f, the bare router %.0f\n",
                  m.routerWritten, m.floorWritten, m.bareWritten);
    }
    const auto full = medians.find("ProcessCallback/1024/iterations:3000/manual_time");
    if (full == medians.end() || full->second.floor <= 0.0) {
      std::printf("nothing measured: no JACK server on the dummy backend?\n");
      return false;
    }
    const double multiple = full->second.router / full->second.floor;
    std::printf("Full period: the router takes %.2f times libjack's floor (medians); target at most %.1f (%.1f wanted): %s\n",
                multiple, kFloorTarget, kFloorWanted, multiple <= kFloorTarget ? "met" : "NOT met");
    return multiple <= kFloorTarget;
  }

 private:
  // Each routine's median time in microseconds, and the events it wrote a period.
  struct Medians {
    double router, floor, bare;
    double routerWritten, floorWritten, bareWritten;
  };
  std::map<std::string, Medians> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Rig jackRig;
  rig = &jackRig;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool met = reporter.PrintShares();
  benchmark::Shutdown();
  rig = nullptr;
  return met ? 0 : 1;
}
