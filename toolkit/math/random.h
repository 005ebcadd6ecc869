#pragma once

namespace quil::math::random::generator {

// A pseudo-random generator: current is the last value produced (or the seed).
class SRandom {
 public:
  unsigned int current;
  unsigned int seed;

  explicit SRandom(unsigned int s = 0) : current(s), seed(s) {}
  virtual ~SRandom() = default;

  // The next value, an unsigned 32-bit number returned as int.
  virtual int Integer() = 0;
  // The next value scaled to about -0.5 .. 0.5.
  virtual float Float() = 0;
  virtual void Seed(unsigned int s);
};

// Marsaglia's subtract-with-borrow generator over three lags.
class SRandomMarsaglia : public SRandom {
 public:
  static constexpr unsigned int kDefaultSeed = 314159265u;

  unsigned int x1;
  unsigned int x2;
  unsigned int x3;
  unsigned int spare;
  unsigned int carry;  // 0 or 1

  // As if by SRandom::Seed(s) followed by SRandomMarsaglia::Seed(s).
  explicit SRandomMarsaglia(unsigned int s = kDefaultSeed);

  int Integer() override;
  float Float() override;
  // Restarts the lags from s; the seed field is left alone.
  void Seed(unsigned int s) override;
};

}  // namespace quil::math::random::generator
