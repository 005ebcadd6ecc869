#include "host/EditorCommand.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <thread>

#include "host/ExitCodes.h"
#include "host/PngWriter.h"
#include "host/Session.h"

namespace {

using Clock = std::chrono::steady_clock;
using XEventProc = void (*)(XEvent*);

constexpr auto kIdleInterval = std::chrono::milliseconds(20);
constexpr int kFallbackWidth = 300;
constexpr int kFallbackHeight = 200;

// Xlib's default handler ends the process; a window that vanished between an event and our
// property query must not.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// The load address of the plug-in, to check the event functions that its windows advertise.
const void* pluginBase(const PluginLoader& plugin) {
  void* const entry = dlsym(plugin.handle(), plugin.entryName().c_str());
  Dl_info info{};
  if (entry == nullptr || dladdr(entry, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// The function in the window's _XEventProc property, or null. The address comes from the X
// server, so it is used only when it lies inside the plug-in's own code.
XEventProc eventProcOf(Display* display, Window window, Atom property, const void* base) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 2, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) != Success || data == nullptr) {
    return nullptr;
  }
  std::uintptr_t address = 0;
  if (format == 32 && items >= 1) {
    // Format-32 items arrive as longs holding 32 bits each; a 64-bit address takes two.
    const auto* const values = reinterpret_cast<const unsigned long*>(data);
    address = static_cast<std::uintptr_t>(values[0] & 0xFFFFFFFFul);
    if (sizeof(void*) == 8 && items >= 2) address |= static_cast<std::uintptr_t>(values[1] & 0xFFFFFFFFul) << 16 << 16;
  }
  XFree(data);
  if (address == 0) return nullptr;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase != base) return nullptr;
  return reinterpret_cast<XEventProc>(address);
}

struct EditorWindow {
  Display* display = nullptr;
  Window window = 0;
  Atom deleteWindow = None;
  Atom eventProc = None;
};

EditorWindow createWindow(Display* display, int width, int height, const std::string& title) {
  EditorWindow w;
  w.display = display;
  const int screen = DefaultScreen(display);
  w.window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                 BlackPixel(display, screen));
  XStoreName(display, w.window, title.c_str());
  w.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  w.eventProc = XInternAtom(display, "_XEventProc", False);
  XSetWMProtocols(display, w.window, &w.deleteWindow, 1);
  XSelectInput(display, w.window, StructureNotifyMask);
  XMapWindow(display, w.window);
  XSync(display, False);
  return w;
}

// The window as the X server shows it, children included.
bool saveScreenshot(Display* display, Window window, const std::string& path) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* const image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const auto shiftOf = [](unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return shift;
  };
  RgbImage rgb;
  rgb.width = attributes.width;
  rgb.height = attributes.height;
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (const unsigned long mask : masks) {
        const unsigned long value = (pixel & mask) >> shiftOf(mask);
        const unsigned long top = mask >> shiftOf(mask);
        rgb.pixels.push_back(static_cast<std::uint8_t>(top != 0 ? value * 255 / top : 0));
      }
    }
  }
  XDestroyImage(image);
  std::string error;
  if (!writePng(path, rgb, error)) {
    std::fprintf(stderr, "velgate-host: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool editorSize(const PluginLoader& plugin, int& width, int& height) {
  ERect* rect = nullptr;
  if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) return false;
  width = rect->right - rect->left;
  height = rect->bottom - rect->top;
  return width > 0 && height > 0;
}

// Forwards pending X events; returns false when the user closed the window.
bool pumpEvents(const EditorWindow& w, const void* base) {
  while (XPending(w.display) > 0) {
    XEvent event;
    XNextEvent(w.display, &event);
    if (event.type == ClientMessage && event.xclient.window == w.window &&
        static_cast<Atom>(event.xclient.data.l[0]) == w.deleteWindow) {
      return false;
    }
    if (event.xany.window == w.window) continue;
    if (const XEventProc proc = eventProcOf(w.display, event.xany.window, w.eventProc, base)) proc(&event);
  }
  return true;
}

int showEditor(const HostOptions& o, Display* display, const PluginLoader& plugin, HostCallback& host, int cycle) {
  if ((plugin.effect()->flags & effFlagsHasEditor) == 0) {
    std::fprintf(stderr, "velgate-host: the plug-in has no editor\n");
    return kExitFailure;
  }
  int width = kFallbackWidth;
  int height = kFallbackHeight;
  const bool sized = editorSize(plugin, width, height);
  const std::string name = plugin.text(effGetEffectName);
  const EditorWindow w = createWindow(display, width, height, "velgate-host: " + name);
  const void* const base = pluginBase(plugin);

  const VstIntPtr opened = plugin.dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(display),
                                           reinterpret_cast<void*>(w.window));
  std::printf("Editor cycle %d: %d x %d%s, effEditOpen = %ld\n", cycle, width, height,
              sized ? "" : " (no size given)", static_cast<long>(opened));
  std::fflush(stdout);

  std::size_t sizesSeen = 0;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  auto next = Clock::now();
  bool open = true;
  while (open && Clock::now() < end) {
    plugin.dispatch(effEditIdle);
    open = pumpEvents(w, base);
    const std::vector<WindowSize> sizes = host.windowSizes();
    for (; sizesSeen < sizes.size(); ++sizesSeen) {
      const WindowSize& s = sizes[sizesSeen];
      if (s.width > 0 && s.height > 0) XResizeWindow(display, w.window, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
    }
    next += kIdleInterval;
    std::this_thread::sleep_until(std::min(next, end));
  }
  if (!o.screenshot.empty()) {
    pumpEvents(w, base);
    XSync(display, False);
    if (saveScreenshot(display, w.window, o.screenshot)) {
      std::printf("Editor cycle %d: screenshot %s\n", cycle, o.screenshot.c_str());
    } else {
      std::fprintf(stderr, "velgate-host: no screenshot of the editor window\n");
    }
  }
  plugin.dispatch(effEditClose);
  pumpEvents(w, base);
  XDestroyWindow(display, w.window);
  XSync(display, False);
  if (editorSize(plugin, width, height)) std::printf("Editor cycle %d: closed at %d x %d\n", cycle, width, height);
  return kExitOk;
}

}  // namespace

int runEditor(const HostOptions& o) {
  XInitThreads();
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "velgate-host: cannot open the X display \"%s\"\n", XDisplayName(nullptr));
    return kExitFailure;
  }
  XSetErrorHandler(&ignoreXError);
  int code = kExitOk;
  // One display for all cycles: a plug-in may keep the display it was given for its whole life.
  for (int cycle = 1; cycle <= o.cycles && code == kExitOk; ++cycle) {
    code = runSession(o, [&](const PluginLoader& plugin, HostCallback& host) {
      return showEditor(o, display, plugin, host, cycle);
    });
  }
  XCloseDisplay(display);
  if (code == kExitOk) std::printf("Editor: %d cycle%s done\n", o.cycles, o.cycles == 1 ? "" : "s");
  return code;
}
