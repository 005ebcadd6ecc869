/*
 * Turns test pictures into PNG files and picks the folder for them. An X image is first flattened
 * to RGB bytes through its colour masks and then takes the same way as raw pixels: into an
 * RgbImage and on to the host's writePng. ArtifactPath stands apart from the writing; its empty
 * result means there is no folder to write to.
 */
#include "tests/support/PngWriter.h"

#include "host/PngWriter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace velgate::testing {

namespace {

// The position of the lowest set bit of mask and the number of its bits.
void MaskShape(unsigned long mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  // Without a set bit the first loop below would never end. For the mask 0xF800 the loops find
  // shift 11 and 5 bits.
  if (mask == 0) return;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++bits;
  }
}

unsigned char Channel(unsigned long pixel, unsigned long mask) {
  int shift = 0;
  int bits = 0;
  MaskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = (1ul << bits) - 1;
  // Scales so that the highest value of any width becomes 255: with 5 bits, 31 gives 255 and 16
  // gives 131.
  return static_cast<unsigned char>(value * 255 / top);
}

// Creates folder and its missing parents.
bool MakeFolders(const std::string& folder) {
  // Starts at 1 to pass over the slash of an absolute path, whose parent would be an empty name.
  // For "/tmp/a/b" the loop makes /tmp and /tmp/a, and the last call makes the folder itself;
  // those already there are fine.
  for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
    const std::string parent = folder.substr(0, at);
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc) {
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// The host's encoder writes the file, so screenshots of tests and of the host are one format.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb) {
  if (width <= 0 || height <= 0 || rgb == nullptr) return false;
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(rgb, rgb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::string error;
  return writePng(path, image, error);
}

bool WritePng(const std::string& path, _XImage* image) {
  if (image == nullptr || image->width <= 0 || image->height <= 0) return false;
  const bool mono = image->depth == 1;
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // A 1-bit pixmap comes without colour masks, and Channel returns 0 for an empty mask, so its
      // pixels are mapped to black or white here.
      if (mono) {
        const unsigned char v = pixel != 0 ? 255 : 0;
        rgb.insert(rgb.end(), {v, v, v});
        continue;
      }
      rgb.push_back(Channel(pixel, image->red_mask));
      rgb.push_back(Channel(pixel, image->green_mask));
      rgb.push_back(Channel(pixel, image->blue_mask));
    }
  }
  return WritePng(path, image->width, image->height, rgb.data());
}

std::string ArtifactPath(const std::string& name) {
  const char* const folder = std::getenv("VELGATE_ARTIFACTS");
  if (folder == nullptr || folder[0] == 0) return {};
  if (!MakeFolders(folder)) return {};
  return std::string(folder).append("/").append(name);
}

}  // namespace velgate::testing
