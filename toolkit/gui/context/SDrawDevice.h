// The drawables a drawing paints into: a window (or any drawable) with its own GC, and a
// memory device over a bitmap's pixmap.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui::context {

class SDrawBitmap;
class SDrawBrush;
class SDrawFont;
class SDrawPen;

class SDrawDevice {
 public:
  Drawable drawable;  // 0 when unset
  GC gc;              // created and owned by the device; null when unset

  SDrawDevice();
  // Creates a GC in the server's default state on the drawable. Drawable 0 (a control
  // without a window) gives a device that draws nothing.
  explicit SDrawDevice(Drawable target);
  virtual ~SDrawDevice();
  SDrawDevice(const SDrawDevice&) = delete;
  SDrawDevice& operator=(const SDrawDevice&) = delete;

  virtual GC Get() { return gc; }
  virtual Drawable GetDrawable() { return drawable; }

  // Line width, dashing, caps, joins and foreground of the GC; 0 for a null pen.
  int SetPen(SDrawPen* pen);
  // The font's server font; 0 for a null font. A font without a server font of its own
  // leaves the GC's font.
  int SetFont(SDrawFont* font);
  // The brush's effective colour as foreground; 0 for a null brush.
  int SetBrush(SDrawBrush* brush);

 private:
  // The display to change the GC's attributes on; null without a GC or a display.
  Display* GcDisplay();
};

// A device over a bitmap's pixmap, with its own GC on that pixmap. The base device stays
// empty; the bitmap is not owned.
class SDrawMemoryDevice : public SDrawDevice {
 public:
  SDrawDevice* parent;  // the device it was made for; kept, not used, not owned
  SDrawBitmap* bitmap;  // not owned
  GC ownGc;             // owned; null without a bitmap

  SDrawMemoryDevice(SDrawDevice* parentDevice, SDrawBitmap* target);
  ~SDrawMemoryDevice() override;

  GC Get() override { return ownGc; }
  // The bitmap's pixmap; 0 without a bitmap, which makes the device draw nothing.
  Drawable GetDrawable() override;

  // Moves the device to another bitmap with a fresh GC; a null bitmap is ignored.
  void Select(SDrawBitmap* target);

 private:
  void CreateOwnGc();
  void FreeOwnGc();
};

}  // namespace quil::gui::context
