// Per event, the LV2 build against x42's "MIDI CC Map" (Debian's x42-plugins), both in the
// same lilv host loop on the same blocks of Control Change messages, beside x42's
// pass-through filter (what that plug-in family's atom plumbing costs alone) and a plain copy
// of the input sequence. Pinned to one core. Both map controller 1 to 7 and pass the rest.
// Prints each one's time as a multiple of the CC Map's (the median of five repetitions, each
// block of each timed in turn); the target for ours is 0.3 at most per event (0.25 wanted),
// and an empty block no slower than the CC Map's.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/VSTPluginProgram.h"
#include "tests/lv2/TestUridMap.h"

namespace {

constexpr char kOurs[] = "https://velgate-router.org/plugins/router";
constexpr char kCcMap[] = "http://gareus.org/oss/lv2/midifilter#mapcc";
constexpr char kPassThru[] = "http://gareus.org/oss/lv2/midifilter#passthru";
constexpr std::uint32_t kFrames = 1024;
constexpr std::size_t kBufferBytes = 1 << 16;

struct World {
  World() {
    // Our bundle from this build, x42's from the system.
    const std::string path = std::string(VELGATE_LV2_PATH) + ":/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2";
    setenv("LV2_PATH", path.c_str(), 1);
    world = lilv_world_new();
    lilv_world_load_all(world);
  }
  ~World() { lilv_world_free(world); }
  LilvWorld* world;
  velgate::testing::TestUridMap urids;
};

World& TheWorld() {
  static World world;
  return world;
}

// The same blocks for everyone: events spread over the block, controllers and channels
// changing, one in 128 of them controller 1.
void FillSequence(LV2_Atom_Sequence* seq, int events) {
  velgate::testing::TestUridMap& urids = TheWorld().urids;
  seq->atom.type = urids.Map(LV2_ATOM__Sequence);
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
  seq->body.unit = 0;
  seq->body.pad = 0;
  const LV2_URID midi = urids.Map(LV2_MIDI__MidiEvent);
  // An event as it lies in the sequence: time, atom header, the message padded to 8 bytes.
  struct Event {
    std::int64_t frames;
    std::uint32_t size;
    std::uint32_t type;
    std::uint8_t bytes[8];
  };
  auto* const start = reinterpret_cast<std::uint8_t*>(seq) + sizeof(LV2_Atom_Sequence);
  for (int i = 0; i < events; ++i) {
    const Event event = {static_cast<std::int64_t>(i) * kFrames / static_cast<std::uint32_t>(events), 3, midi,
                         {static_cast<std::uint8_t>(0xB0 | (i % 16)), static_cast<std::uint8_t>((i * 7) % 128),
                          static_cast<std::uint8_t>(i % 128)}};
    std::memcpy(start + sizeof(Event) * static_cast<std::size_t>(i), &event, sizeof event);
    seq->atom.size += sizeof event;
  }
}

// One plug-in instance with its ports connected as a host connects them.
class Instance {
 public:
  Instance(const char* uri, const std::map<std::string, float>& settings) {
    World& w = TheWorld();
    LilvNode* const node = lilv_new_uri(w.world, uri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), node);
    lilv_node_free(node);
    if (plugin_ == nullptr) return;
    const LV2_Feature map = {LV2_URID__map, w.urids.Feature()};
    const LV2_Feature* const features[] = {&map, nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, 48000.0, features);
    if (instance_ == nullptr) return;
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    values_.assign(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, values_.data());
    LilvNode* const atomClass = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
    LilvNode* const inputClass = lilv_new_uri(w.world, LV2_CORE__InputPort);
    for (std::uint32_t i = 0; i < ports; ++i) {
      const LilvPort* const port = lilv_plugin_get_port_by_index(plugin_, i);
      if (std::isnan(values_[i])) values_[i] = 0.0f;
      const auto setting = settings.find(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)));
      if (setting != settings.end()) values_[i] = setting->second;
      if (lilv_port_is_a(plugin_, port, atomClass)) {
        lilv_instance_connect_port(instance_, i, lilv_port_is_a(plugin_, port, inputClass) ? in_.data() : out_.data());
      } else {
        lilv_instance_connect_port(instance_, i, &values_[i]);
      }
    }
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_instance_activate(instance_);
  }
  ~Instance() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Ready() const { return instance_ != nullptr; }
  LilvInstance* Get() { return instance_; }
  LV2_Atom_Sequence* In() { return reinterpret_cast<LV2_Atom_Sequence*>(in_.data()); }
  LV2_Atom_Sequence* Out() { return reinterpret_cast<LV2_Atom_Sequence*>(out_.data()); }

  void Run() {
    Out()->atom.type = chunk_;
    Out()->atom.size = kBufferBytes - sizeof(LV2_Atom);
    lilv_instance_run(instance_, kFrames);
  }

 private:
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::vector<float> values_;
  std::vector<std::uint64_t> in_ = std::vector<std::uint64_t>(kBufferBytes / 8);
  std::vector<std::uint64_t> out_ = std::vector<std::uint64_t>(kBufferBytes / 8);
  LV2_URID chunk_ = TheWorld().urids.Map(LV2_ATOM__Chunk);
};

// Our program 0 as the CC Map is set: controller 1 to 7, every other one to itself.
void MapOneToSeven(Instance& ours) {
  const auto* const state = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(ours.Get(), LV2_STATE__interface));
  static std::vector<std::uint8_t> bank(sizeof(VSTPluginProgram) * 10, 0);
  for (int p = 0; p < 10; ++p) {
    VSTPluginProgram program{};
    std::snprintf(program.name, sizeof program.name, "CC 1 to 7");
    for (int r = 0; r < kControllerCount; ++r) program.routes[r][r / 32] = 1u << (r % 32);
    program.routes[1][0] = 1u << 7;
    program.selectedCell = kNoCell;
    std::memcpy(bank.data() + p * sizeof program, &program, sizeof program);
  }
  static LV2_URID key = TheWorld().urids.Map("https://velgate-router.org/plugins/router#bank");
  static LV2_URID chunk = TheWorld().urids.Map(LV2_ATOM__Chunk);
  const auto retrieve = [](LV2_State_Handle, std::uint32_t k, std::size_t* size, std::uint32_t* type,
                           std::uint32_t* flags) -> const void* {
    if (k != key) return nullptr;
    *size = bank.size();
    *type = chunk;
    *flags = LV2_STATE_IS_POD;
    return bank.data();
  };
  state->restore(lilv_instance_get_handle(ours.Get()), retrieve, nullptr, 0, nullptr);
}

// The four in turn, each block timed on its own: interleaved, they share whatever else the
// machine is doing, so their ratios hold on a busy one.
void PerEvent(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  Instance ours(kOurs, {});
  Instance peer(kCcMap, {{"ccin", 1.0f}, {"ccout", 7.0f}, {"channelf", 0.0f}});
  Instance pass(kPassThru, {});
  if (!ours.Ready() || !peer.Ready() || !pass.Ready()) {
    state.SkipWithError("a plug-in is not installed (our build's bundle, x42-plugins)");
    return;
  }
  MapOneToSeven(ours);
  Instance* const plugins[] = {&ours, &peer, &pass};
  // Two blocks each before the timing: the second ends the release of held pedals that our
  // restored state asked for.
  for (Instance* plugin : plugins) {
    FillSequence(plugin->In(), events);
    plugin->Run();
    plugin->Run();
  }
  std::vector<std::uint64_t> copy(kBufferBytes / 8);
  using Clock = std::chrono::steady_clock;
  Clock::duration spent[4] = {};
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      const Clock::time_point start = Clock::now();
      plugins[k]->Run();
      spent[k] += Clock::now() - start;
      benchmark::DoNotOptimize(plugins[k]->Out()->atom.size);
    }
    const Clock::time_point start = Clock::now();
    std::memcpy(copy.data(), ours.In(), sizeof(LV2_Atom) + ours.In()->atom.size);
    benchmark::ClobberMemory();
    spent[3] += Clock::now() - start;
  }
  for (Instance* plugin : plugins) {
    long written = 0;
    const LV2_Atom_Sequence* const out = plugin->Out();
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) ++written;
    if (written != events) state.SkipWithError(("a plug-in sent " + std::to_string(written) + " events back").c_str());
  }
  const double peerTime = std::chrono::duration<double>(spent[1]).count();
  const char* const names[] = {"ours", "peer", "passthru", "copy"};
  for (int k = 0; k < 4; ++k) {
    state.counters[names[k]] = peerTime > 0.0 ? std::chrono::duration<double>(spent[k]).count() / peerTime : 0.0;
  }
  // An empty block is timed per block: what the plug-in pays before and after its events.
  const double perEvent = std::chrono::duration<double, std::nano>(spent[0]).count() /
                          (static_cast<double>(state.iterations()) * std::max(events, 1));
  state.counters["ours_ns_per_event"] = perEvent;
  state.SetItemsProcessed(state.iterations() * std::max(events, 1) * 3);
}

BENCHMARK(PerEvent)->Arg(0)->Arg(128)->Arg(1024);

// Ours per event as a multiple of the CC Map's: the most allowed, and what is wanted.
constexpr double kTarget = 0.3;
constexpr double kWanted = 0.25;

// Prints the ratios of each block size, the median of its repetitions.
class PeerRatios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      for (const char* name : {"ours", "passthru", "copy", "ours_ns_per_event"}) {
        const auto found = run.counters.find(name);
        if (found != run.counters.end()) ratios[run.run_name.args][name].push_back(found->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // False when ours is above the target at some block size, or nothing was measured.
  bool PrintRatios() {
    bool met = !ratios.empty();
    for (auto& [events, kinds] : ratios) {
      const bool empty = events == "0";
      const char* const per = empty ? "block" : "event";
      for (auto& [name, values] : kinds) {
        std::sort(values.begin(), values.end());
        const double median = values[values.size() / 2];
        if (name == "ours_ns_per_event") {
          std::printf("%4s events per block: ours %.1f ns per %s\n", events.c_str(), median, per);
          continue;
        }
        std::printf("%4s events per block: %-8s %5.3f x the MIDI CC Map's time per %s\n", events.c_str(),
                    name.c_str(), median, per);
        if (name == "ours" && median > (empty ? 1.0 : kTarget)) met = false;
      }
    }
    if (ratios.empty()) std::printf("nothing measured: is x42-plugins installed?\n");
    std::printf("target (ours at most %.2f x the MIDI CC Map's per event, %.2f wanted; an empty block no slower): %s\n",
                kTarget, kWanted, met ? "met" : "NOT met");
    return met;
  }

 private:
  std::map<std::string, std::map<std::string, std::vector<double>>> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  // One core, the one we start on: the plug-ins are compared on the same cache and clock.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  // Five repetitions unless asked otherwise.
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=5";
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!given) args.push_back(repetitions);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  PeerRatios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool met = reporter.PrintRatios();
  benchmark::Shutdown();
  return met ? 0 : 1;
}
