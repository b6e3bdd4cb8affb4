// Side lines of a square.
//
// Boundary pixels are the centres of the outermost dark pixels, so a line through
// them sits about half a pixel inside the true edge, which makes a square look
// smaller and a marker farther away (by roughly 1/width). Each side is therefore
// refined on the image itself: across the side, a grey-level profile is sampled
// (bilinear, at ideal positions re-distorted into the image), and the edge is put
// where the area under the normalised profile says a step between its dark and
// bright plateaus must be. For an area-sampled step that position is exact
// whatever the sub-pixel phase, it needs no threshold and it uses every sample, so
// noise averages out; the line is then refitted through those edge points.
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
    if constexpr (std::endian::native == std::endian::little) {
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
constexpr int maxSamples = 24;  // per profile: the widest window at sampleStep
constexpr double minContrast = 60.0;  // in B + G + R levels

// The edge model across a side: dark level A inside, bright level B outside, and
// between them a step blurred by a Gaussian of width sigma, whose middle runs
// along s = d + theta * a (a along the side from its middle, s outward across
// it). Fitted to every sample of the side at once, so the levels and the blur
// need not be reached by any one profile: a small or blurred marker never shows
// its plateaus, and estimating them from a window's ends is what pulled the
// edge toward wherever the window happened to be centred.
struct EdgeModel {
  double d = 0.0, theta = 0.0, sigma = 1.0, A = 0.0, B = 0.0;
};

struct Sample {
  double a, s, g;
  int profile;
};

double stepAt(double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); }

double modelSse(const EdgeModel& m, const Sample* smp, int n, const bool* use) {
  double sse = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!use[smp[i].profile]) continue;
    const double z = (smp[i].s - m.d - m.theta * smp[i].a) / m.sigma;
    const double r = smp[i].g - (m.A + (m.B - m.A) * stepAt(z));
    sse += r * r;
  }
  return sse;
}

// Levenberg-Marquardt on the five parameters. False when the fit breaks down.
bool fitEdge(EdgeModel& m, const Sample* smp, int n, const bool* use) {
  double err = modelSse(m, smp, n, use);
  double lambda = 1e-3;
  for (int iter = 0; iter < 20; ++iter) {
    double JtJ[5][5] = {}, Jtr[5] = {};
    for (int i = 0; i < n; ++i) {
      if (!use[smp[i].profile]) continue;
      const double z = (smp[i].s - m.d - m.theta * smp[i].a) / m.sigma;
      const double phi = stepAt(z), dens = 0.3989422804014327 * std::exp(-0.5 * z * z);
      const double r = smp[i].g - (m.A + (m.B - m.A) * phi);
      const double k = (m.B - m.A) * dens / m.sigma;
      // d(model)/d(d, theta, sigma, A, B)
      const double j[5] = {-k, -k * smp[i].a, -k * z, 1.0 - phi, phi};
      for (int p = 0; p < 5; ++p) {
        Jtr[p] += j[p] * r;
        for (int q = 0; q < 5; ++q) JtJ[p][q] += j[p] * j[q];
      }
    }
    bool improved = false;
    while (lambda < 1e8) {
      double M[5][5], b[5], delta[5];
      for (int p = 0; p < 5; ++p) {
        for (int q = 0; q < 5; ++q) M[p][q] = JtJ[p][q];
        M[p][p] += lambda * (JtJ[p][p] > 0.0 ? JtJ[p][p] : 1e-9);
        b[p] = Jtr[p];
      }
      if (!solveLinear<5>(M, b, delta, 1e-300)) {
        lambda *= 10.0;
        continue;
      }
      EdgeModel next = m;
      next.d += delta[0];
      next.theta += delta[1];
      next.sigma = std::clamp(m.sigma + delta[2], 0.2, 5.0);
      next.A += delta[3];
      next.B += delta[4];
      const double nextErr = modelSse(next, smp, n, use);
      if (nextErr < err) {
        const double gain = err - nextErr;
        m = next;
        err = nextErr;
        lambda = std::max(lambda * 0.1, 1e-9);
        improved = true;
        if (gain <= 1e-10 * err) return std::isfinite(m.d) && std::isfinite(m.theta);
        break;
      }
      lambda *= 10.0;
    }
    if (!improved) break;
  }
  return std::isfinite(m.d) && std::isfinite(m.theta);
}

// Moves `line` (side from p0 to p1, the square's inside toward `inside`) onto the
// image edge. `border` is about how wide the black border is across this side;
// the window must not reach its inner edge. Leaves the line alone when too little
// of the side can be measured.
void refineSide(const GreyImage& img, const Lens& lens, const double p0[2], const double p1[2], const double inside[2],
                double border, double line[3]) {
  const double tx0 = p1[0] - p0[0], ty0 = p1[1] - p0[1];
  const double len = std::hypot(tx0, ty0);
  // Written so that a NaN side (a broken lens scale) leaves too: it must not reach
  // the casts below.
  if (!(len >= 8.0) || !std::isfinite(len) || !(border > 0.0)) return;
  const double tx = tx0 / len, ty = ty0 / len;
  double nx = -ty, ny = tx;  // outward normal
  if (nx * (inside[0] - p0[0]) + ny * (inside[1] - p0[1]) > 0.0) {
    nx = -nx;
    ny = -ny;
  }

  // Near the corners the other side's blur reaches the profile; the skip grows
  // with the side but covers the widest blur this locator is meant for.
  const double skip = std::clamp(0.2 * len, 2.5, 5.0);
  const double usable = len - 2.0 * skip;
  if (usable < 2.0) return;
  const int profiles = std::clamp(static_cast<int>(usable), 3, maxProfiles);
  const double spacing = usable / (profiles - 1);
  const double mid = 0.5 * len;
  // Inward the window stops short of the border's inner edge; outward the
  // sheet's margin gives room for the blur's whole tail.
  const double reachIn = std::clamp(0.6 * border, 1.0, 4.0);
  const double reachOut = 4.5;

  // The boundary pixels' line runs about half a pixel inside the edge.
  EdgeModel m;
  m.d = 0.5;
  Sample smp[maxProfiles * maxSamples];
  bool use[maxProfiles];
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass samples around the edge as the previous pass placed it.
    int n = 0;
    for (int k = 0; k < profiles; ++k) {
      use[k] = true;
      const double along = skip + k * spacing, a = along - mid;
      const double centre = m.d + m.theta * a;
      const double px = p0[0] + tx * along, py = p0[1] + ty * along;
      const int first = n;
      for (double s = centre - reachIn; s <= centre + reachOut + 1e-9 && n - first < maxSamples; s += sampleStep) {
        double ox, oy;
        lens.toObserved(px + nx * s, py + ny * s, ox, oy);
        if (!img.contains(ox, oy)) {
          n = first;  // a profile off the frame is left out whole
          break;
        }
        smp[n++] = {a, s, img.at(ox, oy), k};
      }
    }
    if (n < 4 * 8) return;
    if (pass == 0) {
      // Levels from the window's ends, blur of one pixel: a start the fit
      // walks away from.
      double lo = 0, hi = 0;
      int nl = 0, nh = 0;
      for (int i = 0; i < n; ++i) {
        const double rel = smp[i].s - m.d - m.theta * smp[i].a;
        if (rel < -reachIn + 0.75) lo += smp[i].g, ++nl;
        if (rel > reachOut - 1.25) hi += smp[i].g, ++nh;
      }
      if (nl == 0 || nh == 0) return;
      m.A = lo / nl;
      m.B = hi / nh;
    }
    if (m.B - m.A < minContrast) return;
    if (!fitEdge(m, smp, n, use)) return;
    // Against stray profiles (a neighbouring object, a glint, a finger on the
    // border): a profile the model fits much worse than the others is left out
    // and the side fitted again.
    double rms[maxProfiles] = {}, count[maxProfiles] = {};
    for (int i = 0; i < n; ++i) {
      const double z = (smp[i].s - m.d - m.theta * smp[i].a) / m.sigma;
      const double r = smp[i].g - (m.A + (m.B - m.A) * stepAt(z));
      rms[smp[i].profile] += r * r;
      count[smp[i].profile] += 1;
    }
    double sorted[maxProfiles];
    int live = 0;
    for (int k = 0; k < profiles; ++k)
      if (count[k] > 0) sorted[live++] = rms[k] = std::sqrt(rms[k] / count[k]);
    if (live < 3) return;
    std::nth_element(sorted, sorted + live / 2, sorted + live);
    const double limit = std::max(3.0 * sorted[live / 2], 0.05 * (m.B - m.A));
    int kept = 0;
    for (int k = 0; k < profiles; ++k) {
      use[k] = count[k] > 0 && rms[k] <= limit;
      kept += use[k];
    }
    if (kept < 3) return;
    if (kept < live && !fitEdge(m, smp, n, use)) return;
    if (!(m.B - m.A >= minContrast) || std::fabs(m.d) > 3.0) return;
  }

  Point pts[2];
  for (int e = 0; e < 2; ++e) {
    const double along = e == 0 ? 0.0 : len, s = m.d + m.theta * (along - mid);
    pts[e] = {p0[0] + tx * along + nx * s, p0[1] + ty * along + ny * s};
  }
  double fitted[3];
  if (!fitLine(pts, 2, fitted)) return;
  for (int i = 0; i < 3; ++i) line[i] = fitted[i];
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
  double refined[4][3];
  double side[4];
  for (int i = 0; i < 4; ++i)
    side[i] = std::hypot(vertex[(i + 1) % 4][0] - vertex[i][0], vertex[(i + 1) % 4][1] - vertex[i][1]);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) refined[i][k] = line[i][k];
    // The border is a quarter of the square; across side i it is measured along
    // the two sides that meet it.
    const double border = 0.25 * std::min(side[(i + 3) % 4], side[(i + 1) % 4]);
    refineSide(img, lens, vertex[i], vertex[(i + 1) % 4], inside, border, refined[i]);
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
