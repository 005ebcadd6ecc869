/*
 * Checks a subtract-with-borrow random generator against exact values. Seeding fills three lags, a
 * spare word and a carry; each step combines the two oldest lags with the carry, shifts the lags
 * along and returns the new lag plus a constant. The tests follow this state from seeding through
 * single steps, then look at the spread of a long run.
 */
#include "toolkit/math/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using quil::math::random::generator::SRandom;
using quil::math::random::generator::SRandomMarsaglia;

// The seed here is compared with the generator's current value, not with its seed field.
struct Lags {
  unsigned int seed, x1, x2, x3, spare, carry;
};

void ExpectLags(const SRandomMarsaglia& g, const Lags& l) {
  EXPECT_EQ(g.current, l.seed);
  EXPECT_EQ(g.x1, l.x1) << l.seed;
  EXPECT_EQ(g.x2, l.x2) << l.seed;
  EXPECT_EQ(g.x3, l.x3) << l.seed;
  EXPECT_EQ(g.spare, l.spare) << l.seed;
  EXPECT_EQ(g.carry, l.carry) << l.seed;
  EXPECT_EQ(g.seed, 314159265u);  // the lags restart, the seed field stays
}

TEST(RandomMarsaglia, SeedSetsTheLagsAndCarry) {
  // The default lags are those of seed 0 XORed with the seed, 0x12b9b0a1: 0x1f123bb5 becomes
  // 0x0dab8b14.
  const Lags byDefault{314159265u, 0x0dab8b14u, 0x0723e544u, 0x124f1378u, 0x51d50a48u, 0};
  const Lags zero{0u, 0x1f123bb5u, 0x159a55e5u, 0x00f6a3d9u, 0x436cbae9u, 1};  // x2 > x3: a carry
  ExpectLags(SRandomMarsaglia(), byDefault);  // as if seeded with 314159265
  SRandomMarsaglia g;
  g.Seed(0);
  ExpectLags(g, zero);
  g.Seed(314159265u);
  ExpectLags(g, byDefault);

  SRandom& base = g;
  // The qualified call runs the base version, which does set the seed field.
  base.SRandom::Seed(7);
  EXPECT_EQ(g.seed, 7u);
  EXPECT_EQ(g.current, 7u);
}

// Worked through by hand from the seed's lags.
TEST(RandomMarsaglia, SequenceFromTheDefaultSeed) {
  // The first step gives 0x0723e544 - 0x0dab8b14 - 18 = 0xf9785a1e and sets the carry, which the
  // second step subtracts along with x1. Each value is its lag plus 1489463708, modulo 2^32.
  const struct {
    unsigned int value;
    unsigned int carry;
    unsigned int lag;
  } expected[] = {
      {0x523fc3bau, 1, 0xf9785a1eu},  // x2 < x1: borrow
      {0x63f297cfu, 0, 0x0b2b2e33u},
      {0x3ff0b042u, 0, 0xe72946a6u},
      {0x6a7a3d9fu, 1, 0x11b2d403u},
  };
  SRandomMarsaglia g;
  unsigned int previousX2 = g.x2;
  unsigned int previousX3 = g.x3;
  for (const auto& e : expected) {
    const int value = g.Integer();
    EXPECT_EQ(static_cast<unsigned int>(value), e.value);
    EXPECT_EQ(g.current, e.value);
    EXPECT_EQ(g.carry, e.carry);
    EXPECT_EQ(g.x1, previousX2);
    EXPECT_EQ(g.x2, previousX3);
    EXPECT_EQ(g.x3, e.lag);
    EXPECT_EQ(g.spare, 69069u);
    previousX2 = g.x2;
    previousX3 = g.x3;
  }
}

// Only a strictly greater x2 avoids the borrow, so 5 - 5 - 18 wraps to 4294967278.
TEST(RandomMarsaglia, EqualityTakesTheBorrowBranch) {
  SRandomMarsaglia g;
  g.x1 = 5;
  g.carry = 0;
  g.x2 = 5;  // x2 == carry + x1
  g.x3 = 11;
  g.Integer();
  EXPECT_EQ(g.x3, 4294967278u);
  EXPECT_EQ(g.carry, 1u);
  EXPECT_EQ(g.current, 4294967278u + 1489463708u);

  g.x1 = 0xffffffffu;  // carry + x1 wraps to 0, so x2 = 1 is greater
  g.carry = 1;
  g.x2 = 1;
  g.Integer();
  EXPECT_EQ(g.x3, 1u);
  EXPECT_EQ(g.carry, 0u);
}

// Floats lie in [-0.5, 0.5], cover the range, follow the sign and order of the integers of
// the same sequence, and hardly repeat; integers hardly repeat either.
TEST(RandomMarsaglia, FloatsAndIntegersSpreadOverTheirRange) {
  constexpr int kCount = 10000;
  // Both generators start from the default seed, so entry i of each list comes from the same step.
  SRandomMarsaglia integers;
  SRandomMarsaglia floats;
  std::vector<int> is;
  std::vector<float> fs;
  for (int i = 0; i < kCount; ++i) {
    is.push_back(integers.Integer());
    fs.push_back(floats.Float());
    ASSERT_GE(fs.back(), -0.5f) << i;
    ASSERT_LE(fs.back(), 0.5f) << i;
    ASSERT_EQ(fs.back() < 0.0f, is.back() < 0) << i;
  }
  EXPECT_EQ(floats.current, integers.current) << "a float takes one step of the sequence";
  for (int i = 1; i < kCount; ++i) {
    if (is[i - 1] < is[i]) {
      // Equality is allowed because a float has fewer significant bits than an int, so
      // neighbouring integers may share one.
      ASSERT_LE(fs[i - 1], fs[i]) << i;
    }
  }
  EXPECT_LT(*std::min_element(fs.begin(), fs.end()), -0.49f);
  EXPECT_GT(*std::max_element(fs.begin(), fs.end()), 0.49f);
  // The values are taken by copy, so sorting leaves the recorded sequences alone.
  const auto distinct = [](auto values) {
    std::sort(values.begin(), values.end());
    return std::unique(values.begin(), values.end()) - values.begin();
  };
  EXPECT_GE(distinct(is), kCount - 2);
  EXPECT_GE(distinct(fs), kCount * 99 / 100);
}

}  // namespace
