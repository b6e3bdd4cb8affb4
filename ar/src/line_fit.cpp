// Side lines of a square.
//
// Boundary pixels are the centres of the outermost dark pixels, so a line through
// them sits about half a pixel inside the true edge (more with blur, since the
// fixed threshold lies below the middle of an ink-to-paper step), which makes a
// square look smaller and a marker farther away. Each side is therefore refined
// on the image itself: grey-level profiles are sampled across it (bilinear, at
// ideal positions re-distorted into the image) and one blurred-step model, with
// its own dark and bright levels, blur width and line, is fitted to all of them
// at once. The edge is where the step is half way; a symmetric blur cannot move
// that, and since the model knows the plateaus the profiles need not reach them,
// which small and blurred markers never do.
#include "line_fit.h"

#include "small_linalg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ar {

namespace {

struct Point {
  double x, y;
};

// Principal axis fit: returns false for fewer than two points.
bool fitLine(const Point* pts, int n, double line[3]) {
  if (n < 2) return false;
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    mx += pts[i].x;
    my += pts[i].y;
  }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    const double dx = pts[i].x - mx, dy = pts[i].y - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  // Unit eigenvector (ex, ey) of the larger eigenvalue of [[sxx, sxy], [sxy, syy]].
  const double half = 0.5 * (sxx - syy);
  const double lambda = 0.5 * (sxx + syy) + std::sqrt(half * half + sxy * sxy);
  double ex, ey;
  if (std::fabs(sxy) > 1e-12 * (sxx + syy)) {
    ex = lambda - syy;
    ey = sxy;
  } else if (sxx >= syy) {
    ex = 1.0;
    ey = 0.0;
  } else {
    ex = 0.0;
    ey = 1.0;
  }
  const double len = std::hypot(ex, ey);
  if (!(len > 0.0)) return false;
  ex /= len;
  ey /= len;
  line[0] = ey;
  line[1] = -ex;
  line[2] = -(ey * mx - ex * my);
  return true;
}

bool intersect(const double p[3], const double q[3], double v[2]) {
  const double w = p[0] * q[1] - q[0] * p[1];
  if (w == 0.0) return false;
  v[0] = (p[1] * q[2] - q[1] * p[2]) / w;
  v[1] = (q[0] * p[2] - p[0] * q[2]) / w;
  return true;
}

// arParamIdeal2Observ with the factor's scaling hoisted out of the sample loop.
struct Lens {
  double x0, y0, p, s;
  explicit Lens(const double d[4]) : x0(d[0]), y0(d[1]), p(d[2] / 100000000.0), s(d[3]) {}
  void toObserved(double ix, double iy, double& ox, double& oy) const {
    const double x = (ix - x0) * s, y = (iy - y0) * s;
    const double k = 1.0 - p * (x * x + y * y);
    ox = x * k + x0;
    oy = y * k + y0;
  }
};

// Bilinear B + G + R straight from the BGRA frame. Two neighbouring pixels are one
// 8-byte load, summed in 16-bit lanes, so a sample costs two loads.
class GreyImage {
 public:
  GreyImage(const ARUint8* image, int width, int height) : img_(image), w_(width), h_(height) {}
  bool contains(double x, double y) const { return x >= 0.0 && y >= 0.0 && x < w_ - 1 && y < h_ - 1; }
  // contains(x, y) must hold.
  double at(double x, double y) const {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const ARUint8* p = img_ + (static_cast<std::size_t>(iy) * w_ + ix) * 4;
    int a, b, c, d;
    pairSums(p, a, b);
    pairSums(p + static_cast<std::size_t>(w_) * 4, c, d);
    return (a + (b - a) * fx) * (1.0 - fy) + (c + (d - c) * fx) * fy;
  }

 private:
  static void pairSums(const ARUint8* p, int& first, int& second) {
    if constexpr (std::endian::native == std::endian::little && sizeof(void*) < 8) {
      // A 32-bit build has no 64-bit register: the same sums one pixel at a time,
      // in 32-bit words, cost half the instructions of the 64-bit form's pairs.
      std::uint32_t v0, v1;
      std::memcpy(&v0, p, 4);
      std::memcpy(&v1, p + 4, 4);
      // 16-bit lanes: B + G, R.
      const std::uint32_t t0 = (v0 & 0x00FF00FFu) + ((v0 >> 8) & 0xFFu);
      const std::uint32_t t1 = (v1 & 0x00FF00FFu) + ((v1 >> 8) & 0xFFu);
      first = static_cast<int>((t0 & 0xFFFF) + (t0 >> 16));
      second = static_cast<int>((t1 & 0xFFFF) + (t1 >> 16));
    } else if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      // 16-bit lanes: B0 + G0, R0, B1 + G1, R1.
      const std::uint64_t t = (v & 0x00FF00FF00FF00FFull) + ((v >> 8) & 0x000000FF000000FFull);
      first = static_cast<int>((t & 0xFFFF) + ((t >> 16) & 0xFFFF));
      second = static_cast<int>(((t >> 32) & 0xFFFF) + (t >> 48));
    } else {
      first = p[0] + p[1] + p[2];
      second = p[4] + p[5] + p[6];
    }
  }

  const ARUint8* img_;
  int w_, h_;
};

constexpr int maxProfiles = 16;
constexpr double sampleStep = 0.5;
constexpr int maxSamples = 24;        // per profile: the widest window at sampleStep
constexpr double minContrast = 60.0;  // in B + G + R levels
constexpr double maxShift = 2.0;      // px from the boundary-pixel seed line

// The edge model across a side: dark level A inside, bright level B outside, and
// between them a step blurred by a Gaussian of width sigma, whose middle runs
// along s = d + theta * a (a along the side from its middle, s outward across
// it). Fitted to every sample of the side at once, so the levels and the blur
// need not be reached by any one profile: a small or blurred marker never shows
// its plateaus, and estimating them from a window's ends is what pulled the
// edge toward wherever the window happened to be centred.
//
// On a small marker the border's inner edge, where the pattern begins, is
// within the blur's reach too. Its tail brightens the dark samples and would
// push the edge outward, so the model carries it: a second step, at the inner
// edge's place, from A to the level C of whatever the profile meets there (one
// level per profile, since the pattern changes along the side).
struct EdgeModel {
  double d = 0.0, theta = 0.0, sigma = 1.0, A = 0.0, B = 0.0;
  double C[maxProfiles] = {};
};

struct Sample {
  double a, s, g;
  double inner;  // s of the border's inner edge on this profile
  int profile;
};

// The blurred step Phi(z) and its density phi(z) at once, from one exponential:
// Abramowitz and Stegun's 7.1.26 for erf, within 1.5e-7 of it, which is far
// below a grey level's worth of the fit. Beyond six widths the step is flat.
struct Step {
  double phi, dens;
};

Step stepAt(double z) {
  if (z > 6.0) return {1.0, 0.0};
  if (z < -6.0) return {0.0, 0.0};
  const double x = std::fabs(z) * 0.7071067811865476;  // |z| / sqrt(2)
  const double e = std::exp(-x * x);
  const double t = 1.0 / (1.0 + 0.3275911 * x);
  const double poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const double half = 0.5 * poly * e;  // 0.5 * (1 - erf(x))
  return {z >= 0.0 ? 1.0 - half : half, 0.3989422804014327 * e};
}

struct ModelAt {
  double value, z, q;
  Step outer, inner;
};

ModelAt evaluate(const EdgeModel& m, const Sample& x) {
  const double edge = m.d + m.theta * x.a;
  ModelAt at;
  const double inv = 1.0 / m.sigma;
  at.z = (x.s - edge) * inv;
  // The border is a quarter of the side: moving the outer edge out by e moves
  // the inner one (placed from the seed corners) out by e / 2.
  at.q = (x.inner + 0.5 * edge - x.s) * inv;
  at.outer = stepAt(at.z);
  at.inner = stepAt(at.q);
  at.value = m.A + (m.B - m.A) * at.outer.phi + (m.C[x.profile] - m.A) * at.inner.phi;
  return at;
}

// Each profile's inner level, given the rest of the model: linear, in closed
// form. The start of the joint fit below.
void fitInnerLevels(EdgeModel& m, const Sample* smp, int n, int profiles) {
  double num[maxProfiles] = {}, den[maxProfiles] = {};
  for (int i = 0; i < n; ++i) {
    // Most samples of a larger marker lie beyond the inner step's reach.
    if ((smp[i].inner + 0.5 * (m.d + m.theta * smp[i].a) - smp[i].s) / m.sigma <= -6.0) continue;
    const ModelAt at = evaluate(m, smp[i]);
    const double w = at.inner.phi;
    if (w == 0.0) continue;
    const double rest = at.value - (m.C[smp[i].profile] - m.A) * w;
    num[smp[i].profile] += w * (smp[i].g - rest);
    den[smp[i].profile] += w * w;
  }
  for (int k = 0; k < profiles; ++k) m.C[k] = den[k] > 1e-6 ? std::clamp(m.A + num[k] / den[k], m.A, m.B) : m.A;
}

// The normal equations of the whole model: five shared parameters (d, theta,
// sigma, A, B) and one inner level per profile, which touches only its own
// profile's samples. So JtJ is the 5 x 5 block U, a column W[k] and a diagonal
// V[k] per profile; g the gradient likewise. Also each profile's own sum of
// squares, used or not, for the outlier test.
struct Normal {
  double U[5][5], gs[5];
  double W[maxProfiles][5], V[maxProfiles], gc[maxProfiles];
  double sse;
  double profileSse[maxProfiles];
};

void normalEquations(const EdgeModel& m, const Sample* smp, int n, const bool* use, Normal& ne) {
  std::memset(&ne, 0, sizeof ne);
  for (int i = 0; i < n; ++i) {
    const int k = smp[i].profile;
    const ModelAt at = evaluate(m, smp[i]);
    const double r = smp[i].g - at.value;
    ne.profileSse[k] += r * r;
    if (!use[k]) continue;
    ne.sse += r * r;
    const double ko = (m.B - m.A) * at.outer.dens / m.sigma;
    const double ki = (m.C[k] - m.A) * at.inner.dens / m.sigma;
    const double kd = -ko + 0.5 * ki;
    const double j[5] = {kd, kd * smp[i].a, -ko * at.z - ki * at.q, 1.0 - at.outer.phi - at.inner.phi, at.outer.phi};
    for (int p = 0; p < 5; ++p) {
      ne.gs[p] += j[p] * r;
      for (int q = p; q < 5; ++q) ne.U[p][q] += j[p] * j[q];
    }
    // Most samples of a larger marker lie beyond the inner step's reach.
    const double jc = at.inner.phi;
    if (jc == 0.0) continue;
    for (int p = 0; p < 5; ++p) ne.W[k][p] += j[p] * jc;
    ne.V[k] += jc * jc;
    ne.gc[k] += jc * r;
  }
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < p; ++q) ne.U[p][q] = ne.U[q][p];
}

// Levenberg-Marquardt on the whole model. The inner levels are eliminated
// profile by profile (a Schur complement), so each step solves only a 5 x 5
// system, and every trial point is evaluated with its normal equations, so an
// accepted step costs one pass over the samples. False when the fit breaks
// down; profileSse receives each profile's sum of squares at the result.
bool fitEdge(EdgeModel& m, const Sample* smp, int n, int profiles, const bool* use, int iterations,
             double profileSse[maxProfiles]) {
  fitInnerLevels(m, smp, n, profiles);
  Normal ne, next;
  normalEquations(m, smp, n, use, ne);
  double lambda = 1e-3;
  for (int iter = 0; iter < iterations; ++iter) {
    bool improved = false;
    while (lambda < 1e8) {
      double S[5][5], b[5], delta[5], vk[maxProfiles];
      for (int p = 0; p < 5; ++p) {
        for (int q = 0; q < 5; ++q) S[p][q] = ne.U[p][q];
        S[p][p] += lambda * (ne.U[p][p] > 0.0 ? ne.U[p][p] : 1e-9);
        b[p] = ne.gs[p];
      }
      for (int k = 0; k < profiles; ++k) {
        vk[k] = ne.V[k] * (1.0 + lambda);
        if (!(vk[k] > 1e-9)) continue;  // no sample of this profile feels its inner level
        for (int p = 0; p < 5; ++p) {
          b[p] -= ne.W[k][p] * ne.gc[k] / vk[k];
          for (int q = 0; q < 5; ++q) S[p][q] -= ne.W[k][p] * ne.W[k][q] / vk[k];
        }
      }
      if (!solveLinear<5>(S, b, delta, 1e-300)) {
        lambda *= 10.0;
        continue;
      }
      EdgeModel trial = m;
      trial.d += delta[0];
      trial.theta += delta[1];
      trial.sigma = std::clamp(m.sigma + delta[2], 0.2, 5.0);
      trial.A += delta[3];
      trial.B += delta[4];
      // The pattern is printed in the same ink on the same paper: C lies
      // between A and B, which keeps it from trading against A where the dark
      // plateau is never reached.
      for (int k = 0; k < profiles; ++k) {
        double dc = 0.0;
        if (vk[k] > 1e-9) {
          dc = ne.gc[k];
          for (int p = 0; p < 5; ++p) dc -= ne.W[k][p] * delta[p];
          dc /= vk[k];
        }
        trial.C[k] = std::clamp(m.C[k] + dc, trial.A, trial.B);
      }
      normalEquations(trial, smp, n, use, next);
      if (next.sse < ne.sse) {
        const double gain = ne.sse - next.sse;
        m = trial;
        ne = next;
        lambda = std::max(lambda * 0.1, 1e-9);
        improved = true;
        // Converged once the edge moves by a two-thousandth of a pixel, far
        // below what noise leaves in it.
        if (gain <= 1e-6 * ne.sse || std::fabs(delta[0]) + std::fabs(delta[1]) * 8.0 < 5e-4) iter = iterations;
        break;
      }
      lambda *= 10.0;
    }
    if (!improved) break;
  }
  std::memcpy(profileSse, ne.profileSse, sizeof ne.profileSse);
  return std::isfinite(m.d) && std::isfinite(m.theta) && std::isfinite(m.sigma);
}

// Where a line meets the ray p + s * n, as s; NaN when they are parallel.
double crossing(const double p[2], double nx, double ny, const double q0[2], const double q1[2]) {
  const double mx = q1[1] - q0[1], my = q0[0] - q1[0];  // normal of the line q0-q1
  const double den = mx * nx + my * ny;
  if (!(std::fabs(den) > 1e-12)) return NAN;
  return (mx * (q0[0] - p[0]) + my * (q0[1] - p[1])) / den;
}

// Moves `line` (side from p0 to p1, the square's inside toward `inside`) onto the
// image edge. q0-q1 is the border's inner edge along this side, from the seed
// corners; the window stops short of it. before and after are the corners that
// the neighbouring sides run to from p0 and from p1. Leaves the line alone when
// too little of the side can be measured, and says so.
bool refineSide(const GreyImage& img, const Lens& lens, const double p0[2], const double p1[2], const double inside[2],
                const double q0[2], const double q1[2], const double before[2], const double after[2], double line[3]) {
  const double tx0 = p1[0] - p0[0], ty0 = p1[1] - p0[1];
  const double len = std::hypot(tx0, ty0);
  // Written so that a NaN side (a broken lens scale) leaves too: it must not reach
  // the casts below. Short sides are measured too: on a far, steep sliver the
  // short sides are 5 to 8 pixels, and how they converge is all that tells which
  // way the marker leans. Their boundary-pixel line, through a handful of
  // pixels, is degrees off, which turned such poses over.
  if (!(len >= 5.0) || !std::isfinite(len)) return false;
  const double tx = tx0 / len, ty = ty0 / len;
  double nx = -ty, ny = tx;  // outward normal
  if (nx * (inside[0] - p0[0]) + ny * (inside[1] - p0[1]) > 0.0) {
    nx = -nx;
    ny = -ny;
  }

  // Near the corners the other side's blur reaches the profile; the skip grows
  // with the side but covers the widest blur this locator is meant for. On a
  // side under 12.5 pixels it shrinks with the side, to a pixel and a half, so
  // that a short side keeps profiles along most of its length: its angle comes
  // from their spread.
  const double skip = std::clamp(0.2 * len, 1.5, 5.0);
  const double usable = len - 2.0 * skip;
  if (usable < 2.0) return false;
  // Capped before the cast: a broken lens scale can make a side absurdly long.
  const int profiles = std::clamp(static_cast<int>(std::min(usable, double(maxProfiles))), 3, maxProfiles);
  const double spacing = usable / (profiles - 1);
  const double mid = 0.5 * len;

  double inner[maxProfiles];
  for (int k = 0; k < profiles; ++k) {
    const double along = skip + k * spacing;
    const double p[2] = {p0[0] + tx * along, p0[1] + ty * along};
    inner[k] = crossing(p, nx, ny, q0, q1);
    // The inner edge must lie inside (a profile without room is left out below).
    if (!(inner[k] < 0.0)) return false;
    // At a sharp corner (a square seen steeply) the neighbouring side cuts
    // across the profile inside, sooner than the inner edge: beyond it lies the
    // sheet, not the border. The model's second step stands for whichever comes
    // first, and the window stops short of it, or a profile near the corner
    // reads the paper past the neighbour as the border's end and turns the side.
    for (const double* end : {p0, p1}) {
      const double* other = end == p0 ? before : after;
      const double cut = crossing(p, nx, ny, end, other);
      if (cut < 0.0 && cut > inner[k]) inner[k] = cut;
    }
  }

  // The boundary pixels' line runs about half a pixel inside the edge.
  EdgeModel m;
  m.d = 0.5;
  Sample smp[maxProfiles * maxSamples];
  bool use[maxProfiles];
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass samples around the edge as the previous pass placed it, the
    // second only as far as the blur it found reaches. Inward the window stays
    // within the border, most of the way to its inner edge; outward the sheet's
    // margin gives room for the blur's whole tail.
    const double reach = pass == 0 ? 4.5 : std::clamp(3.0 * m.sigma + 1.0, 2.5, 4.5);
    const double reachOut = reach;
    int n = 0;
    for (int k = 0; k < profiles; ++k) {
      use[k] = true;
      // The first pass only has to centre the second one's window and find
      // the blur: four or five profiles do.
      if (pass == 0 && k % std::max(1, profiles / 4) != 0) continue;
      const double along = skip + k * spacing, a = along - mid;
      const double centre = m.d + m.theta * a;
      // A profile with no room inside (by the corner of a sharp one) is left out.
      if (centre - inner[k] < 1.25) continue;
      const double reachIn = std::clamp(0.8 * (centre - inner[k]), 1.0, 4.0);
      const double px = p0[0] + tx * along, py = p0[1] + ty * along;
      const int first = n;
      for (double s = centre - reachIn; s <= centre + reachOut + 1e-9 && n - first < maxSamples; s += sampleStep) {
        double ox, oy;
        lens.toObserved(px + nx * s, py + ny * s, ox, oy);
        if (!img.contains(ox, oy)) {
          n = first;  // a profile off the frame is left out whole
          break;
        }
        smp[n++] = {a, s, img.at(ox, oy), inner[k], k};
      }
    }
    if (n < 4 * 8) return false;
    if (pass == 0) {
      // Levels from the window's ends, blur of one pixel, the pattern as dark
      // as the border: a start the fit walks away from.
      double lo = 0, hi = 0;
      int nl = 0, nh = 0;
      for (int i = 0; i < n; ++i) {
        const double rel = smp[i].s - m.d;
        if (rel < -0.5) lo += smp[i].g, ++nl;
        if (rel > reachOut - 1.25) hi += smp[i].g, ++nh;
      }
      if (nl == 0 || nh == 0) return false;
      m.A = lo / nl;
      m.B = hi / nh;
    }
    if (m.B - m.A < minContrast) return false;
    double rms[maxProfiles];
    if (!fitEdge(m, smp, n, profiles, use, pass == 0 ? 3 : 12, rms)) return false;
    // Against stray profiles (a neighbouring object, a glint, a finger on the
    // border): a profile the model fits much worse than the others is left out
    // and the side fitted again.
    double count[maxProfiles] = {};
    for (int i = 0; i < n; ++i) count[smp[i].profile] += 1;
    double sorted[maxProfiles];
    int live = 0;
    for (int k = 0; k < profiles; ++k)
      if (count[k] > 0) sorted[live++] = rms[k] = std::sqrt(rms[k] / count[k]);
    if (live < 3) return false;
    std::nth_element(sorted, sorted + live / 2, sorted + live);
    const double limit = std::max(3.0 * sorted[live / 2], 0.05 * (m.B - m.A));
    int kept = 0;
    for (int k = 0; k < profiles; ++k) {
      use[k] = count[k] > 0 && rms[k] <= limit;
      kept += use[k];
    }
    if (kept < 3) return false;
    if (kept < live && !fitEdge(m, smp, n, profiles, use, 12, rms)) return false;
    // The seed runs along the boundary pixels, within about a pixel of the
    // edge even with blur: a fit that puts either end of the side farther off
    // has locked onto some other edge (the border's inner one, a shadow), and
    // the corners it would give are worse than the seed's.
    if (!(m.B - m.A >= minContrast) || !(std::fabs(m.d) + std::fabs(m.theta) * mid <= maxShift)) return false;
  }

  Point pts[2];
  for (int e = 0; e < 2; ++e) {
    const double along = e == 0 ? 0.0 : len, s = m.d + m.theta * (along - mid);
    pts[e] = {p0[0] + tx * along + nx * s, p0[1] + ty * along + ny * s};
  }
  double fitted[3];
  if (!fitLine(pts, 2, fitted)) return false;
  for (int i = 0; i < 3; ++i) line[i] = fitted[i];
  return true;
}

// The border's inner outline: the square's corners mapped, through the
// homography of the outline, to half way toward its centre (the border is a
// quarter of the side on each side). False for a degenerate outline.
bool innerOutline(const double vertex[4][2], double inner[4][2]) {
  const double unit[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  double h[8];
  if (!fourPointHomography(unit, vertex, h)) return false;
  for (int k = 0; k < 4; ++k) {
    const double X = 0.5 * unit[k][0], Y = 0.5 * unit[k][1];
    const double w = h[6] * X + h[7] * Y + 1.0;
    if (!(std::fabs(w) > 1e-12)) return false;
    inner[k][0] = (h[0] * X + h[1] * Y + h[2]) / w;
    inner[k][1] = (h[3] * X + h[4] * Y + h[5]) / w;
  }
  return true;
}

bool corners(const double line[4][3], double vertex[4][2]) {
  for (int i = 0; i < 4; ++i)
    if (!intersect(line[(i + 3) % 4], line[i], vertex[i])) return false;
  return true;
}

}  // namespace

bool fitSquare(const Candidate& c, const std::int32_t* xs, const std::int32_t* ys, double line[4][3],
               double vertex[4][2]) {
  // This fit seeds the refinement, so long sides are thinned to at most
  // `seedPoints` boundary pixels.
  constexpr int seedPoints = 32;
  Point pts[seedPoints + 1];
  const double* dist = arParam.dist_factor;
  for (int i = 0; i < 4; ++i) {
    // Leave out about 5 % at each end, where the corners round off.
    const double w = (c.vertex[i + 1] - c.vertex[i] + 1) * 0.05 + 0.5;
    const int st = static_cast<int>(c.vertex[i] + w);
    const int ed = static_cast<int>(c.vertex[i + 1] - w);
    const int n = ed - st + 1;
    if (n < 2) return false;
    const int step = (n + seedPoints - 1) / seedPoints;
    int m = 0;
    for (int k = st; k <= ed; k += step, ++m) arParamObserv2Ideal(dist, xs[k], ys[k], &pts[m].x, &pts[m].y);
    if (m < 2 || !fitLine(pts, m, line[i])) return false;
  }
  return corners(line, vertex);
}

void refineSquare(const ARUint8* image, double line[4][3], double vertex[4][2]) {
  const GreyImage img(image, arImXsize, arImYsize);
  const Lens lens(arParam.dist_factor);
  const double inside[2] = {0.25 * (vertex[0][0] + vertex[1][0] + vertex[2][0] + vertex[3][0]),
                            0.25 * (vertex[0][1] + vertex[1][1] + vertex[2][1] + vertex[3][1])};
  double inner[4][2];
  if (!innerOutline(vertex, inner)) return;
  double refined[4][3];
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) refined[i][k] = line[i][k];
    if (refineSide(img, lens, vertex[i], vertex[(i + 1) % 4], inside, inner[i], inner[(i + 1) % 4], vertex[(i + 3) % 4],
                   vertex[(i + 2) % 4], refined[i]))
      continue;
    // A side too thin or too short to measure (a square seen nearly edge-on)
    // keeps its boundary-pixel line, which runs along the dark pixels' centres:
    // half a pixel inside the edge. Left there, that half pixel is several at a
    // sharp corner, enough to turn the pose over; moved out, the side is as
    // good as the pixels can place it.
    double* l = refined[i];
    const double norm = std::hypot(l[0], l[1]);
    const double side = l[0] * inside[0] + l[1] * inside[1] + l[2];
    if (norm > 0.0 && std::isfinite(side)) l[2] += (side > 0.0 ? 0.5 : -0.5) * norm;
  }
  double v[4][2];
  if (!corners(refined, v)) return;  // keep the pixel-boundary fit
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) line[i][k] = refined[i][k];
    vertex[i][0] = v[i][0];
    vertex[i][1] = v[i][1];
  }
}

}  // namespace ar
