#include "toolkit/data/ExactCompare.h"

#include <strings.h>

#include <cctype>
#include <cstdint>

namespace quil::data {

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static int LowerSigned(char c) {
  return static_cast<signed char>(std::tolower(static_cast<unsigned char>(c)));
}

// Mode -1: digits as themselves, everything else lower-cased.
static std::int64_t CaseFoldedValue(const char* p) { return IsDigit(*p) ? *p : LowerSigned(*p); }

// Mode -5: digits rank above every other character.
static std::int64_t DigitsHighValue(const char* p) { return IsDigit(*p) ? *p + 256 : LowerSigned(*p); }

// Mode 15: the run of digits starting here counts as its number plus 256 (saturating, so
// very long runs stay ordered above shorter numbers rather than wrapping).
static std::int64_t NumericValue(const char* p) {
  if (!IsDigit(*p)) return LowerSigned(*p);
  constexpr std::int64_t kCap = INT64_MAX / 16;
  std::int64_t number = 0;
  for (; IsDigit(*p); ++p) {
    number = number * 10 + (*p - '0');
    if (number > kCap) number = kCap;
  }
  return number + 256;
}

static int CompareBy(const char* lhs, const char* rhs, std::int64_t (*value)(const char*)) {
  for (;; ++lhs, ++rhs) {
    if (*lhs == 0) return *rhs == 0 ? 0 : -1;
    if (*rhs == 0) return 1;
    const std::int64_t l = value(lhs);
    const std::int64_t r = value(rhs);
    if (l != r) return l < r ? -1 : 1;
  }
}

static bool AlwaysEqualMode(int mode) { return mode >= 0 && mode <= 14 && mode % 2 == 0; }

int ExactCompare(const char* lhs, const char* rhs, int mode) {
  if (lhs == rhs) return 0;
  if (lhs == nullptr) return -1;
  if (rhs == nullptr) return 1;
  if (mode == -1) return CompareBy(lhs, rhs, CaseFoldedValue);
  if (mode == -5) return CompareBy(lhs, rhs, DigitsHighValue);
  if (mode == 15) return CompareBy(lhs, rhs, NumericValue);
  if (AlwaysEqualMode(mode)) return 0;
  return strcasecmp(lhs, rhs);
}

}  // namespace quil::data
