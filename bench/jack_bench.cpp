// The JACK program's process callback under a real jackd (dummy backend, 64 frames at
// 48 kHz): a feeder client plays each period's events into a client whose process callback
// is the program's own period routine, timed around it. Printed as shares of the period.
// The same client takes turns with libjack's floor, 16 periods each: every event read and
// written straight back, with no engine, which no JACK MIDI client can go below. Taking
// turns, the two meet the same load of the machine, which swings the times of separate runs
// by half; in turns, not period by period, the router meets its state as every period does.
// The full period (1024 mixed events, the engine's capacity) may take at most 1.3 times the
// floor of the same run (1.1 wanted); the program exits with 1 while it takes more. The server, and the clients on it, have names
// of this process's own: a server of another program under the same name would take them.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The router in a JACK client of its own, timed around the program's period routine, and in
// turns around the pass-through instead.
class TimedRouter {
 public:
  static constexpr unsigned kTurn = 16;  // periods

  struct Period {
    bool floor;
    double seconds;
    unsigned written;  // events in the output port
  };

  explicit TimedRouter(PeriodRouter& router) : router_(router) {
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
    return {(last & 1) != 0, static_cast<double>(last >> 17) * 1e-9, static_cast<unsigned>(last >> 1) & 0xFFFF};
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* const self = static_cast<TimedRouter*>(arg);
    void* const in = jack_port_get_buffer(self->in_, frames);
    void* const out = jack_port_get_buffer(self->out_, frames);
    const bool floor = (self->count_++ / kTurn) % 2 != 0;
    const auto start = std::chrono::steady_clock::now();
    if (floor) {
      PassThrough(in, out);
    } else {
      self->router_.Run(in, out, frames);
    }
    const auto end = std::chrono::steady_clock::now();
    const auto nanoseconds = static_cast<std::uint64_t>(std::chrono::nanoseconds(end - start).count());
    // Counted after the clock stopped: what each routine wrote, to compare like with like.
    const std::uint64_t written = std::min<jack_nframes_t>(jack_midi_get_event_count(out), 0xFFFF);
    // The kind, the events written and the time in one word, so that a reader never pairs one
    // period's with another's.
    self->last_.store(nanoseconds << 17 | written << 1 | (floor ? 1 : 0), std::memory_order_release);
    self->periods_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }

  PeriodRouter& router_;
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
    timed = std::make_unique<TimedRouter>(*router);
    feeder = std::make_unique<ProbeClient>("velgate-bench-feed-" + std::to_string(getpid()), true,
                                           [this](void* buffer, jack_nframes_t, jack_nframes_t) { Feed(buffer); });
    ok = timed->Ok() && feeder->Ok() && jack_connect(timed->Client(), feeder->PortName().c_str(),
                                                     timed->InputName().c_str()) == 0;
  }
  ~Rig() {
    feeder.reset();
    timed.reset();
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
// period; the floor's periods between them are kept beside.
void ProcessCallback(benchmark::State& state) {
  if (rig == nullptr || !rig->ok) {
    state.SkipWithError("no JACK server on the dummy backend");
    return;
  }
  rig->events.store(static_cast<int>(state.range(0)), std::memory_order_release);
  rig->timed->NextPeriod();  // periods for the feeder to catch up
  rig->timed->NextPeriod();
  std::vector<double> router;
  std::vector<double> floor;
  std::vector<double> routerWritten;
  std::vector<double> floorWritten;
  router.reserve(static_cast<std::size_t>(state.max_iterations));
  floor.reserve(static_cast<std::size_t>(state.max_iterations));
  routerWritten.reserve(static_cast<std::size_t>(state.max_iterations));
  floorWritten.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    TimedRouter::Period period = rig->timed->NextPeriod();
    for (; period.floor; period = rig->timed->NextPeriod()) {
      floor.push_back(period.seconds);
      floorWritten.push_back(period.written);
    }
    router.push_back(period.seconds);
    routerWritten.push_back(period.written);
    state.SetIterationTime(period.seconds);
  }
  state.counters["median_us"] = Median(router) * 1e6;
  state.counters["p99_us"] = router[router.size() * 99 / 100] * 1e6;
  state.counters["worst_us"] = router.back() * 1e6;
  state.counters["floor_median_us"] = floor.empty() ? 0.0 : Median(floor) * 1e6;
  state.counters["refused"] = static_cast<double>(rig->router->RefusedOutput());
  // The events each one writes in a period (medians): the router drops note-offs of notes it
  // never passed and repeats of notes it holds, so it may write fewer than the floor.
  state.counters["out_events"] = Median(routerWritten);
  state.counters["floor_out_events"] = floorWritten.empty() ? 0.0 : Median(floorWritten);
}

// A typical live period: a fader move and a chord; and the full period.
BENCHMARK(ProcessCallback)->Arg(8)->Arg(1024)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

class ShareReporter : public TimesReporter {
 public:
  void Keep(const Run& run) override {
    const auto median = run.counters.find("median_us");
    const auto floor = run.counters.find("floor_median_us");
    if (median != run.counters.end() && floor != run.counters.end()) {
      medians[run.benchmark_name()] = {median->second.value, floor->second.value};
    }
    const auto written = run.counters.find("out_events");
    const auto floorWritten = run.counters.find("floor_out_events");
    if (written != run.counters.end() && floorWritten != run.counters.end()) {
      outputs[run.benchmark_name()] = {written->second.value, floorWritten->second.value};
    }
  }

  // False when the full period misses its target, or nothing was measured.
  bool PrintShares() const {
    for (const auto& [name, mean] : times) {
      const bool full = name.find("/1024/") != std::string::npos;
      const auto median = medians.find(name);
      if (median == medians.end()) continue;
      const auto [router, floor] = median->second;
      std::printf("%s period (%s): mean %.3f %%, median %.3f %% of the %.0f us period (%d frames at %d Hz); "
                  "libjack's floor in the turns between, median %.3f %%: %.2f times the floor\n",
                  full ? "Full" : "Typical", full ? "1024 mixed events" : "8 events", 100.0 * mean / kPeriodMicroseconds,
                  100.0 * router / kPeriodMicroseconds, kPeriodMicroseconds, kPeriod, kRate,
                  100.0 * floor / kPeriodMicroseconds, floor > 0.0 ? router / floor : 0.0);
      const auto written = outputs.find(name);
      if (written != outputs.end()) {
        std::printf("  events written a period (medians): the router %.0f, the floor %.0f\n", written->second.first,
                    written->second.second);
      }
    }
    const auto full = medians.find("ProcessCallback/1024/iterations:3000/manual_time");
    if (full == medians.end() || full->second.second <= 0.0) {
      std::printf("nothing measured: no JACK server on the dummy backend?\n");
      return false;
    }
    const double multiple = full->second.first / full->second.second;
    std::printf("Full period: the router takes %.2f times libjack's floor (medians); target at most %.1f (%.1f wanted): %s\n",
                multiple, kFloorTarget, kFloorWanted, multiple <= kFloorTarget ? "met" : "NOT met");
    return multiple <= kFloorTarget;
  }

 private:
  // The router's median and the floor's, in microseconds.
  std::map<std::string, std::pair<double, double>> medians;
  // The events each one wrote in a period, medians.
  std::map<std::string, std::pair<double, double>> outputs;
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
