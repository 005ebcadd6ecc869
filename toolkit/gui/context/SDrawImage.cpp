/*
 * Zeroes a caller's pixel buffer, wraps it in an XImage and releases both at the end. The
 * constructor takes the buffer over even when no image results, so the destructor must choose
 * between two ways of freeing it, and only one may run.
 */
#include "toolkit/gui/context/SDrawImage.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/gui/XConnection.h"

namespace quil::gui::context {

SDrawImage::SDrawImage(void* pixels, int w, int h, int bytesPerLine, int bitsPerPixel)
    : width(w == 0 ? 1 : w), height(h == 0 ? 1 : h), image(nullptr), buffer(pixels) {
  if (buffer != nullptr && width > 0 && height > 0 && bitsPerPixel > 0) {
    // At 32 bits per pixel, a 2 x 3 image clears 2 * 3 * 4 = 24 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              static_cast<std::size_t>(bitsPerPixel >> 3);
    std::memset(buffer, 0, bytes);
  }
  Display* const display = CurrentDisplay();
  // The buffer stays owned on this path too.
  if (display == nullptr || width < 0 || height < 0) return;
  const int screen = DefaultScreen(display);
  image = XCreateImage(display, DefaultVisual(display, screen),
                       static_cast<unsigned int>(DefaultDepth(display, screen)), ZPixmap, 0,
                       static_cast<char*>(buffer), static_cast<unsigned int>(width),
                       static_cast<unsigned int>(height), bitsPerPixel, bytesPerLine);
}

SDrawImage::~SDrawImage() {
  if (image != nullptr) {
    XDestroyImage(image);  // frees buffer with it
  } else {
    std::free(buffer);
  }
  image = nullptr;
  buffer = nullptr;
}

}  // namespace quil::gui::context
