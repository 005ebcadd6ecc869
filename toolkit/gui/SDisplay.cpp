/*
 * Works out the rectangle of each monitor and places windows by them. Collection clears the record
 * and tries its sources in order, falling back on a guess from the screen's shape when the list is
 * still empty. Lookups pick a monitor by a root-window point, often the centre of a control's
 * window, and centring turns that monitor into a position. They answer from the last collection
 * and do not ask the server for monitors again.
 */
#include "toolkit/gui/SDisplay.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "toolkit/gui/SControl.h"
#include "toolkit/gui/XConnection.h"

namespace quil::gui {
namespace {

using Rect = SDisplay::Rect;
using Point = SDisplay::Point;

// Half rounds up.
int Rounded(double value) { return static_cast<int>(std::floor(value + 0.5)); }

Rect FromOriginAndSize(long x, long y, long w, long h) {
  return Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
}

}  // namespace

void SDisplay::Widen(const Rect& r) {
  bounds.left = std::min(bounds.left, r.left);
  bounds.top = std::min(bounds.top, r.top);
  bounds.right = std::max(bounds.right, r.right);
  bounds.bottom = std::max(bounds.bottom, r.bottom);
}

// The result tells whether Xinerama is active, not whether monitors were found, so the list may
// still be empty after true.
bool SDisplay::FromXinerama(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XINERAMA", &opcode, &event, &error)) return false;
  if (!XineramaIsActive(display)) return false;
  int found = 0;
  XineramaScreenInfo* const screens = XineramaQueryScreens(display, &found);
  if (screens == nullptr) return true;  // active but no list: go straight to the estimate
  for (int i = 0; i < found; ++i) {
    const Rect r = FromOriginAndSize(screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height);
    monitors.push_back(r);
    Widen(r);
  }
  XFree(screens);
  return true;
}

void SDisplay::FromWorkAreas(Display* display) {
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
  if (workArea == None || ScreenCount(display) <= 1) return;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int read = XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL,
                                        &type, &format, &items, &after, &data);
    // A screen without a usable value is skipped, so a position in monitors need not equal the
    // screen number.
    if (read != Success) continue;
    if (type == XA_CARDINAL && format == 32 && items == 4 && data != nullptr) {
      // Format-32 data arrives as longs, whatever the size of long.
      const long* const v = reinterpret_cast<const long*>(data);
      const Rect r = FromOriginAndSize(v[0], v[1], v[2], v[3]);
      monitors.push_back(r);
      Widen(r);
    }
    if (data != nullptr) XFree(data);
  }
}

// Measures the screen against a 5:4 shape. At 2560 x 1024, wide is 0.8 * 2560 / 1024 = 2, so n is
// 2 and step 1280: strips from 0 to 1280 and from 1280 to 2560. At 1920 x 1080 wide is about 1.42,
// under the 1.5 limit, and the whole screen counts as one monitor.
bool SDisplay::EstimateMonitors(int width, int height, std::vector<Rect>& out, Rect& spanning) {
  spanning = Rect{0, 0, width, height};
  const double factor = 0.8f;  // single precision on purpose: it decides borderline shapes
  if (width > 0 && height > 0) {
    const double tall = height / (factor * width);
    if (tall > 1.5) {
      const int n = Rounded(tall);
      const int step = Rounded(static_cast<float>(height / tall));
      for (int i = 0; i < n; ++i) out.push_back(Rect{0, i * step, width, (i + 1) * step});
      return true;
    }
    const double wide = (factor * width) / height;
    if (wide > 1.5) {
      const int n = Rounded(wide);
      const int step = Rounded(static_cast<float>(width / wide));
      for (int i = 0; i < n; ++i) out.push_back(Rect{i * step, 0, (i + 1) * step, height});
      return true;
    }
  }
  out.push_back(spanning);
  return false;
}

void SDisplay::AllMonitorRects() { AllMonitorRects(CurrentDisplay()); }

void SDisplay::AllMonitorRects(Display* display) {
  monitors.clear();
  bounds = Rect{};
  estimated = false;
  if (display == nullptr) {
    // No connection: one empty monitor keeps centring and tooltip placement defined.
    monitors.push_back(Rect{});
    count = 1;
    return;
  }
  const int screen = DefaultScreen(display);
  if (!FromXinerama(display)) FromWorkAreas(display);
  if (monitors.empty()) {
    // The estimate also sets bounds; estimated becomes true only when the screen was cut into
    // strips.
    estimated = EstimateMonitors(DisplayWidth(display, screen), DisplayHeight(display, screen), monitors, bounds);
  }
  count = static_cast<int>(monitors.size());
}

Rect SDisplay::FirstContaining(const std::vector<Rect>& list, const Point& p) {
  for (const Rect& r : list) {
    if (r.Contains(p)) return r;
  }
  return list.empty() ? Rect{} : list.front();
}

Rect SDisplay::MonitorRect(const Point& p) const { return FirstContaining(monitors, p); }

static Point WindowCentre(SControl* c) {
  Point origin{0, 0};
  c->GetClient2Screen(origin);
  return Point{origin.x + (c->windowRect.Width() >> 1), origin.y + (c->windowRect.Height() >> 1)};
}

Rect SDisplay::MonitorRect(SControl* c) const {
  if (c == nullptr) return monitors.empty() ? Rect{} : monitors.front();
  return MonitorRect(WindowCentre(c));
}

// A window 400 wide on a monitor from 1280 to 2560 gets x = 1280 + (1280 - 400) / 2 = 1720. A
// window larger than the monitor gives a negative difference and starts left of it or above it.
Point SDisplay::CenteredPosition(const Rect& m, int w, int h) {
  return Point{m.left + ((m.Width() - w) >> 1), m.top + ((m.Height() - h) >> 1)};
}

void SDisplay::CenterOnWindow(SControl* c) const {
  if (c == nullptr) return;
  CenterOnWindow(c, WindowCentre(c));
}

// The point only selects the monitor; the window goes to that monitor's middle, not to p.
void SDisplay::CenterOnWindow(SControl* c, const Point& p) const {
  if (c == nullptr) return;
  const Point at = CenteredPosition(MonitorRect(p), c->windowRect.Width(), c->windowRect.Height());
  c->SetPosition(at.x, at.y);
}

namespace {
std::atomic<const SDisplay*> installedLayout{nullptr};
}

// Stores only the pointer, so the layout must outlive its use; null brings back the collected one.
// The release store pairs with the acquire load below, so readers see a layout that was filled
// before this call.
void SetProcessDisplayLayout(const SDisplay* layout) { installedLayout.store(layout, std::memory_order_release); }

const SDisplay& ProcessDisplayLayout() {
  const SDisplay* const installed = installedLayout.load(std::memory_order_acquire);
  if (installed != nullptr) return *installed;
  static std::once_flag once;
  static SDisplay collected;
  // Concurrent first callers wait here until the layout is filled. It is collected once, from the
  // display connection current at that moment.
  std::call_once(once, [] { collected.AllMonitorRects(); });
  return collected;
}

}  // namespace quil::gui
