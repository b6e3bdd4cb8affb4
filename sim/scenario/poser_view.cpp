#include "scenario/poser_view.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace quorvel::sim {
namespace {

using Vec3 = std::array<double, 3>;
using Point = std::array<double, 2>;

constexpr std::uint32_t gridColour = 0xC8E6C8;
constexpr std::uint32_t outlineColour = 0xFFCC00;
constexpr std::uint32_t axisColour = 0xE03020;
constexpr std::uint32_t boxColour = 0x4A68C8;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The camera's frame in Poser's world: its axes are the first three rows of the world
// matrix, its centre the fourth. It looks along its -Z with +Y up.
struct Eye {
  Vec3 axis[3];
  Vec3 origin;
  double focalPx;
  double cx, cy;

  Eye(const PoserCamera& c, int width, int height) {
    for (int r = 0; r < 3; ++r) axis[r] = {c.world[4 * r], c.world[4 * r + 1], c.world[4 * r + 2]};
    origin = {c.world[12], c.world[13], c.world[14]};
    // Poser's rule: the focal length refers to a frame of frameWidth across the view.
    focalPx = c.focal / c.frameWidth * width;
    cx = width / 2.0;
    cy = height / 2.0;
  }
  Vec3 toCamera(const Vec3& world) const {
    const Vec3 d = sub(world, origin);
    return {dot(d, axis[0]), dot(d, axis[1]), dot(d, axis[2])};
  }
  Point toView(const Vec3& cam) const { return {cx + focalPx * cam[0] / -cam[2], cy - focalPx * cam[1] / -cam[2]}; }
};

// Anything nearer than this (in Poser units, about a millimetre) is cut away.
constexpr double nearPlane = 0.0004;

struct Canvas {
  std::uint32_t* pixels;
  int width, height;

  void blend(int x, int y, std::uint32_t colour, double coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
    const double a = std::min(coverage, 1.0);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double over = (colour >> shift) & 0xFF, under = (p >> shift) & 0xFF;
      out |= static_cast<std::uint32_t>(std::lround(over * a + under * (1 - a))) << shift;
    }
    p = out;
  }

  // An antialiased line `thickness` pixels wide: each pixel takes the share of it that
  // the line's band covers, judged by its centre's distance from the segment.
  void line(Point a, Point b, double thickness, std::uint32_t colour) {
    if (!clip(a, b)) return;
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length2 = dx * dx + dy * dy;
    const double half = thickness / 2.0;
    const bool steep = std::abs(dy) > std::abs(dx);
    const double from = steep ? std::min(a[1], b[1]) : std::min(a[0], b[0]);
    const double to = steep ? std::max(a[1], b[1]) : std::max(a[0], b[0]);
    const int reach = static_cast<int>(std::ceil(half + 1.5));
    for (int major = static_cast<int>(std::floor(from - half)); major <= static_cast<int>(std::ceil(to + half));
         ++major) {
      // Where the line crosses this row (or column), clamped to the segment's ends.
      const double m = std::clamp(major + 0.5, from, to);
      double minor;
      if (steep)
        minor = dy == 0 ? a[0] : a[0] + (m - a[1]) * dx / dy;
      else
        minor = dx == 0 ? a[1] : a[1] + (m - a[0]) * dy / dx;
      const int centre = static_cast<int>(std::floor(minor));
      for (int n = centre - reach; n <= centre + reach; ++n) {
        const int x = steep ? n : major, y = steep ? major : n;
        const double px = x + 0.5, py = y + 0.5;
        double t = length2 > 0 ? ((px - a[0]) * dx + (py - a[1]) * dy) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = px - (a[0] + t * dx), ey = py - (a[1] + t * dy);
        blend(x, y, colour, half + 0.5 - std::sqrt(ex * ex + ey * ey));
      }
    }
  }

  // Keeps the part of the segment near the canvas (Liang-Barsky); false when none is.
  bool clip(Point& a, Point& b) const {
    const double lo[2] = {-4.0, -4.0}, hi[2] = {width + 4.0, height + 4.0};
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 2; ++k) {
      const double d = b[k] - a[k];
      for (const double edge : {lo[k], hi[k]}) {
        const bool low = edge == lo[k];
        const double q = low ? a[k] - edge : edge - a[k];
        const double p = low ? -d : d;
        if (p == 0) {
          if (q < 0) return false;
          continue;
        }
        const double t = q / p;
        if (p < 0)
          t0 = std::max(t0, t);
        else
          t1 = std::min(t1, t);
      }
    }
    if (t0 > t1) return false;
    const Point start{a[0] + t0 * (b[0] - a[0]), a[1] + t0 * (b[1] - a[1])};
    const Point end{a[0] + t1 * (b[0] - a[0]), a[1] + t1 * (b[1] - a[1])};
    a = start;
    b = end;
    return true;
  }

  // A convex polygon, filled where pixel centres fall inside it.
  void fill(const std::vector<Point>& poly, std::uint32_t colour) {
    if (poly.size() < 3) return;
    double top = poly[0][1], bottom = poly[0][1];
    for (const Point& p : poly) {
      top = std::min(top, p[1]);
      bottom = std::max(bottom, p[1]);
    }
    // Clamped before they become whole numbers: a point near the camera projects far out.
    if (bottom < 0 || top >= height) return;
    const int y0 = static_cast<int>(std::floor(std::max(top, 0.0)));
    const int y1 = static_cast<int>(std::min(bottom, height - 1.0));
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      double left = 1e300, right = -1e300;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point& p = poly[i];
        const Point& q = poly[(i + 1) % poly.size()];
        if ((p[1] <= py) == (q[1] <= py)) continue;
        const double x = p[0] + (py - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
        left = std::min(left, x);
        right = std::max(right, x);
      }
      if (left > right || right - 0.5 < 0 || left - 0.5 > width - 1) continue;  // the row misses it
      const int x0 = static_cast<int>(std::ceil(std::max(left - 0.5, 0.0)));
      const int x1 = static_cast<int>(std::floor(std::min(right - 0.5, width - 1.0)));
      for (int x = x0; x <= x1; ++x) pixels[static_cast<std::size_t>(y) * width + x] = colour;
    }
  }
};

struct Painter {
  const Eye& eye;
  Canvas& canvas;

  // A segment of Poser's world, cut at the near plane.
  void segment(const Vec3& a, const Vec3& b, double thickness, std::uint32_t colour) {
    Vec3 ca = eye.toCamera(a), cb = eye.toCamera(b);
    const double za = -ca[2] - nearPlane, zb = -cb[2] - nearPlane;
    if (za < 0 && zb < 0) return;
    if (za < 0 || zb < 0) {
      const double t = za / (za - zb);
      const Vec3 cut{ca[0] + t * (cb[0] - ca[0]), ca[1] + t * (cb[1] - ca[1]), ca[2] + t * (cb[2] - ca[2])};
      (za < 0 ? ca : cb) = cut;
    }
    canvas.line(eye.toView(ca), eye.toView(cb), thickness, colour);
  }

  // A face of the box, shaded by its turn to the light, with its edges drawn.
  void face(const std::vector<Vec3>& corners, const Vec3& normal) {
    if (dot(normal, sub(eye.origin, corners[0])) <= 0) return;  // turned away
    std::vector<Vec3> cam;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3 p = eye.toCamera(corners[i]), q = eye.toCamera(corners[(i + 1) % corners.size()]);
      const double zp = -p[2] - nearPlane, zq = -q[2] - nearPlane;
      if (zp >= 0) cam.push_back(p);
      if ((zp >= 0) != (zq >= 0)) {
        const double t = zp / (zp - zq);
        cam.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])});
      }
    }
    if (cam.size() < 3) return;
    std::vector<Point> poly;
    for (const Vec3& c : cam) poly.push_back(eye.toView(c));
    const Vec3 light{0.37, 0.80, 0.47};
    const double shade = 0.45 + 0.55 * std::max(0.0, dot(normal, light));
    std::uint32_t colour = 0;
    for (int shift = 0; shift < 24; shift += 8)
      colour |= static_cast<std::uint32_t>(std::lround(((boxColour >> shift) & 0xFF) * shade)) << shift;
    canvas.fill(poly, colour);
    for (std::size_t i = 0; i < poly.size(); ++i) canvas.line(poly[i], poly[(i + 1) % poly.size()], 1.2, 0x1C2850);
  }
};

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

std::optional<PoserCamera> parsePoserCamera(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  int version = 0;
  if (!(in >> word >> version) || word != "quorvel-poser-view" || version != 1) return std::nullopt;
  PoserCamera c;
  bool world = false, focal = false, frame = false, background = false;
  while (in >> word) {
    if (word == "world") {
      for (double& v : c.world)
        if (!(in >> v)) return std::nullopt;
      world = true;
    } else if (word == "focal") {
      focal = static_cast<bool>(in >> c.focal) && c.focal > 0;
    } else if (word == "frame_width") {
      frame = static_cast<bool>(in >> c.frameWidth) && c.frameWidth > 0;
    } else if (word == "background") {
      double rgb[3];
      if (!(in >> rgb[0] >> rgb[1] >> rgb[2])) return std::nullopt;
      c.background = 0;
      for (double v : rgb)
        c.background = (c.background << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      background = true;
    } else if (word == "end") {
      // Written last, so a file cut short is never taken for a whole one.
      if (world && focal && frame && background) return c;
      return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::array<double, 2>> projectPoint(const PoserCamera& camera, int width, int height,
                                                  const std::array<double, 3>& world) {
  const Eye eye(camera, width, height);
  const Vec3 c = eye.toCamera(world);
  if (-c[2] <= nearPlane) return std::nullopt;
  return eye.toView(c);
}

void drawPoserScene(const PoserScene& scene, const PoserCamera& camera, std::uint32_t* pixels, int width, int height) {
  std::fill(pixels, pixels + static_cast<std::size_t>(width) * height, camera.background);
  const Eye eye(camera, width, height);
  Canvas canvas{pixels, width, height};
  Painter paint{eye, canvas};
  const double u = 1.0 / scene.mmPerUnit;
  // Marker millimetres (x, y, up) to Poser's world.
  auto at = [u](double x, double y, double up) { return Vec3{x * u, up * u, -y * u}; };
  const double w = scene.markerWidth, half = w / 2;

  // The floor: a grid of half the marker's side, five marker widths each way.
  const double step = w / 2, reach = 5 * w;
  for (double s = -reach; s <= reach + 1e-9; s += step) {
    paint.segment(at(s, -reach, 0), at(s, reach, 0), 2.0, gridColour);
    paint.segment(at(-reach, s, 0), at(reach, s, 0), 2.0, gridColour);
  }
  // The marker's outline, and a tick along its x axis so that a mirror shows.
  const Vec3 c[4] = {at(-half, half, 0), at(half, half, 0), at(half, -half, 0), at(-half, -half, 0)};
  for (int i = 0; i < 4; ++i) paint.segment(c[i], c[(i + 1) % 4], 2.0, outlineColour);
  paint.segment(at(half, 0, 0), at(half + w / 4, 0, 0), 2.0, axisColour);

  if (!scene.figure) return;
  // The figure: a box half the marker wide and as tall as the marker plus a bit,
  // standing on the marker's centre.
  const double b = w / 4, h = 1.1 * w;
  const Vec3 bottom[4] = {at(-b, -b, 0), at(b, -b, 0), at(b, b, 0), at(-b, b, 0)};
  const Vec3 top[4] = {at(-b, -b, h), at(b, -b, h), at(b, b, h), at(-b, b, h)};
  paint.face({top[0], top[1], top[2], top[3]}, {0, 1, 0});
  paint.face({bottom[0], bottom[1], top[1], top[0]}, {0, 0, 1});  // marker -y is Poser +Z
  paint.face({bottom[2], bottom[3], top[3], top[2]}, {0, 0, -1});
  paint.face({bottom[1], bottom[2], top[2], top[1]}, {1, 0, 0});
  paint.face({bottom[3], bottom[0], top[0], top[3]}, {-1, 0, 0});
}

std::function<void(std::uint32_t*, int, int)> poserViewPainter(const PoserScene& scene) {
  // The last camera read, kept while the file is being replaced or cannot be read.
  struct State {
    std::mutex lock;
    std::optional<PoserCamera> camera;
  };
  auto state = std::make_shared<State>();
  return [scene, state](std::uint32_t* pixels, int width, int height) {
    std::string text;
    std::lock_guard<std::mutex> hold(state->lock);
    if (readFile(scene.cameraFile, text))
      if (auto camera = parsePoserCamera(text)) state->camera = camera;
    if (state->camera) drawPoserScene(scene, *state->camera, pixels, width, height);
  };
}

}  // namespace quorvel::sim
