// Cost of the real-time path: one audio block through processEvents and processReplacing
// for several kinds of traffic, each beside a plain copy of as many 32-byte events as the
// block hands to the host, which is the floor no router can beat. After the runs the
// program prints each kind's time as a multiple of its floor.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/TimesReporter.h"
#include "plugin/VSTPlugin.h"

namespace {

VstIntPtr QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterProcessEvents: benchmark::DoNotOptimize(ptr); return 1;
    default: return 0;
  }
}

VstMidiEvent Midi(int status, int data1, int data2) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = 24;
  event.midiData[0] = static_cast<char>(status);
  event.midiData[1] = static_cast<char>(data1);
  event.midiData[2] = static_cast<char>(data2);
  return event;
}

// A host's event list over events that it keeps alive.
class HostList {
 public:
  explicit HostList(std::vector<VstMidiEvent> midi)
      : events(std::move(midi)), storage(offsetof(VstEvents, events) + sizeof(VstEvent*) * events.size()) {
    VstEvents* const list = get();
    list->numEvents = static_cast<VstInt32>(events.size());
    list->reserved = 0;
    VstEvent** const pointers = list->events;
    for (std::size_t i = 0; i < events.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }

 private:
  std::vector<VstMidiEvent> events;
  std::vector<unsigned char> storage;
};

// A switched-on plug-in, the block's events, and what the block is expected to hand out.
struct Traffic {
  std::unique_ptr<VSTPlugin> plugin;
  std::vector<VstMidiEvent> events;
  long delivered = 0;  // events handed to the host per block
};

Traffic MakePlugin() {
  int status = 0;
  Traffic traffic;
  traffic.plugin = std::make_unique<VSTPlugin>(&QuietHost, status);
  traffic.plugin->resume();
  return traffic;
}

void RunBlocks(benchmark::State& state, Traffic& traffic) {
  HostList list(traffic.events);
  constexpr VstInt32 kFrames = 64;
  std::vector<float> in[2] = {std::vector<float>(kFrames, 0.5f), std::vector<float>(kFrames, -0.5f)};
  std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  for (auto _ : state) {
    traffic.plugin->processEvents(list.get());
    traffic.plugin->processReplacing(inputs, outputs, kFrames);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * traffic.delivered);
  state.counters["delivered"] = static_cast<double>(traffic.delivered);
}

// The floor: one plain copy of as many 32-byte events.
void CopyFloor(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<VstMidiEvent> from(count, Midi(0xB0, 7, 100));
  std::vector<VstMidiEvent> to(count);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), sizeof(VstMidiEvent) * count);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(CopyFloor)->Arg(128)->Arg(256)->Arg(800)->Arg(1024)->ComputeStatistics("min", LeastOf);

// The moves that the engine's design makes of every event, and nothing else: from the
// host's list into inQueue, from there into outQueue, and its pointer into the list handed
// to the host. No router built on these queues can be faster than this.
void QueueMovesOnly(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<VstMidiEvent> events(count, Midi(0xB0, 7, 100));
  HostList list(events);
  std::vector<VstMidiEvent> in(count), out(count);
  std::vector<VstEvent*> pointers(count);
  for (auto _ : state) {
    VstEvent* const* const from = list.get()->events;
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&in[i], from[i], sizeof(VstMidiEvent));
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&out[i], &in[i], sizeof(VstMidiEvent));
    for (std::size_t i = 0; i < count; ++i) pointers[i] = reinterpret_cast<VstEvent*>(&out[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["delivered"] = static_cast<double>(count);
}
BENCHMARK(QueueMovesOnly)->Arg(128)->Arg(MidiEventQueue::kCapacity)->ComputeStatistics("min", LeastOf);

// (a) Control Changes through the identity routing, one copy each: a busy block, and a
// full queue, whose five buffers of 32 KiB no longer fit the first-level cache.
void IdentityControllers(benchmark::State& state) {
  Traffic traffic = MakePlugin();
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) traffic.events.push_back(Midi(0xB0 | (i % 16), i % 128, i % 128));
  traffic.delivered = count;
  RunBlocks(state, traffic);
}
BENCHMARK(IdentityControllers)->Arg(128)->Arg(MidiEventQueue::kCapacity)->ComputeStatistics("min", LeastOf);

// (b) One controller routed to all 128 outputs on all 16 channels: 2048 copies, of which
// the 1024 that fit the queue leave.
void FanOutController(benchmark::State& state) {
  Traffic traffic = MakePlugin();
  VSTPluginProgram& program = traffic.plugin->CurrentProgram();
  for (int c = 0; c < kControllerCount; ++c) {
    program.routes[5][c / 32] |= 1u << (c % 32);
    program.channelMasks[5][c] = 0xFFFF;
  }
  traffic.events.push_back(Midi(0xB0, 5, 64));
  traffic.delivered = MidiEventQueue::kCapacity;
  RunBlocks(state, traffic);
}
BENCHMARK(FanOutController)->ComputeStatistics("min", LeastOf);

// (c) Notes through with held-note tracking: 128 notes start and end in every block, on
// eight channels, so the table walks a realistic number of held entries.
void NotesThrough(benchmark::State& state) {
  Traffic traffic = MakePlugin();
  traffic.plugin->setParameter(2, 1.0f);
  for (int n = 0; n < 128; ++n) traffic.events.push_back(Midi(0x90 | (n % 8), 20 + n / 8 * 5, 100));
  for (int n = 0; n < 128; ++n) traffic.events.push_back(Midi(0x80 | (n % 8), 20 + n / 8 * 5, 0));
  traffic.delivered = 256;
  RunBlocks(state, traffic);
}
BENCHMARK(NotesThrough)->ComputeStatistics("min", LeastOf);

// (d) A full block of 1024 mixed events, one result each: controllers (some of them moved
// to another number), notes on and off, pitch bend, pressure and program changes passed
// through.
void MixedBlock(benchmark::State& state) {
  Traffic traffic = MakePlugin();
  traffic.plugin->setParameter(2, 1.0f);
  VSTPluginProgram& program = traffic.plugin->CurrentProgram();
  for (int cc = 0; cc < 32; ++cc) {
    const int output = cc + 40;
    program.routes[cc][cc / 32] = 0;
    program.routes[cc][output / 32] |= 1u << (output % 32);
  }
  for (int i = 0; i < MidiEventQueue::kCapacity; ++i) {
    const int channel = i / 8 % 16;  // the same for the eight events of a group
    const int note = 30 + i / 8 % 60;
    switch (i % 8) {
      case 0: traffic.events.push_back(Midi(0xB0 | channel, i / 8 % 32, 1)); break;
      case 1:
      case 2: traffic.events.push_back(Midi(0xB0 | channel, 32 + i % 96, 2)); break;
      case 3: traffic.events.push_back(Midi(0x90 | channel, note, 90)); break;
      case 4: traffic.events.push_back(Midi(0x80 | channel, note, 0)); break;
      case 5: traffic.events.push_back(Midi(0xE0 | channel, 0, 64)); break;
      case 6: traffic.events.push_back(Midi(0xD0 | channel, 30, 0)); break;
      default: traffic.events.push_back(Midi(0xC0 | channel, 3, 0)); break;
    }
  }
  traffic.delivered = MidiEventQueue::kCapacity;
  RunBlocks(state, traffic);
}
BENCHMARK(MixedBlock)->ComputeStatistics("min", LeastOf);

// Typical traffic: 64 controllers, each fanned out to 4 outputs on 3 channels (768
// copies), plus 16 notes on and off.
Traffic RoutingBlockTraffic() {
  Traffic traffic = MakePlugin();
  traffic.plugin->setParameter(2, 1.0f);  // thru: notes pass
  VSTPluginProgram& program = traffic.plugin->CurrentProgram();
  for (int cc = 0; cc < 64; ++cc) {
    program.routes[cc][cc / 32] = 0;  // no identity route: exactly four outputs
    for (int k = 0; k < 4; ++k) {
      const int output = (cc + 17 * (k + 1)) % 128;
      program.routes[cc][output / 32] |= 1u << (output % 32);
      program.channelMasks[cc][output] = static_cast<std::uint16_t>(0x0007 << (k * 3));
    }
  }
  for (int cc = 0; cc < 64; ++cc) traffic.events.push_back(Midi(0xB0 | (cc % 4), cc, cc));
  for (int n = 0; n < 16; ++n) {
    traffic.events.push_back(Midi(0x90, 40 + n, 100));
    traffic.events.push_back(Midi(0x80, 40 + n, 0));
  }
  traffic.delivered = 64 * 12 + 32;
  return traffic;
}

void RoutingBlock(benchmark::State& state) {
  Traffic traffic = RoutingBlockTraffic();
  RunBlocks(state, traffic);
}
BENCHMARK(RoutingBlock)->ComputeStatistics("min", LeastOf);

// (e) Value maps on every routed copy: IdentityControllers/1024 and RoutingBlock with a map
// on each of their routes (ranges, inversions and every curve; none drops a value), to set
// beside the unmapped runs above.
ValueMap BenchMap(int n) {
  ValueMap map;
  map.inLow = static_cast<std::uint8_t>(n % 3 == 0 ? 0 : 10);
  map.inHigh = static_cast<std::uint8_t>(n % 5 == 0 ? 127 : 100);
  map.outLow = static_cast<std::uint8_t>(n % 2 == 0 ? 127 : 20);
  map.outHigh = static_cast<std::uint8_t>(n % 2 == 0 ? 0 : 110);
  map.curve = static_cast<std::int8_t>(n % 7 - 3);
  return map;
}

void MappedIdentityControllers(benchmark::State& state) {
  Traffic traffic = MakePlugin();
  for (int r = 0; r < kControllerCount; ++r) traffic.plugin->SetRouteMap(r * kControllerCount + r, BenchMap(r));
  for (int i = 0; i < MidiEventQueue::kCapacity; ++i) traffic.events.push_back(Midi(0xB0 | (i % 16), i % 128, i % 128));
  traffic.delivered = MidiEventQueue::kCapacity;
  RunBlocks(state, traffic);
}
BENCHMARK(MappedIdentityControllers)->ComputeStatistics("min", LeastOf);

void MappedRoutingBlock(benchmark::State& state) {
  Traffic traffic = RoutingBlockTraffic();
  const VSTPluginProgram& program = traffic.plugin->CurrentProgram();
  int n = 0;
  for (int cc = 0; cc < kControllerCount; ++cc) {
    for (int output = 0; output < kControllerCount; ++output) {
      if ((program.routes[cc][output / 32] >> (output % 32) & 1u) != 0) {
        traffic.plugin->SetRouteMap(cc * kControllerCount + output, BenchMap(n++));
      }
    }
  }
  RunBlocks(state, traffic);
}
BENCHMARK(MappedRoutingBlock)->ComputeStatistics("min", LeastOf);

// A mapped run and the unmapped run of the same traffic, and the most the first may take
// as a multiple of the second.
constexpr std::pair<const char*, const char*> kMappedRuns[] = {
    {"MappedIdentityControllers", "IdentityControllers/1024"},
    {"MappedRoutingBlock", "RoutingBlock"},
};
constexpr double kMappedTarget = 1.3;

// Keeps how many events each kind's block delivers, to find its floor.
class RatioReporter : public TimesReporter {
 public:
  void Keep(const Run& run) override {
    const auto delivered = run.counters.find("delivered");
    if (delivered != run.counters.end()) floors[run.benchmark_name()] = static_cast<long>(delivered->second.value);
  }

  void PrintRatios() const {
    for (const auto& [name, delivered] : floors) {
      const auto floor = times.find("CopyFloor/" + std::to_string(delivered));
      if (floor == times.end() || floor->second <= 0.0) continue;
      std::printf("%-20s %5.2f x the copy of %ld events\n", name.c_str(), times.at(name) / floor->second, delivered);
    }
    // Each mapped run against the same traffic unmapped.
    for (const auto& [mapped, unmapped] : kMappedRuns) {
      const auto with = times.find(mapped);
      const auto without = times.find(unmapped);
      if (with == times.end() || without == times.end() || without->second <= 0.0) continue;
      std::printf("%-26s %5.2f x %s (at most %.1f)\n", mapped, with->second / without->second, unmapped,
                  kMappedTarget);
    }
  }

 private:
  std::map<std::string, long> floors;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
