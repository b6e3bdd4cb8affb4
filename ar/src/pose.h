// Stage 8: pose of a square from its four corners.
#pragma once

#include <AR/ar.h>

namespace ar {

// Four model points on the plane z = 0 (centred on the square) and where the
// camera sees them, in pixels, with the projection they are fitted through.
struct PoseProblem {
  double model[4][2];
  double image[4][2];
  double P[3][4];
};

// The marker's corners as correspondences: image point k is the corner that the
// square's orientation dir puts at model corner k (top-left, top-right,
// bottom-right, bottom-left), in the fitting mode's image space.
PoseProblem poseProblem(const ARMarkerInfo& marker, double width);

// Both rotations a planar square admits from its homography (the two branches of
// the planar ambiguity, equal for a frontal view). Returns 0 when the corners are
// degenerate.
int planarRotations(const PoseProblem& pp, double rot[2][3][3]);

// Translation that best fits the corners for a given rotation (linear least squares).
bool translationFor(const PoseProblem& pp, const double rot[3][3], double trans[3]);

// Levenberg-Marquardt on the six pose parameters, minimising the corners'
// reprojection error. Returns the mean squared error per corner (px^2), or a
// negative value when the pose cannot be evaluated.
double refinePose(const PoseProblem& pp, double rot[3][3], double trans[3]);

}  // namespace ar
