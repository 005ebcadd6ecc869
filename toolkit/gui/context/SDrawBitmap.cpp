#include "toolkit/gui/context/SDrawBitmap.h"

#include <X11/xpm.h>

#include "toolkit/gui/XConnection.h"

namespace quil::gui::context {

namespace {

constexpr unsigned int kXpmCloseness = 40000;  // accept the closest existing colour within this distance

// Converts XPM text to a pixmap; on success the image's own size replaces w and h.
// The shape mask and the returned extra information are released at once.
Pixmap PixmapFromXpm(Display* display, void* xpm, int& w, int& h) {
  XpmAttributes attributes{};
  attributes.valuemask = XpmCloseness | XpmReturnInfos;
  attributes.closeness = kXpmCloseness;
  Pixmap pixmap = 0;
  Pixmap shape = 0;
  const int status = XpmCreatePixmapFromData(display, DefaultRootWindow(display), static_cast<char**>(xpm),
                                             &pixmap, &shape, &attributes);
  if (status == XpmSuccess) {
    w = static_cast<int>(attributes.width);
    h = static_cast<int>(attributes.height);
  } else {
    w = 1;
    h = 1;
  }
  if (shape != 0) XFreePixmap(display, shape);
  XpmFreeAttributes(&attributes);
  return pixmap;
}

}  // namespace

SDrawBitmap::SDrawBitmap() : width(0), height(0), flag(false), pixmap(0) {}

SDrawBitmap::SDrawBitmap(void* xpm, int w, int h, bool createFlag) : SDrawBitmap() {
  Create(xpm, w, h, createFlag);
}

SDrawBitmap::SDrawBitmap(int) : SDrawBitmap() {}

SDrawBitmap::SDrawBitmap(int, int, int, int, void*) : SDrawBitmap() {}

SDrawBitmap::SDrawBitmap(const data::datastring<32, char>&, bool, int) : SDrawBitmap() {}

SDrawBitmap::~SDrawBitmap() {
  Display* const display = CurrentDisplay();
  if (display != nullptr && pixmap != 0) XFreePixmap(display, pixmap);
  pixmap = 0;
}

void SDrawBitmap::Create(void* xpm, int w, int h, bool createFlag) {
  if (pixmap != 0) return;
  flag = createFlag;
  width = w;
  height = h;
  Display* const display = CurrentDisplay();
  if (display == nullptr) return;
  if (xpm != nullptr) {
    pixmap = PixmapFromXpm(display, xpm, width, height);
    return;
  }
  // The server refuses an empty pixmap with an error; we make none instead.
  if (w <= 0 || h <= 0) return;
  const int screen = DefaultScreen(display);
  pixmap = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned int>(w),
                         static_cast<unsigned int>(h), static_cast<unsigned int>(DefaultDepth(display, screen)));
}

SDrawBitmapMask::SDrawBitmapMask() : maskIndex(0), use(false) {}

SDrawBitmapMask::SDrawBitmapMask(unsigned char* xpm, int w, int h) : maskIndex(0), use(false) {
  Create(xpm, w, h, false);
}

SDrawBitmapMask::SDrawBitmapMask(int) : maskIndex(0), use(false) {}

SDrawBitmapMask::SDrawBitmapMask(int, int, int, int, void*) : maskIndex(0), use(false) {}

SDrawBitmapMask::SDrawBitmapMask(const data::datastring<32, char>&, bool, int) : maskIndex(0), use(false) {}

void SDrawBitmapMask::SetMask(SDrawBitmap* /*mask*/, int index) {
  use = false;
  maskIndex = index;
}

}  // namespace quil::gui::context
