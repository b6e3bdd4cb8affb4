// Normal values by inverse-CDF lookup: 12 random bits pick one of 4096
// equiprobable quantiles, so a 64-bit draw yields five values and the table stays
// in the first-level cache. The tails are cut at about 3.5 sigma and the spread is
// 0.999 sigma, which is immaterial for camera noise.
#include "noise.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace quorvel::render {

namespace {

double inverseNormalCdf(double p) {
  // Newton on Phi(z) = p, kept inside a bracket (bisecting when a step leaves it),
  // so the far tails converge as surely as the middle.
  double lo = -10.0, hi = 10.0;
  double z = std::log(p / (1.0 - p)) / 1.702;
  for (int i = 0; i < 200; ++i) {
    const double cdf = 0.5 * std::erfc(-z / std::numbers::sqrt2);
    if (cdf < p)
      lo = z;
    else
      hi = z;
    const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi);
    double next = z - (cdf - p) / pdf;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - z) < 1e-12) return next;
    z = next;
  }
  return z;
}

}  // namespace

const float* GaussianNoise::table() {
  static const std::vector<float> values = [] {
    std::vector<float> v(tableSize);
    for (int i = 0; i < tableSize; ++i) v[i] = static_cast<float>(inverseNormalCdf((i + 0.5) / tableSize));
    return v;
  }();
  return values.data();
}

GaussianNoise::GaussianNoise(std::uint64_t seed) : state_(seed) { table(); }

void GaussianNoise::addTo(float* values, int n, float sigma) {
  const float* t = table();
  int i = 0;
  for (; i + 5 <= n; i += 5) {
    std::uint64_t bits = nextBits();
    for (int k = 0; k < 5; ++k, bits >>= tableBits) values[i + k] += sigma * t[bits & (tableSize - 1)];
  }
  for (; i < n; ++i) values[i] += sigma * static_cast<float>(next());
}

std::uint64_t GaussianNoise::nextBits() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace quorvel::render
