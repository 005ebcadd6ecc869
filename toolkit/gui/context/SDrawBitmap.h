// Server pixmaps: blank ones of the screen's depth, or made from XPM text.
#pragma once

#include <X11/Xlib.h>

#include "toolkit/data/datastring.h"

namespace quil::gui::context {

class SDrawBitmap {
 public:
  int width;    // meaningful only while a pixmap exists
  int height;
  bool flag;    // stored by Create, read by nobody
  Pixmap pixmap;  // owned; 0 when none

  SDrawBitmap();
  // Runs Create(xpm, w, h, flag).
  SDrawBitmap(void* xpm, int w, int h, bool createFlag);
  // These forms leave the bitmap empty.
  explicit SDrawBitmap(int);
  SDrawBitmap(int, int, int, int, void*);
  SDrawBitmap(const data::datastring<32, char>&, bool, int);
  virtual ~SDrawBitmap();
  SDrawBitmap(const SDrawBitmap&) = delete;
  SDrawBitmap& operator=(const SDrawBitmap&) = delete;

  virtual bool Use() { return false; }

  // Makes the pixmap, once: from the XPM data when given (its own size then replaces w
  // and h), else blank, w x h at the root depth. A second call does nothing.
  void Create(void* xpm, int w, int h, bool createFlag);
  void Create(int) {}
  void Create(int, int, int, int, void*) {}
  void Create(const data::datastring<32, char>&, bool, int) {}

  int Width() const { return pixmap != 0 ? width : 0; }
  int Height() const { return pixmap != 0 ? height : 0; }
};

// A bitmap with a mask index and a use flag for masked copies.
class SDrawBitmapMask : public SDrawBitmap {
 public:
  int maskIndex;
  bool use;

  SDrawBitmapMask();
  // maskIndex and use are left as they are; they stay 0 and false here.
  SDrawBitmapMask(unsigned char* xpm, int w, int h);
  explicit SDrawBitmapMask(int);
  SDrawBitmapMask(int, int, int, int, void*);
  SDrawBitmapMask(const data::datastring<32, char>&, bool, int);
  ~SDrawBitmapMask() override = default;

  bool Use() override { return use; }
  // The bitmap argument is not read.
  void SetMask(SDrawBitmap* mask, int index);
};

}  // namespace quil::gui::context
