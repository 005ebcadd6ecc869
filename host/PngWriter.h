// Writes 8-bit RGB images as PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 3 bytes per pixel
};

// False with a message when the image is empty or does not hold width x height pixels, or the
// file cannot be written.
bool writePng(const std::string& path, const RgbImage& image, std::string& error);
