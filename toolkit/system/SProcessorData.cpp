/*
 * Extracts the processor's description from a cpuinfo text by substring search, then settles the
 * processor count. QueryRegistryFrom loads the start of the file and hands it to ParseCpuInfo,
 * which fills the fields with the help of ValueText, RoundMHz and FeatureBits. Each search takes
 * the first match, so where processors differ, the first entry that has the key decides.
 */
#include "toolkit/system/SProcessorData.h"

#include <cpuid.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/system/CLocaleNumber.h"

namespace quil::system {

static constexpr int kCpuInfoReadLimit = 2048;

SProcessorData::SProcessorData() : count(0), mhz(0), features(0), vendor(), model() {}

bool SProcessorData::QueryFeatures() {
  QueryRegistry();
  return true;
}

bool SProcessorData::QueryRegistry() { return QueryRegistryFrom("/proc/cpuinfo"); }

bool SProcessorData::QueryRegistryFrom(const char* path) {
  // Cleared before the file is opened, so a failed read reports no clock and no extensions; count,
  // vendor and model keep their earlier values.
  mhz = 0;
  features = 0;
  std::FILE* const file = std::fopen(path, "r");
  if (file == nullptr) {
    std::fputs("Error: Reading /proc/cpuinfo failed (not found).", stderr);
    return false;
  }
  char buffer[kCpuInfoReadLimit + 1];
  const std::size_t got = std::fread(buffer, 1, kCpuInfoReadLimit, file);
  std::fclose(file);
  if (got == 0) {
    std::fputs("Error: Reading /proc/cpuinfo failed (no data).", stderr);
    return false;
  }
  buffer[got] = 0;
  return ParseCpuInfo(buffer);
}

// The value of a "key : value" line: from the second character after the first ':' that
// follows the key up to the end of the line, cut to fit out. Empty when the key or the
// colon is missing or nothing follows the colon on its line.
static void ValueText(const char* text, const char* key, char* out, std::size_t outSize) {
  out[0] = 0;
  const char* const at = std::strstr(text, key);
  if (at == nullptr) return;
  const char* const colon = std::strchr(at, ':');
  if (colon == nullptr || colon[1] == 0 || colon[1] == '\n') return;
  // Skips the colon and the blank after it, so "cpu MHz : 2400.000" yields "2400.000". The test
  // above ensures that colon[1] is a real character, which keeps start within the string, at the
  // terminator at the furthest.
  const char* const start = colon + 2;
  const std::size_t lineLength = std::strcspn(start, "\n");
  const std::size_t length = lineLength < outSize - 1 ? lineLength : outSize - 1;
  std::memcpy(out, start, length);
  out[length] = 0;
}

// The clock text through single precision to the nearest whole number, halves to even.
static int RoundMHz(const char* value) {
  const float clock = static_cast<float>(ParseDoubleC(value, nullptr));
  const float rounded = std::nearbyint(clock);
  // Converting a float outside the int range is undefined, so such values become 0, and the
  // negated form catches NaN too. INT_MAX rounds up to 2147483648 as a float, hence the strict
  // comparison at the upper end.
  if (!(rounded >= static_cast<float>(INT_MIN) && rounded < static_cast<float>(INT_MAX))) return 0;
  return static_cast<int>(rounded);
}

static unsigned int FeatureBits(const char* text) {
  unsigned int bits = 0;
  if (std::strstr(text, "mmx") != nullptr) bits |= SProcessorData::kFeatureMMX;
  if (std::strstr(text, "3dnow") != nullptr) bits |= SProcessorData::kFeature3DNow;
  // The search also matches inside longer names: a text with only "sse2" sets both bits, 2 | 4 =
  // 6.
  if (std::strstr(text, "sse") != nullptr) bits |= SProcessorData::kFeatureSSE;
  if (std::strstr(text, "sse2") != nullptr) bits |= SProcessorData::kFeatureSSE2;
  return bits;
}

bool SProcessorData::ParseCpuInfo(const char* text) {
  mhz = 0;
  features = 0;
  vendor[0] = 0;
  model[0] = 0;
  if (text == nullptr) return true;

  if (const char* const at = std::strstr(text, "vendor_id")) {
    // A blank in the format matches any run of white space, tabs included. The width of 255 leaves
    // room for the terminator, and reading stops at the first white space.
    if (std::sscanf(at, "vendor_id : %255s", vendor) != 1) vendor[0] = 0;
  }
  ValueText(text, "model name", model, sizeof model);
  if (std::strstr(text, "cpu MHz") != nullptr) {
    char clock[kTextSize];
    ValueText(text, "cpu MHz", clock, sizeof clock);
    mhz = RoundMHz(clock);
  }
  features = FeatureBits(text);

  const char* const processor = std::strstr(text, "processor");
  if (processor == nullptr) return true;
  // A first entry of "processor : 0" stores 0, which sends control on to the fallbacks below; a
  // positive number is kept as the count.
  std::sscanf(processor, "processor : %i", &count);
  if (count > 0) return true;

  if (const char* const cores = std::strstr(text, "cpu cores")) {
    std::sscanf(cores, "cpu cores : %i", &count);
  } else {
    count = OnlineProcessorCount();
  }
  return true;
}

int SProcessorData::HyperThreadingCount(unsigned int eax, unsigned int ebx, unsigned int edx) {
  if (edx == 0) return 0;
  // Bits 8 to 11 of EAX hold the family: 0x0F29 shifted right by 8 and masked gives 15 and goes
  // on, while 0x06F0 gives 6 and returns 0.
  if (((eax >> 8) & 0xFu) != 15u) return 0;
  if ((edx & (1u << 28)) == 0) return 0;
  const int logical = static_cast<int>((ebx >> 16) & 0xFFu);
  return logical > 1 ? logical : 0;
}

int SProcessorData::OnlineProcessorCount() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which becomes 0 here.
  int result = online > 0 && online <= INT_MAX ? static_cast<int>(online) : 0;
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // __get_cpuid returns 0 when the leaf is not supported; the sysconf result then stands.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    const int logical = HyperThreadingCount(eax, ebx, edx);
    if (logical > 0) result = logical;
  }
  return result;
}

}  // namespace quil::system
