// The simulated cameras' randomness: a counter-based mix, so that any frame's noise
// follows from its seed and index alone and can be drawn again exactly.
#pragma once

#include <cstdint>

namespace quorvel::cameras {

inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace quorvel::cameras
