#include "jack/EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> connectionLost{false};

// Xlib calls the handler, then the connection's exit handler, whose default ends the
// program. Ours only note the loss: Xlib then returns from the call that found it, and
// marks the connection dead so that later calls do nothing.
int NoteLostConnection(Display* /*display*/) {
  connectionLost.store(true, std::memory_order_release);
  return 0;
}
void ReturnFromLostConnection(Display* /*display*/, void* /*data*/) {
  connectionLost.store(true, std::memory_order_release);
}

// Protocol errors on our own connection (a window another client destroyed, say) are said
// once; Xlib's default handler would end the program. The toolkit's connection has its own.
int ReportProtocolError(Display* /*display*/, XErrorEvent* error) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    std::fprintf(stderr, "velgate-router-jack: the X server refused a request of the editor's window (error %d)\n",
                 static_cast<int>(error->error_code));
  }
  return 0;
}

}  // namespace

EditorWindow::~EditorWindow() {
  if (display_ == nullptr) return;
  if (window_ != 0 && !ConnectionLost()) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);  // frees the connection; on a lost one it sends nothing
}

bool EditorWindow::Connect() {
  const char* const name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == 0) return false;
  displayName_ = name;
  XSetIOErrorHandler(&NoteLostConnection);
  display_ = XOpenDisplay(name);
  if (display_ == nullptr) return false;
  XSetErrorHandler(&ReportProtocolError);
  Watch(display_);
  return true;
}

void EditorWindow::Watch(Display* display) {
  if (display != nullptr) XSetIOErrorExitHandler(display, &ReturnFromLostConnection, nullptr);
}

bool EditorWindow::ConnectionLost() { return connectionLost.load(std::memory_order_acquire); }

void EditorWindow::Open(const std::string& title, int width, int height) {
  if (display_ == nullptr) return;
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                BlackPixel(display_, screen));
  XStoreName(display_, window_, title.c_str());
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.c_str()), static_cast<int>(title.size()));
  XClassHint classHint{const_cast<char*>("velgate-router-jack"), const_cast<char*>("Velgate-Router")};
  XSetClassHint(display_, window_, &classHint);
  // The editor has one size.
  XSizeHints* const size = XAllocSizeHints();
  size->flags = PMinSize | PMaxSize;
  size->min_width = size->max_width = width;
  size->min_height = size->max_height = height;
  XSetWMNormalHints(display_, window_, size);
  XFree(size);
  Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  deleteWindow_ = deleteWindow;
  XSetWMProtocols(display_, window_, &deleteWindow, 1);
  XSelectInput(display_, window_, StructureNotifyMask);
  Show(true);
}

void* EditorWindow::Handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }

void EditorWindow::Show(bool shown) {
  if (display_ == nullptr || window_ == 0 || ConnectionLost()) return;
  if (shown) {
    XMapRaised(display_, window_);
  } else {
    XUnmapWindow(display_, window_);
  }
  XSync(display_, False);
  shown_ = shown;
}

EditorWindow::Request EditorWindow::Poll() {
  if (display_ == nullptr || ConnectionLost()) return Request::Nothing;
  while (!ConnectionLost() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
      window_ = 0;
      return Request::Gone;
    }
    if (event.type == ClientMessage && event.xclient.window == window_ &&
        static_cast<unsigned long>(event.xclient.data.l[0]) == deleteWindow_) {
      closeRequested_ = true;
    }
  }
  if (!closeRequested_) return Request::Nothing;
  closeRequested_ = false;
  return Request::Close;
}
