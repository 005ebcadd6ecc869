// Writes 8-bit RGB images as PNG files, with stored (uncompressed) deflate blocks, so that no
// compression library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 3 bytes per pixel
};

std::vector<std::uint8_t> encodePng(const RgbImage& image);
bool writePng(const std::string& path, const RgbImage& image, std::string& error);
