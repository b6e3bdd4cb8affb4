// Deterministic, fast Gaussian noise for whole frames.
#pragma once

#include <cstdint>

namespace quorvel::render {

class GaussianNoise {
 public:
  explicit GaussianNoise(std::uint64_t seed);
  // A standard normal value.
  double next() {
    if (left_ == 0) {
      bits_ = nextBits();
      left_ = 5;
    }
    const std::uint32_t index = static_cast<std::uint32_t>(bits_ & (tableSize - 1));
    bits_ >>= tableBits;
    --left_;
    return table()[index];
  }

  // Adds sigma * N(0, 1) to each of n values.
  void addTo(float* values, int n, float sigma);

  static constexpr int tableBits = 12;
  static constexpr int tableSize = 1 << tableBits;

 private:
  std::uint64_t nextBits();
  static const float* table();

  std::uint64_t state_;
  std::uint64_t bits_ = 0;
  int left_ = 0;
};

}  // namespace quorvel::render
