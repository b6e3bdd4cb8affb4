#include "tracking/pose_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Mean squared distance per corner (px^2) between the corners and the fitted
// square above which the corners are not a square in perspective. Sharp corners
// are found within a tenth of a pixel, so in a lens-free fit a root mean square
// of 1 px means a corner has been placed far from where the others put it.
constexpr double maxFitError = AR_GET_TRANS_MAT_MAX_FIT_ERROR;

// Two poses this far apart are different answers; closer, both are the same
// answer within the noise (a face-on marker's two branches, a few degrees each
// side of the truth). On a marker of two dozen pixels two branches 8 to 10 degrees
// apart that fit alike put the one taken 12 degrees or more from the truth, so 8
// and not 10: it refuses about 3 % more of such far first sightings.
constexpr double apartDeg = 8.0;

// "About equally well": the other branch fits within this factor and floor of
// the chosen one. Where the library takes the wrong branch of a small or
// distant marker, the right one fits its corners up to about five times worse,
// and within a few thousandths of a px^2 (corners found to a few hundredths of
// a pixel); where it takes the right one, the wrong one is mostly farther off.
// The factor covers noisier corners, the floor corners so clean that their
// residual says little about their noise. Measured over steep, far and
// face-on views: a floor of 0.003 px^2 keeps every wrong branch out that one
// of 0.02 does, and refuses a tenth as many right ones.
constexpr double closeFactor = 4.0, closeFloor = 0.003;  // px^2

// The other branch of the planar ambiguity: the marker's normal reflected about
// the line of sight to it. It is only a start; the continued estimate from it
// settles into that branch's own minimum.
void mirroredStart(const double conv[3][4], double out[3][4]) {
  std::memcpy(out, conv, sizeof(double) * 12);
  const double t[3] = {conv[0][3], conv[1][3], conv[2][3]};
  const double tn = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (!(tn > 0.0)) return;
  const double v[3] = {t[0] / tn, t[1] / tn, t[2] / tn};
  const double n[3] = {conv[0][2], conv[1][2], conv[2][2]};
  const double nv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
  const double m[3] = {2 * nv * v[0] - n[0], 2 * nv * v[1] - n[1], 2 * nv * v[2] - n[2]};
  // The rotation taking n to m, about their common normal.
  double k[3] = {n[1] * m[2] - n[2] * m[1], n[2] * m[0] - n[0] * m[2], n[0] * m[1] - n[1] * m[0]};
  const double s = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  const double c = std::clamp(n[0] * m[0] + n[1] * m[1] + n[2] * m[2], -1.0, 1.0);
  if (!(s > 1e-12)) return;  // face-on: both branches are one
  for (double& x : k) x /= s;
  const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
  double Q[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double k2 = 0;
      for (int l = 0; l < 3; ++l) k2 += K[i][l] * K[l][j];
      Q[i][j] = (i == j ? 1.0 : 0.0) + s * K[i][j] + (1.0 - c) * k2;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = Q[i][0] * conv[0][j] + Q[i][1] * conv[1][j] + Q[i][2] * conv[2][j];
}

// In the tool's fitting mode the fit error also holds how far a plain pinhole
// misses the lens, and on a big, near marker seen through a strongly bending lens
// that alone passes 1 px^2 with exact corners. Whether the corners make a square
// in perspective is a question for the lens-free fit; whether the mode's pose is
// one they vouch for, of how far it lies from that fit's.
double lensFreeFit(ARMarkerInfo* marker, const double centre[2], double width, double conv[3][4]) {
  const int mode = arFittingMode;
  arFittingMode = AR_FITTING_TO_IDEAL;
  double c[2] = {centre[0], centre[1]};
  const double error = arGetTransMat(marker, c, width, conv);
  arFittingMode = mode;
  return error;
}

}  // namespace

double rotationApartDeg(const double a[3][4], const double b[3][4]) {
  double trace = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) trace += a[j][i] * b[j][i];
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

PoseVerdict judgePose(ARMarkerInfo* marker, const double centre[2], double width, double conv[3][4], double fitError,
                      bool fresh) {
  // Written so that a fit error that is not a number is doubtful too.
  if (!(fitError >= 0.0)) return PoseVerdict::doubtful;
  if (!(fitError <= maxFitError)) {
    if (arFittingMode == AR_FITTING_TO_IDEAL) return PoseVerdict::doubtful;
    double lensFreeConv[3][4];
    const double lensFree = lensFreeFit(marker, centre, width, lensFreeConv);
    if (!(lensFree >= 0.0 && lensFree <= maxFitError) || !(rotationApartDeg(lensFreeConv, conv) <= apartDeg))
      return PoseVerdict::doubtful;
  }
  if (!fresh) return PoseVerdict::sure;
  double start[3][4], other[3][4];
  mirroredStart(conv, start);
  double c[2] = {centre[0], centre[1]};
  const double otherError = arGetTransMatCont(marker, start, c, width, other);
  if (!(otherError >= 0.0) || rotationApartDeg(other, conv) <= apartDeg) return PoseVerdict::sure;
  if (closeFactor * otherError + closeFloor < fitError) {
    std::memcpy(conv, other, sizeof other);
    return PoseVerdict::replaced;
  }
  if (otherError <= closeFactor * fitError + closeFloor) return PoseVerdict::doubtful;
  return PoseVerdict::sure;
}
