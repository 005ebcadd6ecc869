/*
 * Gathers the kernel's identification into one fixed buffer and judges its release number.
 * QueryFeaturesFrom reads each file through ReadOnce, adds it with AppendText and passes the
 * release to ReleaseQualifies. Support is assumed at the start and withdrawn only by a release
 * that was read and is too low, so a folder without readable files leaves supported true and the
 * text empty.
 */
#include "toolkit/system/SOperatingSystemData.h"

#include <cstdio>
#include <string.h>

#include <cstring>

#include "toolkit/system/CLocaleNumber.h"

namespace quil::system {

static constexpr int kOsFileReadLimit = 4096;

SOperatingSystemData::SOperatingSystemData() : text(), supported(false) {}

bool SOperatingSystemData::QueryFeatures() { return QueryFeaturesFrom("/proc/sys/kernel/"); }

// One read of at most kOsFileReadLimit bytes into buffer (terminated). Returns the bytes read,
// or -1 when the file cannot be opened.
static int ReadOnce(const char* path, char (&buffer)[kOsFileReadLimit + 1]) {
  std::FILE* const file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  const std::size_t got = std::fread(buffer, 1, kOsFileReadLimit, file);
  std::fclose(file);
  buffer[got] = 0;
  return static_cast<int>(got);
}

bool SOperatingSystemData::QueryFeaturesFrom(const char* directory) {
  supported = true;
  text[0] = 0;
  static const char* const kFiles[] = {"ostype", "osrelease", "version"};
  for (const char* const name : kFiles) {
    char path[1024];
    const int pathLength = std::snprintf(path, sizeof path, "%s%s", directory, name);
    // snprintf returns the length it needed, so a value of 1024 or more means the path was cut and
    // would name another file.
    if (pathLength < 0 || pathLength >= static_cast<int>(sizeof path)) continue;
    char buffer[kOsFileReadLimit + 1];
    const int got = ReadOnce(path, buffer);
    // A file that is missing, empty or too long for one read is skipped.
    if (got <= 0 || got >= kOsFileReadLimit) continue;
    AppendText(buffer);
    if (std::strcmp(name, "osrelease") == 0 && !ReleaseQualifies(buffer)) supported = false;
  }
  return true;
}

bool SOperatingSystemData::ReleaseQualifies(const char* release) {
  if (release == nullptr) return true;
  const double version = ParseDoubleC(release, nullptr);
  // 2.4f widens to slightly more than the double 2.4, so "2.4.20", read as 2.4, fails, while
  // "2.6.22", read as 2.6, passes. Text without a leading number reads as 0 and fails.
  return !(version < static_cast<double>(2.4f));
}

void SOperatingSystemData::AppendText(const char* piece) {
  const std::size_t used = std::strlen(text);
  // One byte stays reserved for the terminator; once 255 characters are stored, room is 0 and
  // further pieces add nothing.
  const std::size_t room = kTextSize - 1 - used;
  const std::size_t length = strnlen(piece, room);
  std::memcpy(text + used, piece, length);
  text[used + length] = 0;
}

}  // namespace quil::system
