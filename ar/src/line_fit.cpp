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

constexpr int maxProfiles = 32;
constexpr int maxSamples = 24;
constexpr double sampleStep = 1.0;
constexpr double minContrast = 60.0;  // in B + G + R levels

// Moves `line` (side from p0 to p1, the square's inside toward `inside`) onto the
// image edge. Leaves it alone when too little of the side can be measured.
void refineSide(const GreyImage& img, const Lens& lens, const double p0[2], const double p1[2], const double inside[2],
                double line[3]) {
  const double tx0 = p1[0] - p0[0], ty0 = p1[1] - p0[1];
  const double len = std::hypot(tx0, ty0);
  // Written so that a NaN side (a broken lens scale) leaves too: it must not reach
  // the casts below.
  if (!(len >= 8.0) || !std::isfinite(len)) return;
  const double tx = tx0 / len, ty = ty0 / len;
  double nx = -ty, ny = tx;  // outward normal
  if (nx * (inside[0] - p0[0]) + ny * (inside[1] - p0[1]) > 0.0) {
    nx = -nx;
    ny = -ny;
  }

  // The window must stay inside the black border (a quarter of the side) and
  // reach the plateaus on both sides; the boundary pixels sit inside the edge,
  // so the window is centred half a pixel outward.
  const double reach = std::clamp(len * 0.1, 1.5, 4.0);
  const int samples = std::min(maxSamples, static_cast<int>(2.0 * reach / sampleStep) + 1);
  const double s0 = 0.5 - 0.5 * sampleStep * (samples - 1);
  const double skip = std::max(2.0, 0.06 * len);
  const double usable = len - 2.0 * skip;
  if (usable < 2.0) return;
  const int profiles = std::clamp(static_cast<int>(std::min(usable, double(maxProfiles))), 2, maxProfiles);
  const double spacing = usable / (profiles - 1);

  Point pts[maxProfiles];
  int n = 0;
  double g[maxSamples];
  for (int k = 0; k < profiles; ++k) {
    const double along = skip + k * spacing;
    const double px = p0[0] + tx * along, py = p0[1] + ty * along;
    bool ok = true;
    for (int j = 0; j < samples && ok; ++j) {
      const double s = s0 + j * sampleStep;
      double ox, oy;
      lens.toObserved(px + nx * s, py + ny * s, ox, oy);
      if (!img.contains(ox, oy))
        ok = false;
      else
        g[j] = img.at(ox, oy);
    }
    if (!ok) continue;
    const double dark = 0.5 * (g[0] + g[1]);
    const double bright = 0.5 * (g[samples - 1] + g[samples - 2]);
    if (bright - dark < minContrast) continue;
    // Trapezoid integral of the normalised profile = distance from the edge to
    // the window's outer end.
    double area = 0.5 * (g[0] + g[samples - 1]) - dark;
    for (int j = 1; j < samples - 1; ++j) area += g[j] - dark;
    area *= sampleStep / (bright - dark);
    const double sEnd = s0 + sampleStep * (samples - 1);
    const double e = sEnd - area;
    if (e < s0 + sampleStep || e > sEnd - sampleStep) continue;
    pts[n++] = {px + nx * e, py + ny * e};
  }
  if (n < 4) return;

  double fitted[3];
  if (!fitLine(pts, n, fitted)) return;
  // One pass against stray profiles (a neighbouring object, a glint): drop points
  // far off the first fit and fit again.
  double res[maxProfiles];
  for (int i = 0; i < n; ++i) res[i] = std::fabs(fitted[0] * pts[i].x + fitted[1] * pts[i].y + fitted[2]);
  double sorted[maxProfiles];
  std::copy(res, res + n, sorted);
  std::nth_element(sorted, sorted + n / 2, sorted + n);
  const double limit = std::max(0.25, 4.0 * 1.4826 * sorted[n / 2]);
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (res[i] <= limit) pts[kept++] = pts[i];
  if (kept >= 4 && kept < n) fitLine(pts, kept, fitted);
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
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) refined[i][k] = line[i][k];
    refineSide(img, lens, vertex[i], vertex[(i + 1) % 4], inside, refined[i]);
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
