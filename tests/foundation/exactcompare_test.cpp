#include "toolkit/data/ExactCompare.h"

#include <gtest/gtest.h>

namespace {

using quil::data::ExactCompare;

struct CompareCase {
  const char* lhs;
  const char* rhs;
  int mode;
  int expected;
};

TEST(ExactCompare, ModesAsATable) {
  const CompareCase cases[] = {
      // Null strings, in any mode.
      {nullptr, "a", -1, -1},
      {"a", nullptr, -1, 1},
      {nullptr, "a", 0, -1},
      {"a", nullptr, 15, 1},
      {nullptr, nullptr, 15, 0},
      // Mode -1: case-insensitive, signed characters, digits as themselves.
      {"B", "a", -1, 1},
      {"abc", "ABC", -1, 0},
      {"a1", "a2", -1, -1},
      {"1", "a", -1, -1},
      {"ab", "abc", -1, -1},
      {"abc", "ab", -1, 1},
      {"", "", -1, 0},
      {"\xe9", "a", -1, -1},  // a byte above 0x7f is negative
      // Mode -5: digits above everything else.
      {"1", "a", -5, 1},
      {"a", "1", -5, -1},
      {"B", "a", -5, 1},
      {"x9", "x10", -5, 1},  // still digit by digit
      {"Ab1", "aB1", -5, 0},
      // Mode 15: runs of digits by value, above other characters.
      {"a10", "a9", 15, 1},
      {"a9", "a10", 15, -1},
      {"a2", "a2", 15, 0},
      {"file", "file1", 15, -1},
      {"file1", "file", 15, 1},
      {"9", "a", 15, 1},
      {"A", "a", 15, 0},
      {"x007", "x7", 15, 1},  // equal numbers, then the strings advance by one character
      {"n99999999999999999999999", "n99999999999999999999998", 15, 1},
      // Modes that call everything equal.
      {"x", "y", 0, 0},
      {"x", "y", 2, 0},
      {"x", "y", 14, 0},
      {"abc", "", 8, 0},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(ExactCompare(c.lhs, c.rhs, c.mode), c.expected)
        << (c.lhs ? c.lhs : "(null)") << " vs " << (c.rhs ? c.rhs : "(null)") << " mode " << c.mode;
  }
}

TEST(ExactCompare, SamePointerIsEqualInEveryMode) {
  const char* const text = "same";
  for (const int mode : {-5, -3, -1, 0, 1, 15, 99}) EXPECT_EQ(ExactCompare(text, text, mode), 0) << mode;
}

TEST(ExactCompare, OtherModesFollowStrcasecmp) {
  for (const int mode : {-3, 1, 3, 13, 16, 99}) {
    EXPECT_LT(ExactCompare("x", "Y", mode), 0) << mode;
    EXPECT_GT(ExactCompare("b", "A", mode), 0) << mode;
    EXPECT_EQ(ExactCompare("ABC", "abc", mode), 0) << mode;
  }
}

}  // namespace
