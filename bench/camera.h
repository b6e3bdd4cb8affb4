// The one camera every detector sees through, and the truth it implies.
#pragma once

#include "types.h"

#include <AR/param.h>

#include <string>

namespace bench {

// Loads the calibration and scales it to width x height as the tool does
// (arParamChangeSize: the x ratio for both axes).
ARParam loadCamera(const std::string& path, int width, int height);

// Where the marker's corners (top-left, top-right, bottom-right, bottom-left)
// appear in the image, observed through the lens.
void projectCorners(const ARParam& param, const Pose& pose, double markerWidth, Vec2 observed[4]);

// The same corners through the plain pinhole (param.mat only, no lens model).
void projectPinhole(const ARParam& param, const Pose& pose, double markerWidth, Vec2 corners[4]);

Vec2 toObserved(const ARParam& param, Vec2 ideal);
Vec2 toIdeal(const ARParam& param, Vec2 observed);

}  // namespace bench
