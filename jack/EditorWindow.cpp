#include "jack/EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>

EditorWindow::~EditorWindow() {
  if (display_ == nullptr) return;
  if (window_ != 0) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool EditorWindow::Connect() {
  const char* const name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == 0) return false;
  display_ = XOpenDisplay(name);
  return display_ != nullptr;
}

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
  XMapWindow(display_, window_);
  XSync(display_, False);
}

void* EditorWindow::Handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)); }

bool EditorWindow::CloseRequested() {
  if (display_ == nullptr) return false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
      window_ = 0;  // gone with its editor: the program ends as after a close
      closeRequested_ = true;
    }
    if (event.type == ClientMessage && event.xclient.window == window_ &&
        static_cast<unsigned long>(event.xclient.data.l[0]) == deleteWindow_) {
      closeRequested_ = true;
    }
  }
  return closeRequested_;
}
