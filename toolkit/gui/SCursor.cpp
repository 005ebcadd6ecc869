#include "toolkit/gui/SCursor.h"

#include <X11/cursorfont.h>

#include "toolkit/gui/XConnection.h"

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

// The one place that turns a source and mask pair into a cursor.
Cursor BitmapCursor(Display* d, const unsigned char* source, const unsigned char* mask, int w, int h, int hotX,
                    int hotY) {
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

SCursor* SCursor::Create(context::SDrawBitmap*, context::SDrawBitmap*, int, int) {
  // Bitmap cursors need the drawing layer's bitmaps; nothing in the plug-in makes one.
  hidden = false;
  return this;
}

SCursor* SCursor::Create(void*, void*, int width, int height, int hotX, int hotY) {
  Display* const d = CurrentDisplay();
  if (d == nullptr || handle != 0) return this;
  static const ThickArrow thick;
  const int w = width > 0 && width <= kArrowSize ? width : kArrowSize;
  const int h = height > 0 && height <= kArrowSize ? height : kArrowSize;
  if (w == kArrowSize) handle = BitmapCursor(d, thick.source, thick.mask, w, h, hotX, hotY);
  hidden = false;
  return this;
}

SCursorDefault::SCursorDefault() : active(false) {
  Display* const d = CurrentDisplay();
  if (d == nullptr) return;
  handle = XCreateFontCursor(d, XC_left_ptr);
  window = DefaultRootWindow(d);
}

void SCursorDefault::Set() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  if (handle != 0) XDefineCursor(d, window, handle);
  active = true;
}

void SCursorDefault::Free() {
  Display* const d = CurrentDisplay();
  if (d == nullptr || window == 0) return;
  if (handle != 0) XUndefineCursor(d, window);
  XFlush(d);
  hidden = false;
  active = false;
}

}  // namespace quil::gui
