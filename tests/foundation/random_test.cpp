#include "toolkit/math/random.h"

#include <gtest/gtest.h>

namespace {

using quil::math::random::generator::SRandom;
using quil::math::random::generator::SRandomMarsaglia;

TEST(RandomMarsaglia, SeedSetsTheLagsAndCarry) {
  const SRandomMarsaglia fresh;  // as if seeded with 314159265
  EXPECT_EQ(fresh.seed, 314159265u);
  EXPECT_EQ(fresh.current, 314159265u);
  EXPECT_EQ(fresh.x1, 0x0dab8b14u);
  EXPECT_EQ(fresh.x2, 0x0723e544u);
  EXPECT_EQ(fresh.x3, 0x124f1378u);
  EXPECT_EQ(fresh.spare, 0x51d50a48u);
  EXPECT_EQ(fresh.carry, 0u);

  SRandomMarsaglia g;
  g.Seed(0);  // x2 = 0x159a55e5 > x3 = 0x00f6a3d9: starts with a carry
  EXPECT_EQ(g.x1, 0x1f123bb5u);
  EXPECT_EQ(g.x2, 0x159a55e5u);
  EXPECT_EQ(g.x3, 0x00f6a3d9u);
  EXPECT_EQ(g.spare, 0x436cbae9u);
  EXPECT_EQ(g.carry, 1u);
  EXPECT_EQ(g.current, 0u);
  EXPECT_EQ(g.seed, 314159265u);  // the lags restart, the seed field stays

  SRandom& base = g;
  base.SRandom::Seed(7);
  EXPECT_EQ(g.seed, 7u);
  EXPECT_EQ(g.current, 7u);
}

// Worked through by hand from the seed's lags.
TEST(RandomMarsaglia, SequenceFromTheDefaultSeed) {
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

TEST(RandomMarsaglia, FloatScalesTheSignedInteger) {
  SRandomMarsaglia reference;
  SRandomMarsaglia g;
  for (int i = 0; i < 1000; ++i) {
    const int value = reference.Integer();
    const float expected = static_cast<float>(static_cast<double>(static_cast<float>(value)) * 2.3283064370807974e-10);
    const float f = g.Float();
    ASSERT_EQ(f, expected) << i;
    ASSERT_GE(f, -0.5f);
    ASSERT_LE(f, 0.5f);
  }
  EXPECT_EQ(g.current, reference.current);
}

}  // namespace
