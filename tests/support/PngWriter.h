// Screenshots of tests as PNG files (through the host's libpng writer). Files go under
// $VELGATE_ARTIFACTS for a person to look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Declared as Xlib does, so this header brings in none of its macros.
struct _XImage;

namespace velgate::testing {

// CRC-32 as PNG chunks and zlib use it (zlib's crc32), for checksums of pictures; pass an
// earlier result as crc to continue over more bytes.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);

// Writes width x height pixels of 3 bytes (red, green, blue), rows top first. False when
// the size is not positive or the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgb);
// Writes a client image as read with XGetImage: a ZPixmap through its colour masks, a
// 1-bit image as black and white.
bool WritePng(const std::string& path, _XImage* image);

// $VELGATE_ARTIFACTS/name, with the folder created; empty when the variable is not set.
std::string ArtifactPath(const std::string& name);

}  // namespace velgate::testing
