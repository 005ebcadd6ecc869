// A client-side image over caller-supplied pixel memory, for SDrawing::DrawImage.
#pragma once

#include <X11/Xlib.h>

namespace quil::gui::context {

class SDrawImage {
 public:
  int width;      // at least 1
  int height;     // at least 1
  XImage* image;  // owned; null without a display
  void* buffer;   // owned from construction on: allocated with malloc, released with the image

  // Clears width x height x (bitsPerPixel / 8) bytes of buffer and wraps it in a ZPixmap
  // image of the root visual and depth. A width or height of 0 becomes 1.
  SDrawImage(void* pixels, int w, int h, int bytesPerLine, int bitsPerPixel);
  ~SDrawImage();
  SDrawImage(const SDrawImage&) = delete;
  SDrawImage& operator=(const SDrawImage&) = delete;
};

}  // namespace quil::gui::context
