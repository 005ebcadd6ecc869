/*
 * Decodes a PNG with libpng's simplified API: the begin call reads the header, the finish call
 * fills the buffer.
 */
#include "tests/support/PngFile.h"

#include <png.h>

namespace velgate::testing {

bool ReadPng(const std::string& path, PngPicture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = path + ": " + image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which computes from it: a 4 x 2 picture needs 24 bytes as RGB.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return true;
}

}  // namespace velgate::testing
