// Cluttered frames: random rooms, dark blobs, fine dark texture and marker-like
// decoys, with or without a marker on a white card among them.
#pragma once

#include "scenes.h"

#include <AR/param.h>
#include <render.h>

#include <cstdint>
#include <vector>

namespace bench {

// amount: the blobs' or decoys' number, the texture's cell size in pixels at
// 640 x 480 (scaled with the frame width), unused for the random room.
struct ClutterKind {
  const char* name;
  int amount;
};

const std::vector<ClutterKind>& clutterKinds();

// Bottom-up B, G, R rows padded to 4 bytes, like a grabbed frame. The same seed
// gives the same scene. With a marker, spec and param, the marker is placed at
// spec's pose on a white card a tenth of its width wider on each side.
std::vector<std::uint8_t> clutterScene(const ClutterKind& kind, int width, int height, std::uint64_t seed,
                                       const render::Image* marker, const FrameSpec* spec, const ARParam* param);

// The marker-free random room.
std::vector<std::uint8_t> clutterFrame(int width, int height, std::uint64_t seed);

}  // namespace bench
