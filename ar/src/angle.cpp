// Euler angles of the form R = Rz(a) * Ry(b) * Rz(c - a).
#include <AR/ar.h>

#include <cmath>

namespace {

// Angle of a (cos, sin) pair: each is clamped to [-1, 1] (the other snapping to 0),
// then acos of the cosine, signed by the sine. Never NaN for finite input.
double angleOf(double cosv, double sinv) {
  if (cosv > 1.0) {
    cosv = 1.0;
    sinv = 0.0;
  }
  if (cosv < -1.0) {
    cosv = -1.0;
    sinv = 0.0;
  }
  if (sinv > 1.0) {
    sinv = 1.0;
    cosv = 0.0;
  }
  if (sinv < -1.0) {
    sinv = -1.0;
    cosv = 0.0;
  }
  const double a = std::acos(cosv);
  return sinv < 0.0 ? -a : a;
}

}  // namespace

extern "C" int arGetAngle(double rot[3][3], double* wa, double* wb, double* wc) {
  if (rot[2][2] > 1.0)
    rot[2][2] = 1.0;
  else if (rot[2][2] < -1.0)
    rot[2][2] = -1.0;
  const double b = std::acos(rot[2][2]);
  const double sinb = std::sin(b);
  const double planar = rot[0][2] * rot[0][2] + rot[1][2] * rot[1][2];

  double a, c;
  if (b >= 0.000001 && planar > 0.0) {
    a = angleOf(rot[0][2] / sinb, rot[1][2] / sinb);
    const double sinc = (rot[2][1] * rot[0][2] - rot[2][0] * rot[1][2]) / planar;
    const double cosc = -(rot[0][2] * rot[2][0] + rot[1][2] * rot[2][1]) / planar;
    c = angleOf(cosc, sinc);
  } else if (b < 0.000001) {
    // Seen from behind, straight on: only a + (c - a) = c is defined.
    a = 0.0;
    c = angleOf(rot[0][0], rot[1][0]);
    *wa = a;
    *wb = 0.0;
    *wc = c;
    return 0;
  } else {
    // The third column lies exactly on -z (an exactly frontal view): only
    // c - 2a is defined. With a = 0, R = Rz(0) * Ry(b) * Rz(c) gives
    // R00 = -cos c and R10 = sin c for b = pi.
    a = 0.0;
    c = angleOf(-rot[0][0], rot[1][0]);
  }
  *wa = a;
  *wb = b;
  *wc = c;
  return 0;
}

extern "C" int arGetRot(double a, double b, double c, double rot[3][3]) {
  const double za[3][3] = {{std::cos(a), -std::sin(a), 0.0}, {std::sin(a), std::cos(a), 0.0}, {0.0, 0.0, 1.0}};
  const double yb[3][3] = {{std::cos(b), 0.0, std::sin(b)}, {0.0, 1.0, 0.0}, {-std::sin(b), 0.0, std::cos(b)}};
  const double d = c - a;
  const double zd[3][3] = {{std::cos(d), -std::sin(d), 0.0}, {std::sin(d), std::cos(d), 0.0}, {0.0, 0.0, 1.0}};
  double ab[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) ab[r][k] = za[r][0] * yb[0][k] + za[r][1] * yb[1][k] + za[r][2] * yb[2][k];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) rot[r][k] = ab[r][0] * zd[0][k] + ab[r][1] * zd[1][k] + ab[r][2] * zd[2][k];
  return 0;
}
