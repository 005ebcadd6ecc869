// Reads PNG files through libpng, for tests that check the pictures the host and the tests write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgate::testing {

struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel

  const std::uint8_t* pixel(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Any PNG libpng reads, converted to 8-bit RGB; false with a message in error otherwise.
bool ReadPng(const std::string& path, PngPicture& picture, std::string& error);

}  // namespace velgate::testing
