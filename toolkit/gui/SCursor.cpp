#include "toolkit/gui/SCursor.h"

#include <X11/cursorfont.h>

#include "toolkit/gui/XConnection.h"
#include "toolkit/gui/context/SDrawBitmap.h"

namespace quil::gui {
namespace {

constexpr int kArrowSize = 24;

// The default arrow in X bitmap layout: 3 bytes a row, least significant bit leftmost.
constexpr unsigned char kArrowSource[kArrowSize * 3] = {
    0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x05, 0x00, 0x00, 0x09, 0x00, 0x00, 0x11, 0x00, 0x00, 0x21, 0x00, 0x00,
    0x41, 0x00, 0x00, 0x81, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x04, 0x00, 0x01, 0x08, 0x00,
    0x01, 0x10, 0x00, 0x01, 0x20, 0x00, 0x01, 0x7f, 0x00, 0x11, 0x01, 0x00, 0x29, 0x02, 0x00, 0x25, 0x02, 0x00,
    0x43, 0x04, 0x00, 0x41, 0x04, 0x00, 0x80, 0x08, 0x00, 0x80, 0x0c, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
};
constexpr unsigned char kArrowMask[kArrowSize * 3] = {
    0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x3f, 0x00, 0x00,
    0x7f, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0x01, 0x00, 0xff, 0x03, 0x00, 0xff, 0x07, 0x00, 0xff, 0x0f, 0x00,
    0xff, 0x1f, 0x00, 0xff, 0x3f, 0x00, 0xff, 0x7f, 0x00, 0xff, 0x01, 0x00, 0xef, 0x03, 0x00, 0xe7, 0x03, 0x00,
    0xc3, 0x07, 0x00, 0xc1, 0x07, 0x00, 0x80, 0x0f, 0x00, 0x80, 0x0f, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
};

// A thick arrow pointing up-left in the top 14 rows, outline in the source, filled mask.
struct ThickArrow {
  unsigned char source[kArrowSize * 3] = {};
  unsigned char mask[kArrowSize * 3] = {};
  ThickArrow() {
    for (int row = 0; row < 14; ++row) {
      const int width = row < 10 ? 10 - row : 2;  // a triangle, then a short shaft
      const int start = row < 10 ? 0 : row - 8;
      for (int x = start; x < start + width && x < kArrowSize; ++x) {
        mask[row * 3 + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
        const bool edge = x == start || x == start + width - 1 || row == 0;
        if (edge) source[row * 3 + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
      }
    }
  }
};

Cursor FontCursor(Display* d, unsigned int kind) {
  if (kind == kCursorHand) return XCreateFontCursor(d, XC_hand2);
  if (kind == kCursorWatch) return XCreateFontCursor(d, XC_watch);
  return XCreateFontCursor(d, XC_left_ptr);
}

Cursor InvisibleCursor(Display* d) {
  static const char zero = 0;
  const Pixmap blank = XCreateBitmapFromData(d, DefaultRootWindow(d), &zero, 1, 1);
  if (blank == None) return None;
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
  XFreePixmap(d, blank);
  return cursor;
}

// X refuses (BadMatch, which ends the process under the default error handler) a hot spot
// outside the picture, so such a request makes no cursor.
bool HotSpotInside(int w, int h, int hotX, int hotY) { return hotX >= 0 && hotY >= 0 && hotX < w && hotY < h; }

// The built-in pair cut to w x h: X bitmap rows hold (w + 7) / 8 bytes, not always three.
void CutToSize(const unsigned char* full, int w, int h, unsigned char* out) {
  const int stride = (w + 7) / 8;
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      if ((full[row * 3 + x / 8] >> (x % 8)) & 1) out[row * stride + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
    }
  }
}

// The one place that turns a built-in source and mask pair into a black and orange cursor.
Cursor BitmapCursor(Display* d, const unsigned char* source, const unsigned char* mask, int w, int h, int hotX,
                    int hotY) {
  if (!HotSpotInside(w, h, hotX, hotY)) return None;
  const int screen = DefaultScreen(d);
  const Colormap map = DefaultColormap(d, screen);
  XColor orange{};
  orange.red = 0xFF00;
  orange.green = 0x7F00;
  orange.blue = 0x0000;
  orange.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(d, map, &orange);  // the cursor's colours come from the components either way
  orange.red = 0xFF00;
  orange.green = 0x7F00;
  orange.blue = 0x0000;
  XColor black{};
  black.pixel = BlackPixel(d, screen);
  XQueryColor(d, map, &black);

  const Window root = DefaultRootWindow(d);
  const Pixmap src = XCreatePixmapFromBitmapData(d, root, reinterpret_cast<char*>(const_cast<unsigned char*>(source)),
                                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 0, 1);
  const Pixmap msk = XCreatePixmapFromBitmapData(d, root, reinterpret_cast<char*>(const_cast<unsigned char*>(mask)),
                                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 0, 1);
  Cursor cursor = None;
  if (src != None && msk != None) {
    cursor = XCreatePixmapCursor(d, src, msk, &black, &orange, static_cast<unsigned>(hotX),
                                 static_cast<unsigned>(hotY));
  }
  if (src != None) XFreePixmap(d, src);
  if (msk != None) XFreePixmap(d, msk);
  return cursor;
}

struct PixmapShape {
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int depth = 0;
};

PixmapShape ShapeOf(Display* d, Pixmap pixmap) {
  PixmapShape shape;
  Window root = 0;
  int x = 0, y = 0;
  unsigned int border = 0;
  if (XGetGeometry(d, pixmap, &root, &x, &y, &shape.width, &shape.height, &border, &shape.depth) == 0) return {};
  return shape;
}

// A cursor from two server pixmaps: white where the source is set, black elsewhere. X
// takes only one-bit pixmaps of one size with the hot spot inside; anything else (the
// screen-depth pixmaps of XPM images, say) makes no cursor instead of an X error.
Cursor PixmapCursor(Display* d, Pixmap source, Pixmap mask, int hotX, int hotY) {
  const PixmapShape s = ShapeOf(d, source);
  const PixmapShape m = ShapeOf(d, mask);
  if (s.depth != 1 || m.depth != 1 || s.width != m.width || s.height != m.height) return None;
  if (!HotSpotInside(static_cast<int>(s.width), static_cast<int>(s.height), hotX, hotY)) return None;
  const int screen = DefaultScreen(d);
  const Colormap map = DefaultColormap(d, screen);
  XColor white{};
  white.pixel = WhitePixel(d, screen);
  XQueryColor(d, map, &white);
  XColor black{};
  black.pixel = BlackPixel(d, screen);
  XQueryColor(d, map, &black);
  return XCreatePixmapCursor(d, source, mask, &white, &black, static_cast<unsigned>(hotX),
                             static_cast<unsigned>(hotY));
}

}  // namespace

SCursor::SCursor() : kind(0), window(0), hidden(false), handle(0) {}

SCursor::SCursor(unsigned int cursorKind, Window cursorWindow)
    : kind(cursorKind), window(cursorWindow), hidden(false), handle(0) {
  Display* const d = CurrentDisplay();
  if (kind == kCursorInvisible) hidden = true;
  if (d == nullptr) return;
  handle = kind == kCursorInvisible ? InvisibleCursor(d) : FontCursor(d, kind);
  if (handle != 0 && window != 0) XDefineCursor(d, window, handle);
}

SCursor::~SCursor() {
  Display* const d = CurrentDisplay();
  if (d == nullptr) return;
  if (handle != 0) {
    if (window != 0) XUndefineCursor(d, window);
    XFreeCursor(d, handle);
    handle = 0;
  }
  XFlush(d);
}

void SCursor::Set() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0 || handle == 0) return;
  XDefineCursor(d, window, handle);
}

void SCursor::Free() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  if (handle != 0) XUndefineCursor(d, window);
  XFlush(d);
  hidden = false;
}

void SCursor::CreateDefault() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || handle != 0) return;
  handle = BitmapCursor(d, kArrowSource, kArrowMask, kArrowSize, kArrowSize, 0, 0);
  hidden = false;
}

SCursor* SCursor::Create(context::SDrawBitmap* source, context::SDrawBitmap* mask, int hotX, int hotY) {
  Display* const d = CurrentDisplay();
  if (d != nullptr && source != nullptr && mask != nullptr && source->pixmap != 0 && mask->pixmap != 0) {
    const Cursor made = PixmapCursor(d, source->pixmap, mask->pixmap, hotX, hotY);
    if (made != None) {
      if (handle != 0) XFreeCursor(d, handle);
      handle = made;
    }
  }
  // The cursor has taken both bitmaps; X keeps what it needs of them in the cursor.
  if (mask != source) delete mask;
  delete source;
  hidden = false;
  return this;
}

SCursor* SCursor::Create(void*, void*, int width, int height, int hotX, int hotY) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || handle != 0) return this;
  static const ThickArrow thick;
  const int w = width > 0 && width <= kArrowSize ? width : kArrowSize;
  const int h = height > 0 && height <= kArrowSize ? height : kArrowSize;
  unsigned char source[kArrowSize * 3] = {};
  unsigned char mask[kArrowSize * 3] = {};
  CutToSize(thick.source, w, h, source);
  CutToSize(thick.mask, w, h, mask);
  handle = BitmapCursor(d, source, mask, w, h, hotX, hotY);
  hidden = false;
  return this;
}

SCursorDefault::SCursorDefault() : active(false) {
  Display* const d = CurrentDisplay();
  if (d == nullptr) return;
  handle = XCreateFontCursor(d, XC_left_ptr);
  window = DefaultRootWindow(d);
}

// Unlike SCursor's, these mark the cursor active or not even when it has no handle.
void SCursorDefault::Set() {
  if (CurrentDisplay() == nullptr || window == 0) return;
  SCursor::Set();
  active = true;
}

void SCursorDefault::Free() {
  if (CurrentDisplay() == nullptr || window == 0) return;
  SCursor::Free();
  active = false;
}

}  // namespace quil::gui
