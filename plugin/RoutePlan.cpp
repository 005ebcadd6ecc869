/*
 * Packs each input row's outputs and channel masks into the plan's one-word form.
 */
#include "plugin/RoutePlan.h"

#include <bit>

#include "plugin/SharedAccess.h"

void RoutePlan::Read(const VSTPluginProgram& program, int programIndex, std::uint32_t edits) {
  for (int input = 0; input < kControllerCount; ++input) {
    std::uint32_t words[4];
    int routes = 0;
    for (int word = 0; word < 4; ++word) {
      // Loaded once, so the count and the packing below agree even while another thread edits the
      // row.
      words[word] = SharedLoad(program.routes[input][word]);
      routes += std::popcount(words[word]);
    }
    if (routes > kMostRoutes) {
      rows_[input] = kWalk;
      continue;
    }
    std::uint64_t row = static_cast<std::uint64_t>(routes);
    unsigned k = 0;
    for (int word = 0; word < 4; ++word) {
      for (std::uint32_t bits = words[word]; bits != 0; bits &= bits - 1, ++k) {
        const int output = word * 32 + std::countr_zero(bits);
        // Word 2, bit 5 gives output 69; as route 1 it starts at bit 26.
        row |= RouteBits(output, SharedLoad(program.channelMasks[input][output]), k);
      }
    }
    rows_[input] = row;
  }
  program_ = programIndex;
  edits_ = edits;
}
