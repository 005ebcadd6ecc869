/*
 * Produces a repeatable number sequence: Seed sets the lags and the borrow, Integer advances them
 * by one step, and Float scales an Integer result, so both calls consume the same sequence.
 */
#include "toolkit/math/random.h"

namespace quil::math::random::generator {

void SRandom::Seed(unsigned int s) {
  current = s;
  seed = s;
}

SRandomMarsaglia::SRandomMarsaglia(unsigned int s) : SRandom(s), x1(0), x2(0), x3(0), spare(0), carry(0) {
  SRandomMarsaglia::Seed(s);
}

void SRandomMarsaglia::Seed(unsigned int s) {
  carry = 0;
  current = s;
  x1 = s ^ 0x1f123bb5u;
  x2 = s ^ 0x159a55e5u;
  x3 = s ^ 0x00f6a3d9u;
  spare = s ^ 0x436cbae9u;
  if (x2 > x3) carry = 1;
}

int SRandomMarsaglia::Integer() {
  const unsigned int t = carry + x1;
  unsigned int n = 0;
  if (x2 > t) {
    n = x2 - t;
    carry = 0;
  } else {
    // Wrapping and the extra 18 reduce the difference modulo 2^32 - 18; the borrow enters the next
    // step.
    n = x2 - t - 18u;
    carry = 1;
  }
  x1 = x2;
  x2 = x3;
  x3 = n;
  spare = 69069u;
  current = n + 1489463708u;
  return static_cast<int>(current);
}

float SRandomMarsaglia::Float() {
  const float value = static_cast<float>(Integer());
  // The factor is about 2^-32, so -2147483648 becomes about -0.5.
  return static_cast<float>(static_cast<double>(value) * 2.3283064370807974e-10);
}

}  // namespace quil::math::random::generator
