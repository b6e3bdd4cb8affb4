// The renderer's scene, as the frame renderer's command line describes it.
#pragma once

#include "../common/cli.h"

#include <AR/param.h>
#include <render.h>

namespace quorvel::tools {

struct Scene {
  double markerWidth = 80.0;
  double conv[3][4] = {};
  render::Options options;
};

// Reads the pose (--conv, or --distance, --tilt, --tilt-axis, --roll, --offset)
// and the picture options (--noise, --seed, --blur, --gradient, --background,
// --ink, --paper, --supersampling, --no-distortion).
Scene readScene(const Args& args);

}  // namespace quorvel::tools
