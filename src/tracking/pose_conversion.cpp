#include "tracking/pose_conversion.h"

#include <AR/ar.h>

namespace {

// Marker units to the script's scene units: 43/900, held and multiplied in extended
// precision so the positions keep the digits the script has always been sent; only
// the product is stored as a double.
constexpr long double sceneScale = 0.0477777777777777740060L;

constexpr double halfPi = 1.5707963267948966;
constexpr double inversePi = 1.0 / 3.141592653589793;

double degrees(double radians) { return radians * 180.0 * inversePi; }

}  // namespace

double scaledPosition(double markerUnits) {
  return static_cast<double>(sceneScale * static_cast<long double>(markerUnits));
}

void setPoseAngles(double a, double b, double c, CameraPose* pose) {
  pose->angleA = degrees(a - halfPi);
  pose->angleB = degrees(halfPi - b);
  pose->angleC = degrees(a - c - halfPi);
}

void poseFromInverse(const double inverse[3][4], CameraPose* pose) {
  // arGetAngle may clamp its matrix in place, so it works on a copy.
  double rotation[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation[i][j] = inverse[i][j];
  double a = 0.0, b = 0.0, c = 0.0;
  arGetAngle(rotation, &a, &b, &c);

  pose->x = scaledPosition(inverse[0][3]);
  pose->y = scaledPosition(inverse[1][3]);
  pose->z = scaledPosition(inverse[2][3]);
  setPoseAngles(a, b, c, pose);
}
