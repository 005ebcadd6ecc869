#include "plugin/RoutePlan.h"

#include <bit>

#include "plugin/SharedAccess.h"

void RoutePlan::Read(const VSTPluginProgram& program, int programIndex, std::uint32_t edits) {
  for (int input = 0; input < kControllerCount; ++input) {
    std::uint64_t row = 0;
    unsigned routes = 0;
    for (int word = 0; word < 4 && routes <= kMostRoutes; ++word) {
      for (std::uint32_t bits = SharedLoad(program.routes[input][word]); bits != 0; bits &= bits - 1) {
        if (++routes > kMostRoutes) break;
        const int output = word * 32 + std::countr_zero(bits);
        const std::uint64_t mask = SharedLoad(program.channelMasks[input][output]);
        row |= (static_cast<std::uint64_t>(output) | mask << 7) << (2 + 24 * (routes - 1));
      }
    }
    rows_[input] = routes > kMostRoutes ? kWalk : row | routes;
  }
  program_ = programIndex;
  edits_ = edits;
}
