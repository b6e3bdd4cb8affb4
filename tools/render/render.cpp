// Rendering a planar marker through a calibrated camera.
//
// Every pixel's four corners are mapped back through the lens and the plane's
// homography into texel coordinates of the marker image. A pixel whose footprint
// lies in one texel (or wholly off the marker) takes one value; any other pixel is
// the average of n x n samples spread over its footprint, so edges get their area
// coverage and the detector's sub-pixel measurements see an honest edge.
#include "render.h"

#include "blur.h"
#include "lens.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::render {

namespace {

bool invert3(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double k = 1.0 / det;
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return true;
}

struct SampleWeights {
  double w00, w10, w01, w11;
};

struct TexPoint {
  double u, v;
  bool valid;
};

class Scene {
 public:
  // levels is the caller's buffer, reused from frame to frame.
  Scene(const Image& marker, double width, const double conv[3][4], const ARParam& param, const Options& opt,
        std::vector<float>& levels)
      : marker_(marker),
        lens_(lensFrom(param.dist_factor, opt.distortion)),
        frameW_(param.xsize),
        frameH_(param.ysize),
        levels_(levels) {
    // Ideal pixel (homogeneous) = P * [r0 r1 t; 0 0 1] * (X, Y, 1).
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 2; ++c)
        planeToIdeal_[r][c] =
            param.mat[r][0] * conv[0][c] + param.mat[r][1] * conv[1][c] + param.mat[r][2] * conv[2][c];
      planeToIdeal_[r][2] =
          param.mat[r][0] * conv[0][3] + param.mat[r][1] * conv[1][3] + param.mat[r][2] * conv[2][3] + param.mat[r][3];
    }
    for (int c = 0; c < 4; ++c) depth_[c] = conv[2][c];
    // A print keeps its pixels square: width is its width, its height follows.
    halfWidth_ = width / 2.0;
    halfHeight_ = halfWidth_ * marker.height / marker.width;
    texScaleX_ = marker.width / width;
    texScaleY_ = texScaleX_;
    ok_ = invert3(planeToIdeal_, idealToPlane_);

    levels_.resize(static_cast<std::size_t>(marker.width) * marker.height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(marker.width) * marker.height; ++i)
      for (int c = 0; c < 3; ++c) {
        const double v = marker.pixels[i * marker.channels + (marker.channels == 3 ? c : 0)];
        levels_[i * 3 + c] = static_cast<float>(opt.ink[c] + (opt.paper[c] - opt.ink[c]) * v / 255.0);
      }
  }

  bool ok() const { return ok_; }

  // Pixel box (inclusive) that can receive marker light, with a margin.
  bool footprint(int margin, int& x0, int& y0, int& x1, int& y1) const {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    constexpr int steps = 64;
    for (int side = 0; side < 4; ++side)
      for (int k = 0; k < steps; ++k) {
        const double f = -1.0 + 2.0 * k / steps;
        const double sx[4] = {f, 1.0, -f, -1.0}, sy[4] = {1.0, -f, -1.0, f};
        const double X = sx[side] * halfWidth_, Y = sy[side] * halfHeight_;
        const double z = depth_[0] * X + depth_[1] * Y + depth_[3];
        const double w = planeToIdeal_[2][0] * X + planeToIdeal_[2][1] * Y + planeToIdeal_[2][2];
        if (z <= 0.0 || w <= 0.0) {  // part of the marker behind the camera
          x0 = 0;
          y0 = 0;
          x1 = frameW_ - 1;
          y1 = frameH_ - 1;
          return true;
        }
        const double ix = (planeToIdeal_[0][0] * X + planeToIdeal_[0][1] * Y + planeToIdeal_[0][2]) / w;
        const double iy = (planeToIdeal_[1][0] * X + planeToIdeal_[1][1] * Y + planeToIdeal_[1][2]) / w;
        double ox, oy;
        idealToObserved(lens_, ix, iy, ox, oy);
        if (!std::isfinite(ox) || !std::isfinite(oy)) {  // beyond what doubles hold: no bound at all
          x0 = 0;
          y0 = 0;
          x1 = frameW_ - 1;
          y1 = frameH_ - 1;
          return true;
        }
        minX = std::min(minX, ox);
        maxX = std::max(maxX, ox);
        minY = std::min(minY, oy);
        maxY = std::max(maxY, oy);
      }
    // A marker far off the frame projects to coordinates no int holds: each bound is
    // clamped to the frame (one pixel beyond it at most) before it becomes an int.
    auto inFrame = [](double v, int last) { return static_cast<int>(std::clamp(v, -1.0, last + 1.0)); };
    x0 = std::max(0, inFrame(std::floor(minX) - margin, frameW_ - 1));
    y0 = std::max(0, inFrame(std::floor(minY) - margin, frameH_ - 1));
    x1 = std::min(frameW_ - 1, inFrame(std::ceil(maxX) + margin, frameW_ - 1));
    y1 = std::min(frameH_ - 1, inFrame(std::ceil(maxY) + margin, frameH_ - 1));
    return x0 <= x1 && y0 <= y1;
  }

  TexPoint texAt(double ox, double oy) const {
    double ix, iy;
    if (!observedToIdeal(lens_, ox, oy, ix, iy)) return {0, 0, false};
    const double w = idealToPlane_[2][0] * ix + idealToPlane_[2][1] * iy + idealToPlane_[2][2];
    if (w == 0.0 || !std::isfinite(w)) return {0, 0, false};
    const double X = (idealToPlane_[0][0] * ix + idealToPlane_[0][1] * iy + idealToPlane_[0][2]) / w;
    const double Y = (idealToPlane_[1][0] * ix + idealToPlane_[1][1] * iy + idealToPlane_[1][2]) / w;
    // The point must be in front of the camera.
    if (depth_[0] * X + depth_[1] * Y + depth_[3] <= 0.0) return {0, 0, false};
    return {(X + halfWidth_) * texScaleX_, (halfHeight_ - Y) * texScaleY_, true};
  }

  bool inside(double u, double v) const { return u >= 0.0 && v >= 0.0 && u < marker_.width && v < marker_.height; }

  const float* level(double u, double v) const {
    const int x = std::min(static_cast<int>(u), marker_.width - 1);
    const int y = std::min(static_cast<int>(v), marker_.height - 1);
    return &levels_[(static_cast<std::size_t>(y) * marker_.width + x) * 3];
  }

  // True when every texel in [u0, u1] x [v0, v1] (texel indices) has one value.
  bool uniform(int u0, int v0, int u1, int v1) const {
    const int ch = marker_.channels;
    const std::uint8_t* ref = &marker_.pixels[(static_cast<std::size_t>(v0) * marker_.width + u0) * ch];
    for (int y = v0; y <= v1; ++y)
      for (int x = u0; x <= u1; ++x) {
        const std::uint8_t* p = &marker_.pixels[(static_cast<std::size_t>(y) * marker_.width + x) * ch];
        for (int c = 0; c < ch; ++c)
          if (p[c] != ref[c]) return false;
      }
    return true;
  }

  int texWidth() const { return marker_.width; }
  int texHeight() const { return marker_.height; }

 private:
  const Image& marker_;
  Lens lens_;
  int frameW_, frameH_;
  double planeToIdeal_[3][3];
  double idealToPlane_[3][3];
  double depth_[4];
  double halfWidth_ = 0, halfHeight_ = 0, texScaleX_ = 0, texScaleY_ = 0;
  std::vector<float>& levels_;
  bool ok_ = false;
};

// A camera draws frame after frame on its own thread: its buffers are kept from one
// frame to the next, and the region's are sized at once for the whole frame (the
// region never leaves it), so a marker that moves closer allocates nothing either.
// Every element a frame reads is written for it first.
struct Scratch {
  std::vector<float> levels;
  std::vector<float> region;
  std::vector<TexPoint> grid;
  std::vector<SampleWeights> weights;
  std::vector<float> row;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

bool usable(const Image& marker, double width, const ARParam& param) {
  if (marker.width <= 0 || marker.height <= 0 || (marker.channels != 1 && marker.channels != 3)) return false;
  if (marker.pixels.size() != static_cast<std::size_t>(marker.width) * marker.height * marker.channels) return false;
  if (!(width > 0.0) || param.xsize <= 0 || param.ysize <= 0) return false;
  return true;
}

// Options whose arithmetic stays defined: every level, gain and sigma fits a float,
// the blur's kernel and the samples per pixel an int. Callers bound them far
// tighter for sense.
bool usable(const Options& o) {
  auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  for (int c = 0; c < 3; ++c)
    if (!within(o.background[c], 0, 255) || !within(o.ink[c], 0, 255) || !within(o.paper[c], 0, 255)) return false;
  return o.supersampling <= 256 && within(o.noiseSigma, 0, 1e4) && within(o.blurSigma, 0, maxBlurSigma) &&
         within(o.lightGradientX, -1e4, 1e4) && within(o.lightGradientY, -1e4, 1e4);
}

}  // namespace

bool renderMarker(const Image& marker, double markerWidth, const double conv[3][4], const ARParam& param,
                  const Options& opt, Frame& frame) {
  if (!usable(marker, markerWidth, param) || !usable(opt)) return false;
  Scratch& buffers = scratch();
  Scene scene(marker, markerWidth, conv, param, opt, buffers.levels);
  if (!scene.ok()) return false;

  const int W = param.xsize, H = param.ysize;
  const double gx = W > 1 ? opt.lightGradientX / (W - 1) : 0.0;
  const double gy = H > 1 ? opt.lightGradientY / (H - 1) : 0.0;
  const double gain0 = 1.0 - 0.5 * opt.lightGradientX - 0.5 * opt.lightGradientY;
  auto gainAt = [&](int x, int y) { return gain0 + gx * x + gy * y; };

  // The region that sees the marker; outside it the frame is lit background,
  // which a blur leaves as it is (it is linear in x and y).
  const int radius = blurRadius(opt.blurSigma);
  int bx0 = 0, by0 = 0, bx1 = -1, by1 = -1;
  const bool any = scene.footprint(2 + radius, bx0, by0, bx1, by1);
  const int rw = any ? bx1 - bx0 + 1 : 0, rh = any ? by1 - by0 + 1 : 0;
  std::vector<float>& region = buffers.region;
  region.reserve(static_cast<std::size_t>(W) * H * 3);
  region.resize(static_cast<std::size_t>(rw) * rh * 3);

  if (any) {
    const int gw = rw + 1, gh = rh + 1;
    std::vector<TexPoint>& grid = buffers.grid;
    grid.reserve(static_cast<std::size_t>(W + 1) * (H + 1));
    grid.resize(static_cast<std::size_t>(gw) * gh);
    for (int j = 0; j < gh; ++j)
      for (int i = 0; i < gw; ++i)
        grid[static_cast<std::size_t>(j) * gw + i] = scene.texAt(bx0 + i - 0.5, by0 + j - 0.5);

    const int n = std::max(1, opt.supersampling);
    // Rotated-grid sample positions in a pixel, as bilinear weights of its corners.
    std::vector<SampleWeights>& weights = buffers.weights;
    weights.clear();
    for (int b = 0; b < n; ++b)
      for (int a = 0; a < n; ++a) {
        const double fx = (a + (b + 0.5) / n) / n;
        const double fy = (b + (a + 0.5) / n) / n;
        weights.push_back({(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy});
      }
    const int tw = scene.texWidth(), th = scene.texHeight();
    const std::size_t plane = static_cast<std::size_t>(rw) * rh;
    for (int j = 0; j < rh; ++j)
      for (int i = 0; i < rw; ++i) {
        const TexPoint& c00 = grid[static_cast<std::size_t>(j) * gw + i];
        const TexPoint& c10 = grid[static_cast<std::size_t>(j) * gw + i + 1];
        const TexPoint& c01 = grid[static_cast<std::size_t>(j + 1) * gw + i];
        const TexPoint& c11 = grid[static_cast<std::size_t>(j + 1) * gw + i + 1];
        double rgb[3] = {opt.background[0], opt.background[1], opt.background[2]};
        if (c00.valid && c10.valid && c01.valid && c11.valid) {
          const double umin = std::min(std::min(c00.u, c10.u), std::min(c01.u, c11.u));
          const double umax = std::max(std::max(c00.u, c10.u), std::max(c01.u, c11.u));
          const double vmin = std::min(std::min(c00.v, c10.v), std::min(c01.v, c11.v));
          const double vmax = std::max(std::max(c00.v, c10.v), std::max(c01.v, c11.v));
          const bool outside = umax < 0.0 || vmax < 0.0 || umin >= tw || vmin >= th;
          bool single = false;
          if (!outside && n > 1 && umin >= 0.0 && vmin >= 0.0 && umax < tw && vmax < th) {
            const int u0 = static_cast<int>(umin), u1 = static_cast<int>(umax);
            const int v0 = static_cast<int>(vmin), v1 = static_cast<int>(vmax);
            single = u1 - u0 <= 3 && v1 - v0 <= 3 && scene.uniform(u0, v0, u1, v1);
          }
          if (single) {
            const float* l = scene.level(umin, vmin);
            for (int c = 0; c < 3; ++c) rgb[c] = l[c];
          } else if (!outside && n == 1) {
            const double u = 0.25 * (c00.u + c10.u + c01.u + c11.u);
            const double v = 0.25 * (c00.v + c10.v + c01.v + c11.v);
            if (scene.inside(u, v)) {
              const float* l = scene.level(u, v);
              for (int c = 0; c < 3; ++c) rgb[c] = l[c];
            }
          } else if (!outside) {
            // Rotated-grid samples: n * n points whose x and y positions
            // are all distinct, so even an axis-aligned edge is resolved
            // to 1 / n^2 of a pixel.
            double sum[3] = {0, 0, 0};
            for (const SampleWeights& w : weights) {
              const double u = w.w00 * c00.u + w.w10 * c10.u + w.w01 * c01.u + w.w11 * c11.u;
              const double v = w.w00 * c00.v + w.w10 * c10.v + w.w01 * c01.v + w.w11 * c11.v;
              if (scene.inside(u, v)) {
                const float* l = scene.level(u, v);
                for (int c = 0; c < 3; ++c) sum[c] += l[c];
              } else {
                for (int c = 0; c < 3; ++c) sum[c] += opt.background[c];
              }
            }
            for (int c = 0; c < 3; ++c) rgb[c] = sum[c] / (n * n);
          }
        }
        const double g = gainAt(bx0 + i, by0 + j);
        for (int c = 0; c < 3; ++c)
          region[c * plane + static_cast<std::size_t>(j) * rw + i] = static_cast<float>(rgb[c] * g);
      }
    gaussianBlur(region, rw, rh, 3, opt.blurSigma);
  }

  frame.width = W;
  frame.height = H;
  frame.bgra.resize(static_cast<std::size_t>(W) * H * 4);
  GaussianNoise noise(opt.noiseSeed);
  const float sigma = static_cast<float>(opt.noiseSigma);
  const bool noisy = sigma > 0.0f;
  const float bg[3] = {static_cast<float>(opt.background[0]), static_cast<float>(opt.background[1]),
                       static_cast<float>(opt.background[2])};
  const std::size_t plane = static_cast<std::size_t>(rw) * rh;
  // One row at a time, planar, so the loops stay simple enough to vectorise.
  std::vector<float>& row = buffers.row;
  row.resize(static_cast<std::size_t>(W) * 3);
  float *const rowR = row.data(), *const rowG = rowR + W, *const rowB = rowG + W;
  std::uint8_t* const pixels = frame.bgra.data();
  for (int y = 0; y < H; ++y) {
    const float g0 = static_cast<float>(gain0 + gy * y), gstep = static_cast<float>(gx);
    for (int x = 0; x < W; ++x) {
      const float g = g0 + gstep * static_cast<float>(x);
      rowR[x] = bg[0] * g;
      rowG[x] = bg[1] * g;
      rowB[x] = bg[2] * g;
    }
    if (any && y >= by0 && y <= by1) {
      const std::size_t k = static_cast<std::size_t>(y - by0) * rw;
      const float* planes[3] = {region.data() + k, region.data() + plane + k, region.data() + 2 * plane + k};
      float* dst[3] = {rowR, rowG, rowB};
      for (int c = 0; c < 3; ++c)
        for (int x = bx0; x <= bx1; ++x) dst[c][x] = planes[c][x - bx0];
    }
    if (noisy) noise.addTo(rowR, 3 * W, sigma);
    std::uint8_t* out = pixels + static_cast<std::size_t>(y) * W * 4;
    for (int x = 0; x < W; ++x) {
      // Round half up; clamping first lets truncation act as floor.
      const int r = static_cast<int>(std::clamp(rowR[x], 0.0f, 255.0f) + 0.5f);
      const int gr = static_cast<int>(std::clamp(rowG[x], 0.0f, 255.0f) + 0.5f);
      const int b = static_cast<int>(std::clamp(rowB[x], 0.0f, 255.0f) + 0.5f);
      out[4 * x] = static_cast<std::uint8_t>(b);
      out[4 * x + 1] = static_cast<std::uint8_t>(gr);
      out[4 * x + 2] = static_cast<std::uint8_t>(r);
      out[4 * x + 3] = 255;
    }
  }
  return true;
}

}  // namespace quorvel::render
