// The lens model: observed = centre + s*(ideal - centre) * (1 - p*r^2), p = f * 1e-8,
// r measured on the s-scaled offset. The inverse is three Newton steps, as the
// calibration files were made with.
#include <AR/param.h>

#include <cmath>

extern "C" int arParamIdeal2Observ(const double dist_factor[4], const double ix, const double iy, double* ox,
                                   double* oy) {
  const double x = (ix - dist_factor[0]) * dist_factor[3];
  const double y = (iy - dist_factor[1]) * dist_factor[3];
  if (x == 0.0 && y == 0.0) {
    *ox = dist_factor[0];
    *oy = dist_factor[1];
    return 0;
  }
  const double d = 1.0 - dist_factor[2] / 100000000.0 * (x * x + y * y);
  *ox = x * d + dist_factor[0];
  *oy = y * d + dist_factor[1];
  return 0;
}

extern "C" int arParamObserv2Ideal(const double dist_factor[4], const double ox, const double oy, double* ix,
                                   double* iy) {
  const double p = dist_factor[2] / 100000000.0;
  double px = ox - dist_factor[0];
  double py = oy - dist_factor[1];
  const double q = std::sqrt(px * px + py * py);
  double z0 = q;
  for (int i = 0; i < 3; ++i) {
    if (z0 == 0.0) {
      px = 0.0;
      py = 0.0;
      break;
    }
    const double z = z0 - ((1.0 - p * z0 * z0) * z0 - q) / (1.0 - 3.0 * p * z0 * z0);
    px *= z / z0;
    py *= z / z0;
    z0 = std::sqrt(px * px + py * py);
  }
  *ix = px / dist_factor[3] + dist_factor[0];
  *iy = py / dist_factor[3] + dist_factor[1];
  return 0;
}
