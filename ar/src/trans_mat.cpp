// arGetTransMat and arGetTransMatCont: the marker-to-camera transform of a square.
#include "pose.h"

#include <cmath>
#include <cstring>

using namespace ar;

namespace {

void writeConv(const double R[3][3], const double t[3], const double center[2], double conv[3][4]) {
  // The fit is about the square's centre; the caller's marker origin is
  // `center` away from it in the plane.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) conv[i][j] = R[i][j];
    conv[i][3] = t[i] - (R[i][0] * center[0] + R[i][1] * center[1]);
  }
}

bool finite(const double R[3][3], const double t[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(t[i])) return false;
    for (int j = 0; j < 3; ++j)
      if (!std::isfinite(R[i][j])) return false;
  }
  return true;
}

// Makes the rotation part of a previous transform orthonormal again (it may have
// been written by a caller); false when nothing usable is left.
bool orthonormalFrom(const double m[3][4], double R[3][3]) {
  double x[3] = {m[0][0], m[1][0], m[2][0]}, y[3] = {m[0][1], m[1][1], m[2][1]};
  const double nx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  if (!(nx > 1e-9) || !std::isfinite(nx)) return false;
  for (double& v : x) v /= nx;
  const double d = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  for (int i = 0; i < 3; ++i) y[i] -= d * x[i];
  const double ny = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  if (!(ny > 1e-9) || !std::isfinite(ny)) return false;
  for (double& v : y) v /= ny;
  const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  for (int i = 0; i < 3; ++i) {
    R[i][0] = x[i];
    R[i][1] = y[i];
    R[i][2] = z[i];
  }
  return true;
}

double fitFrom(const PoseProblem& pp, double R[3][3], double t[3]) {
  if (!translationFor(pp, R, t)) return -1.0;
  const double err = refinePose(pp, R, t);
  if (err < 0.0 || !std::isfinite(err) || !finite(R, t)) return -1.0;
  return err;
}

}  // namespace

extern "C" double arGetTransMat(ARMarkerInfo* marker_info, double center[2], double width, double conv[3][4]) {
  if (marker_info == nullptr || center == nullptr || conv == nullptr) return -1.0;
  const PoseProblem pp = poseProblem(*marker_info, width);
  double rot[2][3][3];
  const int n = planarRotations(pp, rot);
  // Of the two branches of the planar ambiguity keep the one that fits better.
  double best = -1.0, bestR[3][3], bestT[3];
  for (int b = 0; b < n; ++b) {
    double t[3];
    const double err = fitFrom(pp, rot[b], t);
    if (err < 0.0) continue;
    if (best < 0.0 || err < best) {
      best = err;
      std::memcpy(bestR, rot[b], sizeof bestR);
      std::memcpy(bestT, t, sizeof bestT);
    }
  }
  if (best < 0.0) return -1.0;
  writeConv(bestR, bestT, center, conv);
  return best;
}

extern "C" double arGetTransMatCont(ARMarkerInfo* marker_info, double prev_conv[3][4], double center[2], double width,
                                    double conv[3][4]) {
  // Starting from the previous rotation keeps the solution on the previous
  // frame's branch of the planar ambiguity, which is what steadies a marker
  // whose two branches fit its corners about equally well. Only the rotation is
  // used.
  if (marker_info == nullptr || center == nullptr || conv == nullptr) return -1.0;
  double R[3][3], t[3];
  if (prev_conv == nullptr || !orthonormalFrom(prev_conv, R)) return arGetTransMat(marker_info, center, width, conv);
  const PoseProblem pp = poseProblem(*marker_info, width);
  const double err = fitFrom(pp, R, t);
  if (err < 0.0) return arGetTransMat(marker_info, center, width, conv);

  // But a branch that was wrong must not be carried on: when a fresh estimate
  // (both branches) fits clearly better, it replaces the continuation, and when
  // the continuation fits poorly (the marker moved a lot) any better fresh one
  // does. "Clearly" is a factor and a floor well above what noise makes of two
  // equally good branches, so a still marker does not flip back and forth.
  constexpr double clearlyBetter = 4.0, noiseFloor = 0.02;  // px^2
  double fresh[3][4];
  const double err2 = arGetTransMat(marker_info, center, width, fresh);
  const bool replace =
      err2 >= 0.0 && (err > AR_GET_TRANS_CONT_MAT_MAX_FIT_ERROR ? err2 < err : clearlyBetter * err2 + noiseFloor < err);
  if (replace) {
    std::memcpy(conv, fresh, sizeof fresh);
    return err2;
  }
  writeConv(R, t, center, conv);
  return err;
}
