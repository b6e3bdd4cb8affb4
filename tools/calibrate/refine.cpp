/*
 * Fits the camera and the photo poses to the observed corners by damped least squares. refine
 * linearises the reprojection errors in normalEquations, solves for a step, tries it on copies
 * through apply and keeps it only if sumSquares falls. The unknowns form one vector, the camera's
 * values first and then six per photo, and the code that builds, applies and reads it shares that
 * layout. The cost and the normal equations both carry the same weak pull on the distortion
 * centre, so they have to be changed together.
 */
#include "refine.h"

#include "linalg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::calib {

namespace {

constexpr int poseValues = 6;  // a small turn (3) and a shift (3) of each photo

// With almost no distortion the centre of distortion has nothing to go by; this
// weak pull toward the principal point keeps it there and is negligible beside
// the corners whenever they do fix it.
constexpr double centrePull = 0.001;

void setCamera(Camera& c, int k, double v) {
  // This order has to match CameraValue, getCamera and cameraStep, since all are indexed by the
  // same k.
  double* values[cameraValueCount] = {&c.fx, &c.fy, &c.cx, &c.cy, &c.x0, &c.y0, &c.f};
  *values[k] = v;
}

constexpr double cameraStep[cameraValueCount] = {1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-4};
constexpr double poseStep[poseValues] = {1e-7, 1e-7, 1e-7, 1e-4, 1e-4, 1e-4};

// The turn is multiplied on the left of the present rotation and the shift is added to the present
// t, so delta is a change from this pose, not a pose of its own.
Pose moved(const Pose& pose, const double* delta) {
  Pose p = pose;
  double turn[3][3];
  rotationFromVector(delta, turn);
  multiply(turn, pose.R, p.R);
  for (int i = 0; i < 3; ++i) p.t[i] = pose.t[i] + delta[3 + i];
  return p;
}

// A point behind the camera counts as a large miss rather than breaking the fit.
Point2 seen(const Camera& c, const Pose& pose, const Corner& k) {
  Point2 p;
  // Both axes miss by 10000 px, which adds 2e8 to the cost per corner, so a step that throws a
  // corner behind the camera is normally turned down.
  if (!project(c, pose, k.bx, k.by, p)) return {k.ox + 1e4, k.oy + 1e4};
  return p;
}

double sumSquares(const std::vector<PhotoCorners>& photos, const Camera& c, const std::vector<Pose>& poses) {
  double sum = 0;
  for (std::size_t i = 0; i < photos.size(); ++i)
    for (const Corner& k : photos[i]) {
      const Point2 p = seen(c, poses[i], k);
      sum += (p.x - k.ox) * (p.x - k.ox) + (p.y - k.oy) * (p.y - k.oy);
    }
  const double ex = centrePull * (c.x0 - c.cx), ey = centrePull * (c.y0 - c.cy);
  return sum + ex * ex + ey * ey;
}

struct Normal {
  SymMatrix JtJ;
  std::vector<double> Jtr;
};

// Builds J^T J and J^T r, J by central differences; each corner depends on the
// camera and its own photo's pose only.
Normal normalEquations(const std::vector<PhotoCorners>& photos, const Camera& c, const std::vector<Pose>& poses,
                       int cameraCount) {
  const int n = cameraCount + poseValues * static_cast<int>(photos.size());
  Normal ne{SymMatrix(n), std::vector<double>(n, 0.0)};
  constexpr int local = cameraValueCount + poseValues;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const int base = cameraCount + poseValues * static_cast<int>(i);
    for (const Corner& k : photos[i]) {
      double jx[local], jy[local];
      const Point2 p0 = seen(c, poses[i], k);
      const double rx = p0.x - k.ox, ry = p0.y - k.oy;
      for (int v = 0; v < cameraCount; ++v) {
        Camera up = c, down = c;
        const double h = cameraStep[v];
        setCamera(up, v, getCamera(c, v) + h);
        setCamera(down, v, getCamera(c, v) - h);
        const Point2 a = seen(up, poses[i], k), b = seen(down, poses[i], k);
        jx[v] = (a.x - b.x) / (2 * h);
        jy[v] = (a.y - b.y) / (2 * h);
      }
      for (int v = 0; v < poseValues; ++v) {
        double d[poseValues] = {0, 0, 0, 0, 0, 0};
        const double h = poseStep[v];
        d[v] = h;
        const Point2 a = seen(c, moved(poses[i], d), k);
        d[v] = -h;
        const Point2 b = seen(c, moved(poses[i], d), k);
        jx[cameraCount + v] = (a.x - b.x) / (2 * h);
        jy[cameraCount + v] = (a.y - b.y) / (2 * h);
      }
      const int count = cameraCount + poseValues;
      // Local values 0 to 6 are the camera and 7 to 12 the pose when the camera is free. For the
      // third photo base is then 7 + 12 = 19, so local value 9 lands at 21; blocks between two
      // different photos stay zero.
      auto index = [&](int v) { return v < cameraCount ? v : base + (v - cameraCount); };
      for (int a = 0; a < count; ++a) {
        ne.Jtr[index(a)] += jx[a] * rx + jy[a] * ry;
        for (int b = 0; b < count; ++b) ne.JtJ.at(index(a), index(b)) += jx[a] * jx[b] + jy[a] * jy[b];
      }
    }
  }
  if (cameraCount == cameraValueCount) {
    // The pull's residuals w (x0 - cx) and w (y0 - cy).
    const double w2 = centrePull * centrePull;
    const int pairs[2][2] = {{valueX0, valueCx}, {valueY0, valueCy}};
    const double r[2] = {centrePull * (c.x0 - c.cx), centrePull * (c.y0 - c.cy)};
    for (int q = 0; q < 2; ++q) {
      const int a = pairs[q][0], b = pairs[q][1];
      // Each residual has derivative w by the distortion centre and -w by the principal point,
      // hence the plus on the diagonal and the minus off it.
      ne.JtJ.at(a, a) += w2;
      ne.JtJ.at(b, b) += w2;
      ne.JtJ.at(a, b) -= w2;
      ne.JtJ.at(b, a) -= w2;
      ne.Jtr[a] += centrePull * r[q];
      ne.Jtr[b] -= centrePull * r[q];
    }
  }
  return ne;
}

void apply(const std::vector<double>& step, int cameraCount, Camera& c, std::vector<Pose>& poses) {
  for (int v = 0; v < cameraCount; ++v) setCamera(c, v, getCamera(c, v) + step[v]);
  for (std::size_t i = 0; i < poses.size(); ++i) poses[i] = moved(poses[i], &step[cameraCount + poseValues * i]);
}

}  // namespace

double getCamera(const Camera& c, int k) {
  const double values[cameraValueCount] = {c.fx, c.fy, c.cx, c.cy, c.x0, c.y0, c.f};
  return values[k];
}

std::vector<double> cornerErrors(const Camera& camera, const Pose& pose, const PhotoCorners& corners) {
  std::vector<double> errors;
  errors.reserve(corners.size());
  for (const Corner& k : corners) {
    const Point2 p = seen(camera, pose, k);
    errors.push_back(std::hypot(p.x - k.ox, p.y - k.oy));
  }
  return errors;
}

Refined refine(const std::vector<PhotoCorners>& photos, const Camera& start, const std::vector<Pose>& poses,
               bool holdCamera) {
  Refined out;
  out.camera = start;
  out.poses = poses;
  const int cameraCount = holdCamera ? 0 : cameraValueCount;
  std::size_t cornerCount = 0;
  for (const PhotoCorners& p : photos) cornerCount += p.size();

  double cost = sumSquares(photos, out.camera, out.poses);
  double damping = 1e-3;
  Normal ne = normalEquations(photos, out.camera, out.poses, cameraCount);
  for (int iteration = 0; iteration < 200; ++iteration) {
    out.iterations = iteration + 1;
    bool improved = false;
    while (damping < 1e12) {
      SymMatrix M = ne.JtJ;
      // Each diagonal entry grows in proportion to itself, so values in different units are damped
      // alike: 500 at damping 1e-3 gains 0.5. The floor gives a value that no corner depends on
      // something to be solved with.
      for (int i = 0; i < M.n; ++i) M.at(i, i) += damping * std::max(ne.JtJ.at(i, i), 1e-12);
      std::vector<double> minusGrad(ne.Jtr.size());
      for (std::size_t i = 0; i < minusGrad.size(); ++i) minusGrad[i] = -ne.Jtr[i];
      std::vector<double> step;
      if (!solveCholesky(M, minusGrad, step)) {
        damping *= 10;
        continue;
      }
      Camera c = out.camera;
      std::vector<Pose> p = out.poses;
      apply(step, cameraCount, c, p);
      const double next = sumSquares(photos, c, p);
      if (next < cost) {
        const double gain = cost - next;
        out.camera = c;
        out.poses = p;
        cost = next;
        damping = std::max(damping / 10, 1e-9);
        improved = true;
        // 1000 is a mark for the test after the inner loop; out.iterations already holds the true
        // count.
        if (gain < 1e-12 * (1 + cost)) iteration = 1000;  // converged
        break;
      }
      damping *= 10;
    }
    if (!improved || iteration >= 1000) break;
    ne = normalEquations(photos, out.camera, out.poses, cameraCount);
  }

  // The pull is left out here, and rms is per corner, not per coordinate: a miss of 3 and 4 px
  // counts as one error of 5.
  double sum = 0;
  for (std::size_t i = 0; i < photos.size(); ++i)
    for (double e : cornerErrors(out.camera, out.poses[i], photos[i])) sum += e * e;
  out.rms = cornerCount ? std::sqrt(sum / cornerCount) : 0;

  out.deviation.fill(std::numeric_limits<double>::infinity());
  if (!holdCamera) {
    // The last accepted step may have ended the loop before ne was rebuilt, so it is built again
    // at the final values.
    ne = normalEquations(photos, out.camera, out.poses, cameraCount);
    // Each corner gives two equations: 960 corners and 67 unknowns leave 1853. The deviations stay
    // infinite when nothing is left over or the matrix has no inverse.
    const double dof = 2.0 * cornerCount - ne.JtJ.n;
    SymMatrix inverse;
    if (dof > 0 && invertCholesky(ne.JtJ, inverse)) {
      // Inverting the whole matrix, poses included, lets the camera's deviations carry the
      // uncertainty of the poses.
      const double variance = sum / dof;
      for (int v = 0; v < cameraValueCount; ++v)
        if (inverse.at(v, v) > 0) out.deviation[v] = std::sqrt(variance * inverse.at(v, v));
    }
  }
  return out;
}

}  // namespace quorvel::calib
