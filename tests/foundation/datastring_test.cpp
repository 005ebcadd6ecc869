/*
 * Checks a growable, zero-terminated string class, built here with steps of 32 and 8 bytes, by
 * reading its raw fields as well as its text. Length counts the terminator, so an empty string has
 * length 1, and capacity is a whole number of steps. The tests put text through appending,
 * formatting, clearing, copying, assigning and splitting, compare the result with sizes worked out
 * beforehand, and use ExpectConsistent to confirm that the fields still agree with each other.
 */
#include "toolkit/data/datastring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using String32 = quil::data::datastring<32, char>;
using String8 = quil::data::datastring<8, char>;

// The record's invariants, which every operation must keep.
template <typename S>
void ExpectConsistent(const S& s) {
  // A failed ASSERT leaves only this helper, and the calling test carries on. It comes first
  // because the checks below read through the buffer.
  ASSERT_NE(s.buffer, nullptr);
  EXPECT_EQ(s.capacity % s.step, 0u);
  EXPECT_GE(s.capacity, s.step);
  EXPECT_LE(s.length, s.capacity);
  // Length is unsigned and must be at least 1, or this index wraps far outside the buffer.
  // Together with the strlen check it also rules out a zero character inside the text.
  EXPECT_EQ(s.buffer[s.length - 1], 0);
  EXPECT_EQ(std::strlen(s.buffer), s.length - 1);
  EXPECT_EQ(s.Size(), s.length - 1);
  EXPECT_EQ(s.Text(), s.buffer);
}

TEST(DataString, DefaultIsEmptyWithOneStep) {
  const String32 s;
  EXPECT_EQ(s.step, 32u);
  EXPECT_EQ(s.capacity, 32u);
  EXPECT_EQ(s.length, 1u);
  for (unsigned int i = 0; i < s.capacity; ++i) EXPECT_EQ(s.buffer[i], 0) << i;
  const String8 small;
  EXPECT_EQ(small.step, 8u);
  EXPECT_EQ(small.capacity, 8u);
}

// Successive appends of n characters and the capacity and length after each.
struct GrowthCase {
  std::vector<unsigned int> appends;
  unsigned int capacity;
  unsigned int length;
};

// Capacity is the smallest multiple of the step that holds the text and its terminator: 40
// characters need 41 bytes and take 64, and 24 more need 65 and take 96.
TEST(DataString, GrowsBySmallestWholeStep) {
  const GrowthCase cases[] = {
      {{40}, 64, 41},
      {{40, 24}, 96, 65},
      {{31}, 32, 32},     // exactly full
      {{31, 1}, 64, 33},  // one more character needs the next step
      {{32}, 64, 33},
      {{10, 10, 10, 1}, 32, 32},
      {{100}, 128, 101},
  };
  for (const GrowthCase& c : cases) {
    String32 s;
    std::string expected;
    char next = 'a';
    for (const unsigned int n : c.appends) {
      // Each piece gets its own letter, so pieces that were lost, swapped or overwritten show up
      // in the text and not only in the length.
      const std::string piece(n, next++);
      s.Append(piece.c_str());
      expected += piece;
    }
    EXPECT_EQ(s.capacity, c.capacity) << expected;
    EXPECT_EQ(s.length, c.length) << expected;
    EXPECT_EQ(std::string(s.buffer), expected);
    ExpectConsistent(s);
  }
}

TEST(DataString, EightByteStepGrowsInEights) {
  String8 s;
  s.Append('x');
  EXPECT_EQ(s.capacity, 8u);
  s.Append("1234567");  // 8 characters: needs 9 bytes
  EXPECT_EQ(s.capacity, 16u);
  EXPECT_EQ(s.length, 9u);
  // A size of 8 keeps 123456 of the nine digits. The 8 characters already there, these 6 and the
  // terminator make 15 bytes, so the capacity stays at 16.
  s.Append(8, "%d", 123456789);  // at most 6 characters
  EXPECT_STREQ(s.buffer, "x1234567123456");
  EXPECT_EQ(s.capacity, 16u);
  ExpectConsistent(s);
}

TEST(DataString, NullAndZeroCharacterChangeNothing) {
  String32 s;
  s.Append("abc");
  // A stored zero character would count in length but end the text for strlen, and the two would
  // no longer agree.
  s.Append(static_cast<const char*>(nullptr)).Append('\0');
  EXPECT_STREQ(s.buffer, "abc");
  EXPECT_EQ(s.length, 4u);
  // Unlike appending null, assigning null does change the string: it empties it.
  s = static_cast<const char*>(nullptr);
  EXPECT_STREQ(s.buffer, "");
  ExpectConsistent(s);
}

// Formatting keeps at most size - 2 characters, whether constructing or appending.
struct FormatCase {
  unsigned int size;
  std::string argument;
  // In the append cases this is the added part alone; the loop there puts "ab" in front of it.
  std::string expected;
  unsigned int capacity;
};

// The constructor's capacity follows the size argument, not the finished text: size 33 gives 64
// although "x (Tooltip)" needs only 12 bytes.
TEST(DataString, FormattingConstructorLimits) {
  const std::string name70(70, 'n');
  const FormatCase cases[] = {
      {64, name70, (name70 + " (Tooltip)").substr(0, 62), 64},
      {64, "Copy", "Copy (Tooltip)", 64},
      {16, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmn", 32},
      {2, "abc", "", 32},
      {33, "x", "x (Tooltip)", 64},
  };
  for (const FormatCase& c : cases) {
    const String32 s(c.size, "%s (Tooltip)", c.argument.c_str());
    EXPECT_EQ(std::string(s.buffer), c.expected) << c.size;
    EXPECT_EQ(s.capacity, c.capacity) << c.size;
    EXPECT_EQ(s.length, c.expected.size() + 1) << c.size;
    ExpectConsistent(s);
  }
}

// Appending grows by the text really added. With size 64, "ab" and 40 characters need 43 bytes and
// take 64, where making room for the full size, 3 + 64 = 67 bytes, would take 96.
TEST(DataString, FormattingAppendLimits) {
  const std::string text40(40, 't');
  const FormatCase cases[] = {
      {16, text40, text40.substr(0, 14), 32},
      {64, text40, text40, 64},  // "ab" + 40: 43 bytes
      {42, text40, text40, 64},
      {41, text40, text40.substr(0, 39), 64},
      {3, text40, "t", 32},
  };
  for (const FormatCase& c : cases) {
    String32 s;
    s.Append("ab").Append(c.size, "%s", c.argument.c_str());
    EXPECT_EQ(std::string(s.buffer), "ab" + c.expected) << c.size;
    EXPECT_EQ(s.capacity, c.capacity) << c.size;
    ExpectConsistent(s);
  }
}

TEST(DataString, FormatsNumbers) {
  String32 s(32, "%d:%02x", -7, 10);
  EXPECT_STREQ(s.buffer, "-7:0a");
  s.Append(16, " %u", 42u).Append(':');
  EXPECT_STREQ(s.buffer, "-7:0a 42:");
  EXPECT_EQ(s.length, 10u);
}

TEST(DataString, ClearAndInitialize) {
  String32 s;
  s.Append(std::string(70, 'c').c_str());
  ASSERT_EQ(s.capacity, 96u);
  // False empties the text but keeps the grown buffer; true, below, also goes back to a single
  // step.
  s.Clear(false);
  EXPECT_EQ(s.capacity, 96u);
  EXPECT_EQ(s.length, 1u);
  EXPECT_STREQ(s.buffer, "");
  s.Append("again");
  s.Clear(true);
  EXPECT_EQ(s.capacity, 32u);
  EXPECT_EQ(s.length, 1u);
  ExpectConsistent(s);

  // The requested size is rounded up to whole steps with nothing added for a terminator: 32 stays
  // 32, while 33 becomes 64 or 40. A size of 0 still gives one step.
  const struct {
    unsigned int size;
    unsigned int capacity32;
    unsigned int capacity8;
  } sizes[] = {{0, 32, 8}, {1, 32, 8}, {8, 32, 8}, {9, 32, 16}, {32, 32, 32}, {33, 64, 40}, {512, 512, 512}};
  for (const auto& c : sizes) {
    String32 wide;
    wide.Append("text");
    wide.Initialize(c.size);
    EXPECT_EQ(wide.capacity, c.capacity32) << c.size;
    EXPECT_EQ(wide.length, 1u);
    // The whole capacity has to be zero, not just the first byte, so nothing of the earlier "text"
    // is left behind.
    for (unsigned int i = 0; i < wide.capacity; ++i) ASSERT_EQ(wide.buffer[i], 0);
    String8 narrow;
    narrow.Initialize(c.size);
    EXPECT_EQ(narrow.capacity, c.capacity8) << c.size;
  }
}

TEST(DataString, CopiesTakeTheGrowthRuleOfTheirLength) {
  String32 big;
  big.Append(std::string(70, 'b').c_str());
  big.Clear(false);
  big.Append("short");
  // The source still holds 96 bytes from its 70 characters, but the copy is sized for the 6 bytes
  // of "short" and takes one step.
  const String32 copy(big);
  EXPECT_STREQ(copy.buffer, "short");
  EXPECT_EQ(copy.capacity, 32u);
  EXPECT_NE(copy.buffer, big.buffer);

  String32 target;
  target = big;
  EXPECT_STREQ(target.buffer, "short");
  const String32& alias = target;
  target = alias;  // self-assignment keeps the text
  EXPECT_STREQ(target.buffer, "short");
  // Changing the source afterwards shows that the assigned string has a buffer of its own.
  big.Append("!");
  EXPECT_STREQ(target.buffer, "short");
  ExpectConsistent(target);
}

TEST(DataString, AssignmentReplacesTextAndChains) {
  String32 s;
  s.Append(std::string(40, 'z').c_str());
  (s = "name").Append(": ").Append('x');
  EXPECT_STREQ(s.buffer, "name: x");
  EXPECT_EQ(s.capacity, 64u);  // capacity never shrinks on assignment
  ExpectConsistent(s);
}

TEST(DataString, OwnTextAsSourceIsSafe) {
  String32 s;
  s.Append("abcdef");
  // The source points into the string's own buffer, so clearing or freeing that buffer before the
  // text is read would lose it.
  s = s.buffer + 2;
  EXPECT_STREQ(s.buffer, "cdef");
  s = s.buffer;
  EXPECT_STREQ(s.buffer, "cdef");
  s.Append(s.buffer);  // fits in place
  EXPECT_STREQ(s.buffer, "cdefcdef");
  // The text doubles from 8 to 16, 32 and 64 characters. The first pass still fits in 32 bytes;
  // the second needs 33 and the third 65, so those two must keep the old buffer readable until it
  // is copied.
  for (int i = 0; i < 3; ++i) s.Append(s.buffer);  // grows while reading its own buffer
  EXPECT_EQ(std::string(s.buffer), std::string("cdefcdef") + "cdefcdef" + "cdefcdefcdefcdef" +
                                       "cdefcdefcdefcdefcdefcdefcdefcdef");
  ExpectConsistent(s);
}

struct TokenizeCase {
  // Only a pointer is held, so the text must outlive the case; that is why longText is a named
  // variable and not a temporary.
  const char* text;
  const char* delimiters;
  std::vector<std::string> pieces;
};

// Runs of delimiters count as one and produce no empty pieces, so ",a,,b," gives two. With an
// empty or null delimiter list the whole text is one piece.
TEST(DataString, TokenizeFollowsStrtokRules) {
  const std::string longText = std::string(50, 'L') + ",s";
  const TokenizeCase cases[] = {
      {",a,,b,", ",", {"a", "b"}},
      {"one two\tthree", " \t", {"one", "two", "three"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"whole", ",", {"whole"}},
      {"whole", "", {"whole"}},
      {"whole", nullptr, {"whole"}},
      {longText.c_str(), ",", {std::string(50, 'L'), "s"}},
  };
  for (const TokenizeCase& c : cases) {
    String32 s;
    s.Append(c.text);
    // The vector starts with one entry to show that pieces are added behind what is there and that
    // the returned count covers only the new ones.
    std::vector<String32> tokens(1);
    tokens[0].Append("kept");
    const int count = s.Tokenize(tokens, c.delimiters);
    ASSERT_EQ(count, static_cast<int>(c.pieces.size())) << s.buffer;
    ASSERT_EQ(tokens.size(), c.pieces.size() + 1);
    EXPECT_STREQ(tokens[0].buffer, "kept");
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(std::string(tokens[i + 1].buffer), c.pieces[i]);
      ExpectConsistent(tokens[i + 1]);
    }
    // strtok itself writes zeros into the text it splits, so a split made directly on the string's
    // buffer would fail here.
    EXPECT_EQ(std::string(s.buffer), std::string(c.text));  // the source is untouched
  }
}

}  // namespace
