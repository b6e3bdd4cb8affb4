// Marker-free frames: random textured scenes with square-looking decoys, to
// count what each detector reports where there is nothing to find.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Bottom-up B, G, R rows padded to 4 bytes, like a grabbed frame. The same seed
// gives the same scene.
std::vector<std::uint8_t> clutterFrame(int width, int height, std::uint64_t seed);

}  // namespace bench
