// Cost of a full redraw of the routing matrix: DrawAll of the 512 x 512 grid with 0, 128
// (identity) and 16384 connected cells until the server has drawn it, each beside its
// floor, the least any redraw of the same picture needs: one copy of a 512 x 512 pixmap
// into another, one fill request and one outline request for the same cells, and the
// wait for the server. The program starts its own Xvfb. After the runs it prints each
// redraw's time as a multiple of its floor.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/TimesReporter.h"
#include "editor/SButtonMatrix.h"
#include "plugin/VSTPluginProgram.h"
#include "plugin/ValueMapBank.h"
#include "tests/support/XvfbServer.h"
#include "toolkit/gui/SGlobals.h"
#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SStaticData.h"

namespace {

constexpr int kSide = 512;
constexpr int kCell = 4;

Display* display = nullptr;

// The connected cells of each case, as (input, output) pairs.
std::vector<std::pair<int, int>> Cells(long count) {
  std::vector<std::pair<int, int>> cells;
  if (count == 128) {
    for (int i = 0; i < 128; ++i) cells.emplace_back(i, i);
  } else if (count == 128 * 128) {
    for (int x = 0; x < 128; ++x) {
      for (int y = 0; y < 128; ++y) cells.emplace_back(x, y);
    }
  }
  return cells;
}

// The matrix as the panel sets it up, mapped on the benchmark's server.
struct MatrixSetup {
  SGlobals globals;
  VSTPluginProgram program{};
  // Bound as the panel binds it, so every node asks whether its route is mapped.
  std::unique_ptr<ValueMapBank> maps = std::make_unique<ValueMapBank>();
  std::unique_ptr<SButtonMatrix128> matrix;

  explicit MatrixSetup(long count) {
    for (const auto& [x, y] : Cells(count)) program.routes[x][y / 32] |= 1u << (y % 32);
    matrix = std::make_unique<SButtonMatrix128>(&globals, nullptr, 1, "(VGRT2) Matrix: CC Routings", 8, 0, 0, kSide,
                                                kSide, 0);
    matrix->Bind(program, maps.get(), 0);
    matrix->cellWidth = matrix->cellHeight = kCell;
    matrix->SetColours(statdata.GetColour(20), statdata.GetColour(23), statdata.GetColour(24), 0, 0, 0, 0);
    matrix->highlightColour = statdata.GetColour(3);
    matrix->showLabels = false;
    matrix->DrawLabels();
    matrix->Show();
    XSync(display, True);
  }
};

void DrawAll(benchmark::State& state) {
  MatrixSetup setup(state.range(0));
  for (auto _ : state) {
    setup.matrix->DrawAll();
    // Discarding the repaint request that comes back keeps the event queue from growing.
    XSync(display, True);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DrawAll)->Arg(0)->Arg(128)->Arg(128 * 128)->Unit(benchmark::kMicrosecond);

// The floor: the same pixels into a pixmap of the same size with three requests.
void DrawFloor(benchmark::State& state) {
  const Window root = DefaultRootWindow(display);
  const unsigned int depth = static_cast<unsigned int>(DefaultDepth(display, DefaultScreen(display)));
  const Pixmap from = XCreatePixmap(display, root, kSide, kSide, depth);
  const Pixmap to = XCreatePixmap(display, root, kSide, kSide, depth);
  const GC copy = XCreateGC(display, to, 0, nullptr);
  const GC fill = XCreateGC(display, to, 0, nullptr);
  const GC outline = XCreateGC(display, to, 0, nullptr);
  XSetForeground(display, fill, static_cast<unsigned int>(statdata.GetColour(10)));
  XSetForeground(display, outline, static_cast<unsigned int>(statdata.GetColour(19)));
  std::vector<XRectangle> fills;
  std::vector<XRectangle> outlines;
  for (const auto& [x, y] : Cells(state.range(0))) {
    const auto left = static_cast<short>(x * kCell);
    const auto top = static_cast<short>(y * kCell);
    fills.push_back({left, top, kCell, kCell});
    outlines.push_back({left, top, kCell - 1, kCell - 1});
  }
  XSync(display, True);
  for (auto _ : state) {
    XCopyArea(display, from, to, copy, 0, 0, kSide, kSide, 0, 0);
    XFillRectangles(display, to, fill, fills.data(), static_cast<int>(fills.size()));
    XDrawRectangles(display, to, outline, outlines.data(), static_cast<int>(outlines.size()));
    XSync(display, True);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  XFreeGC(display, copy);
  XFreeGC(display, fill);
  XFreeGC(display, outline);
  XFreePixmap(display, from);
  XFreePixmap(display, to);
}
BENCHMARK(DrawFloor)->Arg(0)->Arg(128)->Arg(128 * 128)->Unit(benchmark::kMicrosecond);

class RatioReporter : public TimesReporter {
 public:
  void PrintRatios() const {
    for (const long cells : {0L, 128L, 128L * 128L}) {
      char redrawName[32];
      char floorName[32];
      std::snprintf(redrawName, sizeof(redrawName), "DrawAll/%ld", cells);
      std::snprintf(floorName, sizeof(floorName), "DrawFloor/%ld", cells);
      const auto redraw = times.find(redrawName);
      const auto floor = times.find(floorName);
      if (redraw == times.end() || floor == times.end() || floor->second <= 0.0) continue;
      std::printf("%-20s %5.2f x the copy and one fill and outline request of %ld cells\n", redrawName,
                  redraw->second / floor->second, cells);
    }
  }

};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A server of its own: the benchmark needs nothing of the desktop it runs on.
  velgate::testing::XvfbServer server;
  if (!server.Running() || (display = XOpenDisplay(server.Name().c_str())) == nullptr) {
    std::fprintf(stderr, "Error: no Xvfb for the matrix benchmark\n");
    return 1;
  }
  dps = display;
  statdata.AddColours();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  statdata.Release();
  dps = nullptr;
  XCloseDisplay(display);
  benchmark::Shutdown();
  return 0;
}
