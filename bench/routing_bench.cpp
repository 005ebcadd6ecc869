// Cost of one audio block of typical traffic through processReplacing: 64 controllers, each
// fanned out to 4 outputs on 3 channels (768 copies), plus 32 notes on and off.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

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

void RoutingBlock(benchmark::State& state) {
  int status = 0;
  auto plugin = std::make_unique<VSTPlugin>(&QuietHost, status);
  plugin->resume();
  plugin->setParameter(2, 1.0f);  // thru: notes pass
  VSTPluginProgram& program = plugin->CurrentProgram();
  for (int cc = 0; cc < 64; ++cc) {
    program.routes[cc][cc / 32] = 0;  // no identity route: exactly four outputs
    for (int k = 0; k < 4; ++k) {
      const int output = (cc + 17 * (k + 1)) % 128;
      program.routes[cc][output / 32] |= 1u << (output % 32);
      program.channelMasks[cc][output] = static_cast<std::uint16_t>(0x0007 << (k * 3));
    }
  }

  std::vector<VstMidiEvent> events;
  for (int cc = 0; cc < 64; ++cc) events.push_back(Midi(0xB0 | (cc % 4), cc, cc));
  for (int n = 0; n < 16; ++n) {
    events.push_back(Midi(0x90, 40 + n, 100));
    events.push_back(Midi(0x80, 40 + n, 0));
  }
  std::vector<unsigned char> storage(offsetof(VstEvents, events) + sizeof(VstEvent*) * events.size());
  auto* const list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<VstInt32>(events.size());
  list->reserved = 0;
  VstEvent** const pointers = list->events;
  for (std::size_t i = 0; i < events.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&events[i]);

  constexpr VstInt32 kFrames = 256;
  std::vector<float> in[2] = {std::vector<float>(kFrames, 0.5f), std::vector<float>(kFrames, -0.5f)};
  std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  for (auto _ : state) {
    plugin->processEvents(list);
    plugin->processReplacing(inputs, outputs, kFrames);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (64 * 12 + 32));
}
BENCHMARK(RoutingBlock);

}  // namespace

BENCHMARK_MAIN();
