// The monitor layout: one rectangle per monitor in root-window coordinates and the
// rectangle that spans them, collected once when the shared object is loaded.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "toolkit/data/datastring.h"
#include "toolkit/math/geom.h"

namespace quil::gui {

class SControl;

class SDisplayInfo {
 public:
  math::geom::Rectangle<int, 2> rect;
  data::datastring<32, char> name;
  int tag;

  SDisplayInfo(math::geom::Rectangle<int, 2> r, const data::datastring<32, char>& n, int t)
      : rect(r), name(n), tag(t) {}
};

class SDisplay {
 public:
  using Rect = math::geom::Rectangle<int, 2>;
  using Point = math::geom::Point<int, 2>;

  std::vector<SDisplayInfo> infos;  // not filled in this system
  std::vector<Rect> monitors;       // at least one after AllMonitorRects
  int count = 0;
  Rect bounds{};
  bool estimated = false;

  // Collects the layout from the current display: Xinerama screens, else the work area
  // of each screen (with more than one screen), else an estimate from the screen's shape.
  void AllMonitorRects();
  void AllMonitorRects(Display* display);
  void AllMonitorInfos() {}

  // The first monitor that contains p (edges included), else the first monitor.
  Rect MonitorRect(const Point& p) const;
  // The monitor of the centre of c's window; the first monitor when c is null.
  Rect MonitorRect(SControl* c) const;
  // Centres c's window on the monitor of its centre, or of the root point p.
  void CenterOnWindow(SControl* c) const;
  void CenterOnWindow(SControl* c, const Point& p) const;

  // The estimate for a W x H screen when the server says nothing about monitors: strips
  // for a tall or wide screen (returns true), else the whole screen (returns false).
  static bool EstimateMonitors(int width, int height, std::vector<Rect>& out, Rect& spanning);
  // The left-top at which a w x h window is centred on the monitor.
  static Point CenteredPosition(const Rect& monitor, int w, int h);
  static Rect FirstContaining(const std::vector<Rect>& monitors, const Point& p);

 private:
  void Widen(const Rect& r);
  bool FromXinerama(Display* display);
  void FromWorkAreas(Display* display);
};

// The process's layout: the one the system record installed, else one collected from the
// current display on first use.
const SDisplay& ProcessDisplayLayout();
void SetProcessDisplayLayout(const SDisplay* layout);

}  // namespace quil::gui
