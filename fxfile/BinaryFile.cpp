/*
 * Moves whole files between disk and a byte vector, reporting failure as false plus a message that
 * names the path.
 */
#include "fxfile/BinaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kMaxFileSize = 256u << 20;  // far above any preset or MIDI file

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool readBinaryFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = systemError("cannot open", path);
    return false;
  }
  // Cleared only once the file is open, so a failed open leaves the caller's old bytes, while a
  // later failure leaves what was read so far.
  bytes.clear();
  std::uint8_t buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Checked after each append, so at most one 64 KiB buffer goes past the limit before the read
    // is abandoned.
    if (bytes.size() > kMaxFileSize) {
      std::fclose(file);
      error = path + ": the file is too large";
      return false;
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = systemError("cannot read", path);
    return false;
  }
  return true;
}

bool writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::string temporary = path + ".partial";
  std::FILE* const file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = systemError("cannot write", path);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may be written out only at fclose, so its result counts as much as fwrite's.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = systemError("cannot write", path);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
