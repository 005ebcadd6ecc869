#include "host/EditorCommand.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/EditorScript.h"
#include "host/ExitCodes.h"
#include "host/PngWriter.h"
#include "host/OpcodeNames.h"
#include "host/Session.h"

namespace {

using Clock = std::chrono::steady_clock;
using XEventProc = void (*)(XEvent*);

constexpr auto kIdleInterval = std::chrono::milliseconds(20);
// Hosts that hand over no display and only call idle do it this often (Qtractor).
constexpr auto kQtractorIdleInterval = std::chrono::milliseconds(66);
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

// The red, green and blue of an image's pixel, each 0 to 255.
void colourOf(const XImage* image, unsigned long pixel, int (&rgb)[3]) {
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  for (int i = 0; i < 3; ++i) {
    unsigned long mask = masks[i];
    unsigned long value = pixel & mask;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      value >>= 1;
    }
    rgb[i] = mask != 0 ? static_cast<int>(value * 255 / mask) : 0;
  }
}

// The window as the X server shows it, children included.
bool saveScreenshot(Display* display, Window window, const std::string& path) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* const image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  RgbImage rgb;
  rgb.width = attributes.width;
  rgb.height = attributes.height;
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      int colour[3] = {0, 0, 0};
      colourOf(image, XGetPixel(image, x, y), colour);
      for (const int c : colour) rgb.pixels.push_back(static_cast<std::uint8_t>(c));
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

// The root position of a point of the window.
bool rootPoint(Display* display, Window window, int x, int y, int& rootX, int& rootY) {
  Window child = 0;
  return XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child) != 0;
}

// One pixel of the window as the X server shows it, children included.
bool readPixel(Display* display, Window window, int x, int y, int (&rgb)[3]) {
  XImage* const image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  colourOf(image, XGetPixel(image, 0, 0), rgb);
  XDestroyImage(image);
  return true;
}

KeyCode modifierKey(Display* display, const std::string& name) {
  if (name == "shift") return XKeysymToKeycode(display, XK_Shift_L);
  if (name == "control") return XKeysymToKeycode(display, XK_Control_L);
  return XKeysymToKeycode(display, XK_Alt_L);
}

// A Control Change record as a host hands it over.
VstMidiEvent controllerEvent(int controller, int value, int channel = 1) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.midiData[0] = static_cast<char>(0xB0 | ((channel - 1) & 0x0F));
  event.midiData[1] = static_cast<char>(controller & 0x7F);
  event.midiData[2] = static_cast<char>(value & 0x7F);
  return event;
}

// One block of 256 frames with these events, as a host's audio thread runs it; what the
// plug-in sends back is not looked at.
void playBlock(const PluginLoader& plugin, HostCallback& host, std::vector<VstMidiEvent> events) {
  static constexpr int kFrames = 256;
  static thread_local std::vector<float> buffers[4] = {std::vector<float>(kFrames), std::vector<float>(kFrames),
                                                       std::vector<float>(kFrames), std::vector<float>(kFrames)};
  float* inputs[2] = {buffers[0].data(), buffers[1].data()};
  float* outputs[2] = {buffers[2].data(), buffers[3].data()};
  // VstEvents ends in room for two pointers; a longer list is laid out after it.
  std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * events.size());
  auto* const list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<VstInt32>(events.size());
  VstEvent** const slots = list->events;  // indexed past the declared two, into the room above
  for (std::size_t i = 0; i < events.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
  AEffect* const effect = plugin.effect();
  plugin.dispatch(effProcessEvents, 0, 0, list);
  if (effect->processReplacing != nullptr) effect->processReplacing(effect, inputs, outputs, kFrames);
  host.takeEvents();
}

// Blocks processed beside the editor until stopped, as a host's audio thread runs them:
// with --audio one every few milliseconds, each with controller 7 on channel 1 at a moving
// value; with --stream N, N a second, each with the next controller of a sweep over 0 to
// 127. The events of the script's cc steps go out in its next block.
class AudioThread {
 public:
  AudioThread(const PluginLoader& plugin, HostCallback& host, int perSecond)
      : plugin_(plugin), host_(host), perSecond_(perSecond) {
    thread_ = std::thread([this] { run(); });
    host_.setAudioThread(thread_.get_id());
  }
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void play(const VstMidiEvent& event) {
    const std::lock_guard<std::mutex> hold(mutex_);
    pending_.push_back(event);
  }

 private:
  void run() {
    const auto period = perSecond_ > 0 ? std::chrono::microseconds(1000000 / perSecond_) : std::chrono::microseconds(3000);
    auto next = Clock::now();
    for (int block = 0; !stop_.load(); ++block) {
      std::vector<VstMidiEvent> events;
      {
        const std::lock_guard<std::mutex> hold(mutex_);
        events.swap(pending_);
      }
      events.push_back(perSecond_ > 0 ? controllerEvent(block % 128, block / 128) : controllerEvent(7, block));
      playBlock(plugin_, host_, std::move(events));
      if (perSecond_ > 0) {
        next += period;
        std::this_thread::sleep_until(next);
      } else {
        std::this_thread::sleep_for(period);
      }
    }
  }

  const PluginLoader& plugin_;
  HostCallback& host_;
  const int perSecond_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<VstMidiEvent> pending_;
  std::thread thread_;
};

// The cursor the server shows now, in the pixels of its picture: how many are orange (the
// toolkit's arrow is orange inside a black outline; the server's own arrow has none).
void printCursor(Display* display) {
  int event = 0;
  int error = 0;
  XFixesCursorImage* const image = XFixesQueryExtension(display, &event, &error) ? XFixesGetCursorImage(display) : nullptr;
  if (image == nullptr) {
    std::printf("Cursor: none\n");
    return;
  }
  int orange = 0;
  const int count = image->width * image->height;
  for (int i = 0; i < count; ++i) {
    const unsigned long argb = image->pixels[i];
    const unsigned long alpha = (argb >> 24) & 0xFF;
    const unsigned long red = (argb >> 16) & 0xFF;
    const unsigned long green = (argb >> 8) & 0xFF;
    const unsigned long blue = argb & 0xFF;
    if (alpha > 0 && red > 200 && green > 90 && green < 170 && blue < 60) ++orange;
  }
  std::printf("Cursor: %d x %d, %d orange\n", image->width, image->height, orange);
  XFree(image);
}

// One editor in the host's window: opened, driven by idle calls (and in the forwarding
// style by the X events the host forwards), the script's steps, closed.
class EditorRun {
 public:
  EditorRun(const HostOptions& options, Display* display, const PluginLoader& plugin, HostCallback& host, int cycle)
      : o_(options), display_(display), plugin_(plugin), host_(host), cycle_(cycle),
        interval_(options.events == "idle" ? kQtractorIdleInterval : kIdleInterval) {}

  int run() {
    if ((plugin_.effect()->flags & effFlagsHasEditor) == 0) {
      std::fprintf(stderr, "velgate-host: the plug-in has no editor\n");
      return kExitFailure;
    }
    const EditorScript script = parseEditorScript(o_.actions);
    if (!script.error.empty()) {
      std::fprintf(stderr, "velgate-host: %s\n", script.error.c_str());
      return kExitUsage;
    }
    int width = kFallbackWidth;
    int height = kFallbackHeight;
    const bool sized = editorSize(plugin_, width, height);
    w_ = createWindow(display_, width, height, "velgate-host: " + plugin_.text(effGetEffectName));
    base_ = pluginBase(plugin_);
    if (o_.audioThread || o_.stream > 0) audio_ = std::make_unique<AudioThread>(plugin_, host_, o_.stream);
    const VstIntPtr opened = openEditor();
    std::printf("Editor cycle %d: %d x %d%s, effEditOpen = %ld\n", cycle_, width, height,
                sized ? "" : " (no size given)", static_cast<long>(opened));
    std::fflush(stdout);

    bool open = settle();
    reportCalls("open");
    for (const EditorStep& step : script.steps) {
      if (!open) break;
      open = runStep(step);
      reportAutomations();
      reportCalls(step.text);
    }
    if (open) open = idleFor(o_.seconds);
    if (!o_.screenshot.empty()) takeScreenshot(o_.screenshot);
    if (editorOpen_) plugin_.dispatch(effEditClose);
    audio_.reset();
    reportAutomations();
    reportCalls("close");
    pumpEvents();
    XDestroyWindow(display_, w_.window);
    XSync(display_, False);
    if (editorSize(plugin_, width, height)) std::printf("Editor cycle %d: closed at %d x %d\n", cycle_, width, height);
    return kExitOk;
  }

 private:
  // Idle calls after the open and after every step, at the pace of a forwarding host in
  // both styles. The server has handled the step before each, so its input has reached the
  // plug-in, and the plug-in's idle thread has had its passes (refreshes) in between; what
  // takes longer (a repaint after a refresh) the pixel step waits for.
  static constexpr int kSettleIdleCalls = 4;
  // With idle calls off the plug-in's idle thread takes over once the host has been silent
  // for a quarter of a second; a step waits that long and one of its passes more.
  static constexpr auto kIdleOffSettle = std::chrono::milliseconds(600);
  static constexpr auto kPixelPatience = std::chrono::seconds(3);

  VstIntPtr openEditor() {
    const VstIntPtr value = o_.events == "forward" ? reinterpret_cast<VstIntPtr>(display_) : 0;
    const VstIntPtr opened = plugin_.dispatch(effEditOpen, 0, value, reinterpret_cast<void*>(w_.window));
    editorOpen_ = opened != 0;
    return opened;
  }

  // Forwards the X events of the plug-in's windows (forwarding style only); false when the
  // user closed the window.
  bool pumpEvents() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.window == w_.window &&
          static_cast<Atom>(event.xclient.data.l[0]) == w_.deleteWindow) {
        return false;
      }
      if (event.xany.window == w_.window || o_.events != "forward") continue;
      if (const XEventProc proc = eventProcOf(display_, event.xany.window, w_.eventProc, base_)) proc(&event);
    }
    return true;
  }

  // One idle call, the events it brought forwarded and the sizes the plug-in asked for
  // applied; false when the user closed the window.
  bool idleOnce() {
    // Idle first: a plug-in whose callback waits for us while we call idle must cope.
    if (editorOpen_) plugin_.dispatch(effEditIdle);
    host_.answerWaiting();
    const bool open = pumpEvents();
    const std::vector<WindowSize> sizes = host_.windowSizes();
    for (; sizesSeen_ < sizes.size(); ++sizesSeen_) {
      const WindowSize& s = sizes[sizesSeen_];
      if (s.width > 0 && s.height > 0) {
        XResizeWindow(display_, w_.window, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
      }
    }
    return open;
  }

  bool idleFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (!idleOn_) {  // a host busy elsewhere: no idle calls, no events, no answers
      std::this_thread::sleep_until(end);
      return true;
    }
    auto next = Clock::now();
    bool open = true;
    do {
      open = idleOnce();
      next += interval_;
      std::this_thread::sleep_until(std::min(next, end));
    } while (open && Clock::now() < end);
    return open;
  }

  bool settle() {
    if (!idleOn_) {  // a host busy elsewhere: no idle calls, no events, no answers
      XSync(display_, False);
      std::this_thread::sleep_for(kIdleOffSettle);
      return true;
    }
    auto next = Clock::now();
    bool open = true;
    for (int i = 0; i < kSettleIdleCalls && open; ++i) {
      XSync(display_, False);
      open = idleOnce();
      next += kIdleInterval;
      std::this_thread::sleep_until(next);
    }
    XSync(display_, False);
    return open;
  }

  void movePointer(int x, int y) {
    int rootX = 0;
    int rootY = 0;
    if (!rootPoint(display_, w_.window, x, y, rootX, rootY)) return;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  }

  void button(int number, bool down) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(number), down ? True : False, CurrentTime);
  }

  bool runStep(const EditorStep& step) {
    using Kind = EditorStep::Kind;
    switch (step.kind) {
      case Kind::Wait:
        return idleFor(step.milliseconds / 1000.0);
      case Kind::Click:
        movePointer(step.x, step.y);
        for (const std::string& m : step.modifiers) XTestFakeKeyEvent(display_, modifierKey(display_, m), True, CurrentTime);
        button(step.button, true);
        button(step.button, false);
        for (const std::string& m : step.modifiers) XTestFakeKeyEvent(display_, modifierKey(display_, m), False, CurrentTime);
        break;
      case Kind::Press:
        movePointer(step.x, step.y);
        button(step.button, true);
        break;
      case Kind::Move:
        movePointer(step.x, step.y);
        break;
      case Kind::Release:
        button(step.button, false);
        break;
      case Kind::Param:
        plugin_.effect()->setParameter(plugin_.effect(), step.index, step.value);
        break;
      case Kind::Program:
        plugin_.dispatch(effSetProgram, 0, step.index);
        break;
      case Kind::Pixel: {
        // With a colour given, the editor has a while to show it (a refresh takes an idle pass
        // of the plug-in and a repaint); what the pixel is then is printed either way.
        const auto until = Clock::now() + kPixelPatience;
        int rgb[3] = {0, 0, 0};
        bool read = false;
        for (;;) {
          XSync(display_, False);
          read = readPixel(display_, w_.window, step.x, step.y, rgb);
          const bool wanted = step.expected[0] < 0 || (read && rgb[0] == step.expected[0] &&
                                                       rgb[1] == step.expected[1] && rgb[2] == step.expected[2]);
          if (wanted || Clock::now() >= until || !idleFor(0.02)) break;
        }
        if (read) {
          std::printf("Pixel %d %d: %d %d %d\n", step.x, step.y, rgb[0], rgb[1], rgb[2]);
        } else {
          std::printf("Pixel %d %d: none\n", step.x, step.y);
        }
        return true;
      }
      case Kind::Screenshot:
        takeScreenshot(step.path);
        return true;
      case Kind::Drag:
        drag(step);
        break;
      case Kind::Idle:
        idleOn_ = step.on;
        std::printf("Idle calls %s\n", step.on ? "on" : "off");
        break;
      case Kind::Cursor:
        XSync(display_, False);
        printCursor(display_);
        return true;
      case Kind::Controller: {
        const VstMidiEvent event = controllerEvent(step.index, step.y, step.channel);
        if (audio_ != nullptr) {
          audio_->play(event);
        } else {
          playBlock(plugin_, host_, {event});
        }
        break;
      }
      case Kind::Key: {
        const KeySym symbol = XStringToKeysym(step.path.c_str());
        const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display_, symbol) : 0;
        if (code == 0) {
          std::printf("Key %s: none\n", step.path.c_str());
          return true;
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        break;
      }
      case Kind::Close:
        if (editorOpen_) plugin_.dispatch(effEditClose);
        editorOpen_ = false;
        std::printf("Editor closed\n");
        break;
      case Kind::Open:
        std::printf("Editor reopened, effEditOpen = %ld\n", static_cast<long>(openEditor()));
        break;
    }
    return settle();
  }

  // Pressed at the start, then count motions evenly along the line from the start to the
  // end (one motion goes straight to the end), milliseconds apart, released: all sent
  // before the next idle call.
  void drag(const EditorStep& step) {
    movePointer(step.x, step.y);
    button(step.button, true);
    XFlush(display_);
    const int intervals = step.count > 1 ? step.count - 1 : 1;
    for (int i = step.count > 1 ? 0 : 1; i <= intervals; ++i) {
      if (step.milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
      movePointer(step.x + (step.x2 - step.x) * i / intervals, step.y + (step.y2 - step.y) * i / intervals);
      XFlush(display_);
    }
    button(step.button, false);
  }

  void reportCalls(const std::string& label) {
    if (!o_.host.logCalls) return;
    std::printf("Calls of %s:\n", label.c_str());
    for (const CallRecord& call : host_.takeCalls()) {
      if (call.opcode == audioMasterProcessEvents || call.opcode == audioMasterGetTime) continue;
      std::printf("  %s index=%d opt=%g thread=%s\n", hostOpcodeName(call.opcode).c_str(), call.index,
                  static_cast<double>(call.opt), call.thread);
    }
  }

  void takeScreenshot(const std::string& path) {
    pumpEvents();
    XSync(display_, False);
    if (saveScreenshot(display_, w_.window, path)) {
      std::printf("Editor cycle %d: screenshot %s\n", cycle_, path.c_str());
    } else {
      std::fprintf(stderr, "velgate-host: no screenshot of the editor window\n");
    }
  }

  void reportAutomations() {
    for (const Automation& a : host_.takeAutomations()) {
      std::printf("Automated parameter %d = %g\n", a.index, static_cast<double>(a.value));
    }
  }

  const HostOptions& o_;
  Display* const display_;
  const PluginLoader& plugin_;
  HostCallback& host_;
  const int cycle_;
  const std::chrono::milliseconds interval_;
  EditorWindow w_;
  std::unique_ptr<AudioThread> audio_;
  const void* base_ = nullptr;
  bool editorOpen_ = false;
  bool idleOn_ = true;
  std::size_t sizesSeen_ = 0;
};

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
      return EditorRun(o, display, plugin, host, cycle).run();
    });
  }
  XCloseDisplay(display);
  if (code == kExitOk) std::printf("Editor: %d cycle%s done\n", o.cycles, o.cycles == 1 ? "" : "s");
  return code;
}
