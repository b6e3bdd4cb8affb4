// The calibration's lens model, written independently of the library so tests
// compare two implementations.
#pragma once

namespace quorvel::render {

struct Lens {
  double x0, y0, p, s;  // distortion centre, factor * 1e-8, scale
  bool enabled;
};

Lens lensFrom(const double distFactor[4], bool enabled);

void idealToObserved(const Lens& lens, double ix, double iy, double& ox, double& oy);

// Exact inverse (iterated to convergence). False where the model folds over and no
// ideal point maps to (ox, oy).
bool observedToIdeal(const Lens& lens, double ox, double oy, double& ix, double& iy);

}  // namespace quorvel::render
