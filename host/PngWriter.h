// Writes 8-bit RGB images as PNG files, with stored (uncompressed) deflate blocks, so that no
// compression library is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 3 bytes per pixel
};

// CRC-32 as PNG chunks use it; pass an earlier result as crc to continue over more bytes.
std::uint32_t pngCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
// Adler-32 as zlib streams end with it.
std::uint32_t zlibAdler32(const std::uint8_t* data, std::size_t size);

std::vector<std::uint8_t> encodePng(const RgbImage& image);
bool writePng(const std::string& path, const RgbImage& image, std::string& error);
