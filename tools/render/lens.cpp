#include "lens.h"

#include <cmath>

namespace quorvel::render {

Lens lensFrom(const double distFactor[4], bool enabled) {
  return {distFactor[0], distFactor[1], distFactor[2] * 1e-8, distFactor[3], enabled};
}

void idealToObserved(const Lens& lens, double ix, double iy, double& ox, double& oy) {
  if (!lens.enabled) {
    ox = ix;
    oy = iy;
    return;
  }
  const double x = (ix - lens.x0) * lens.s;
  const double y = (iy - lens.y0) * lens.s;
  const double d = 1.0 - lens.p * (x * x + y * y);
  ox = x * d + lens.x0;
  oy = y * d + lens.y0;
}

bool observedToIdeal(const Lens& lens, double ox, double oy, double& ix, double& iy) {
  if (!lens.enabled) {
    ix = ox;
    iy = oy;
    return true;
  }
  const double dx = ox - lens.x0, dy = oy - lens.y0;
  const double q = std::sqrt(dx * dx + dy * dy);
  if (q == 0.0) {
    ix = lens.x0;
    iy = lens.y0;
    return true;
  }
  // Radius z of the scaled ideal offset: z * (1 - p z^2) = q, on the branch
  // through the origin (derivative 1 - 3 p z^2 > 0).
  // Starting from the first-order inverse, Newton needs two or three steps.
  double z = q * (1.0 + lens.p * q * q);
  for (int i = 0; i < 50; ++i) {
    const double f = z * (1.0 - lens.p * z * z) - q;
    const double df = 1.0 - 3.0 * lens.p * z * z;
    if (df <= 0.0) return false;
    const double step = f / df;
    z -= step;
    if (std::fabs(step) < 1e-13 * (1.0 + z)) break;
  }
  if (!(z > 0.0) || 1.0 - 3.0 * lens.p * z * z <= 0.0) return false;
  const double k = z / q / lens.s;
  ix = dx * k + lens.x0;
  iy = dy * k + lens.y0;
  return true;
}

}  // namespace quorvel::render
