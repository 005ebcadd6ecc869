/*
 * Turns an image in memory into a PNG file and removes the file again when writing fails. writePng
 * checks the image, prepares the row pointers and owns the file, while writeRows makes the libpng
 * calls and reports failure as false. The split keeps the vector and the strings in a function
 * that libpng's error jump does not leave.
 */
#include "host/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// libpng reports errors through a longjmp back into writeRows; the message is kept for the caller.
void onPngError(png_structp png, png_const_charp message) {
  // This is the &error that writeRows registered. An error handler must not return to libpng,
  // hence the jump at the end.
  auto* const error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

// An empty handler keeps libpng's warnings off standard error.
void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Kept free of C++ objects with destructors, since libpng's errors jump out of it.
bool writeRows(std::FILE* file, const RgbImage& image, std::vector<png_bytep>& rows, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Both pointers are set before setjmp and not changed until the clean-up, so they still hold
  // their values when an error jumps back here.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const RgbImage& image, std::string& error) {
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
  // A 640 x 480 image needs 1920 bytes a row and 921600 in all; writeRows relies on this, since
  // libpng gets bare row pointers.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != rowBytes * static_cast<std::size_t>(image.height)) {
    error = path + ": no image to write";
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + y * rowBytes);
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  std::string pngError;
  const bool written = writeRows(file, image, rows, pngError);
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = path + ": cannot write the PNG: " + (written ? std::string(std::strerror(errno)) : pngError);
    std::remove(path.c_str());
    return false;
  }
  return true;
}
