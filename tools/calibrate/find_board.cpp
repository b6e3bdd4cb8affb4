#include "find_board.h"

#include "board/board.h"

#include <AR/ar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

namespace quorvel::calib {

namespace fs = std::filesystem;

namespace {

// The tracker's own threshold first; darker and brighter ones for photos whose
// lighting puts the print's black or white on the other side of it.
constexpr int thresholds[] = {100, 70, 130, 160};

// Of the two corners' numbering schemes: the library's vertex[(4 - dir + k) % 4] is
// the pattern's corner k counted clockwise from its top left.
void cornersOf(const ARMarkerInfo& m, const Camera* lens, std::array<Point2, 4>& out) {
  for (int k = 0; k < 4; ++k) {
    // Undoes the marker's turn in the photo: with dir 1, k = 0 reads vertex[3] and k = 1 reads
    // vertex[0]. Adding 4 keeps the index from going negative for dir up to 3.
    const double* v = m.vertex[(4 - m.dir + k) % 4];
    out[k] = lens ? idealToObserved(*lens, v[0], v[1]) : Point2{v[0], v[1]};
  }
}

// Grey level at a point between pixel centres; false off the frame.
bool greyAt(const std::uint8_t* bgra, int width, int height, double x, double y, double& grey) {
  if (!(x >= 0 && y >= 0 && x <= width - 1.001 && y <= height - 1.001)) return false;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const double fx = x - ix, fy = y - iy;
  auto at = [&](int px, int py) {
    const std::uint8_t* p = bgra + 4 * (static_cast<std::size_t>(py) * width + px);
    return (p[0] + p[1] + p[2]) / 3.0;
  };
  grey = (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
         fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
  return true;
}

// The marker's square, as the unit square mapped onto its four corners.
struct SquareMap {
  double H[3][3];
  explicit SquareMap(const std::array<Point2, 4>& c) {
    // The square-to-quadrilateral mapping in closed form: (0,0), (1,0), (1,1), (0,1)
    // to the corners in their order.
    const double dx1 = c[1].x - c[2].x, dx2 = c[3].x - c[2].x, dy1 = c[1].y - c[2].y, dy2 = c[3].y - c[2].y;
    const double sx = c[0].x - c[1].x + c[2].x - c[3].x, sy = c[0].y - c[1].y + c[2].y - c[3].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = den != 0 ? (sx * dy2 - dx2 * sy) / den : 0, h = den != 0 ? (dx1 * sy - sx * dy1) / den : 0;
    H[0][0] = c[1].x - c[0].x + g * c[1].x;
    H[0][1] = c[3].x - c[0].x + h * c[3].x;
    H[0][2] = c[0].x;
    H[1][0] = c[1].y - c[0].y + g * c[1].y;
    H[1][1] = c[3].y - c[0].y + h * c[3].y;
    H[1][2] = c[0].y;
    H[2][0] = g;
    H[2][1] = h;
    H[2][2] = 1;
  }
  Point2 operator()(double u, double v) const {
    const double w = H[2][0] * u + H[2][1] * v + H[2][2];
    return {(H[0][0] * u + H[0][1] * v + H[0][2]) / w, (H[1][0] * u + H[1][1] * v + H[1][2]) / w};
  }
};

// How far the profiles reach to either side of the edge, in widths of the marker:
// half the border inward, as far outward (a quarter of the gap to the next marker).
constexpr double profileReach = 0.125;
constexpr int sidePositions = 16, profileSamples = 12;
// A position fails when its step is under this share of the marker's usual one, or
// its edge lies this far (pixels, or this share of the reach) off the line.
constexpr double weakStep = 0.5, edgeOffPx = 1.0, edgeOffShare = 0.25;
// A marker is broken when this many positions fail (one alone may be noise).
constexpr int failingPositions = 2;

}  // namespace

Border judgeBorder(const std::uint8_t* bgra, int width, int height, const std::array<Point2, 4>& corners,
                   const Camera* lens) {
  const SquareMap square(corners);
  auto pixel = [&](double u, double v) {
    const Point2 p = square(u, v);
    return lens ? idealToObserved(*lens, p.x, p.y) : p;
  };
  // The unit square's sides, each with its outward direction.
  static constexpr double from[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, out[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  struct Profile {
    double inner = 0, outer = 0, mean = 0, pxPerUnit = 0;
  };
  std::vector<Profile> profiles;
  for (int s = 0; s < 4; ++s) {
    const double* a = from[s];
    const double* b = from[(s + 1) % 4];
    for (int k = 0; k < sidePositions; ++k) {
      const double t = 0.08 + 0.84 * k / (sidePositions - 1);
      const double u0 = a[0] + (b[0] - a[0]) * t, v0 = a[1] + (b[1] - a[1]) * t;
      Profile p;
      bool inFrame = true;
      int inner = 0, outer = 0;
      for (int i = 0; i < profileSamples && inFrame; ++i) {
        const double d = profileReach * (2.0 * (i + 0.5) / profileSamples - 1);  // - inside, + outside
        const Point2 q = pixel(u0 + out[s][0] * d, v0 + out[s][1] * d);
        double g;
        inFrame = greyAt(bgra, width, height, q.x, q.y, g);
        p.mean += g / profileSamples;
        if (i < profileSamples / 3) p.inner += g, ++inner;
        if (i >= profileSamples - profileSamples / 3) p.outer += g, ++outer;
      }
      if (!inFrame) return Border::cut;
      p.inner /= inner;
      p.outer /= outer;
      const Point2 in = pixel(u0 - out[s][0] * profileReach, v0 - out[s][1] * profileReach);
      const Point2 ex = pixel(u0 + out[s][0] * profileReach, v0 + out[s][1] * profileReach);
      p.pxPerUnit = std::hypot(ex.x - in.x, ex.y - in.y) / (2 * profileReach);
      profiles.push_back(p);
    }
  }
  std::vector<double> steps, inners, outers;
  for (const Profile& p : profiles) {
    steps.push_back(p.outer - p.inner);
    inners.push_back(p.inner);
    outers.push_back(p.outer);
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double usual = median(steps), dark = median(inners), light = median(outers);
  if (!(usual > 0)) return Border::broken;
  int failing = 0;
  for (const Profile& p : profiles) {
    // A step from `dark` to `light` at offset e from the line averages to
    // mean = (dark (reach + e) + light (reach - e)) / (2 reach), whatever the blur.
    const double e = profileReach * (dark + light - 2 * p.mean) / (light - dark) * p.pxPerUnit;
    const double limit = std::max(edgeOffPx, edgeOffShare * profileReach * p.pxPerUnit);
    if (p.outer - p.inner < weakStep * usual || std::fabs(e) > limit) ++failing;
  }
  return failing < failingPositions ? Border::clean : Border::broken;
}

BoardFinder::BoardFinder() {
  std::error_code ec;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path(ec) / ("quorvel-board-" + std::to_string(stamp));
  // create_directories also returns false for a folder that already exists, so patterns are not
  // mixed into one that something else made.
  if (ec || !fs::create_directories(dir, ec))
    throw std::runtime_error("cannot make a scratch folder for the board's patterns");
  std::string failure;
  for (int i = 0; i < board::markerCount && failure.empty(); ++i) {
    const board::InnerPattern inner = board::innerPattern(i);
    ARUint8 pattern[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 3; ++c) pattern[y][x][c] = inner[y][x] ? 0 : 255;
    const std::string path = (dir / ("patt." + std::to_string(i))).string();
    if (arSavePattFromImage(pattern, path.c_str()) < 0) {
      failure = "cannot write the board's patterns to " + dir.string();
      break;
    }
    const int slot = arLoadPatt(path.c_str());
    if (slot < 0) {
      failure = "the marker library has no room for the board's " + std::to_string(board::markerCount) + " patterns";
      break;
    }
    slots_[slotCount_++] = slot;
  }
  fs::remove_all(dir, ec);
  // The destructor does not run when a constructor throws, so the slots loaded so far are freed
  // here.
  if (!failure.empty()) {
    for (int i = 0; i < slotCount_; ++i) arFreePatt(slots_[i]);
    throw std::runtime_error(failure);
  }
}

BoardFinder::~BoardFinder() {
  for (int i = 0; i < slotCount_; ++i) arFreePatt(slots_[i]);
}

std::vector<FoundMarker> BoardFinder::find(std::uint8_t* bgra, int width, int height, const Camera* lens,
                                           std::vector<int>* broken) {
  Camera active;
  if (lens) {
    active = *lens;
  } else {
    // No distortion: ideal and observed coordinates are the same.
    active.fx = active.fy = width;
    active.cx = active.x0 = (width - 1) / 2.0;
    active.cy = active.y0 = (height - 1) / 2.0;
    active.f = 0;
    active.s = 1;
  }
  ARParam param = toParam(active, width, height);
  if (arInitCparam(&param) < 0) throw std::runtime_error("the marker library cannot take frames of this size");

  std::vector<FoundMarker> best;
  std::vector<int> bestBroken;
  for (int threshold : thresholds) {
    ARMarkerInfo* info = nullptr;
    int count = 0;
    if (arDetectMarkerLite(bgra, threshold, &info, &count) < 0) continue;
    std::map<int, std::vector<FoundMarker>> byIndex;
    for (int i = 0; i < count; ++i) {
      const ARMarkerInfo& m = info[i];
      if (m.id < 0 || m.dir < 0 || m.cf < 0.5) continue;
      const int index = static_cast<int>(std::find(slots_, slots_ + slotCount_, m.id) - slots_);
      if (index >= slotCount_) continue;
      FoundMarker found;
      found.index = index;
      found.cf = m.cf;
      cornersOf(m, lens ? &active : nullptr, found.corners);
      for (int k = 0; k < 4; ++k) found.ideal[k] = {m.vertex[k][0], m.vertex[k][1]};
      byIndex[index].push_back(found);
    }
    std::vector<FoundMarker> markers;
    std::vector<int> unclean;
    for (auto& [index, list] : byIndex) {
      if (list.size() != 1) continue;
      // Checked where the library found the sides: ideal coordinates of the lens.
      std::array<Point2, 4> square;
      for (int k = 0; k < 4; ++k) square[k] = {list.front().ideal[k].x, list.front().ideal[k].y};
      const Border border = judgeBorder(bgra, width, height, square, lens ? &active : nullptr);
      if (border == Border::clean)
        markers.push_back(list.front());
      else if (border == Border::broken)
        unclean.push_back(index);
    }
    if (markers.size() > best.size() || best.empty()) {
      best = std::move(markers);
      bestBroken = std::move(unclean);
    }
    if (static_cast<int>(best.size()) == board::markerCount) break;
  }
  if (broken) *broken = bestBroken;
  return best;
}

PhotoCorners boardCorners(const std::vector<FoundMarker>& markers) {
  PhotoCorners corners;
  for (const FoundMarker& m : markers)
    for (int k = 0; k < 4; ++k) {
      // Both sides count k clockwise from the top left; a mismatch would pair corners wrongly
      // without any error.
      const auto b = board::markerCorner(m.index, k);
      corners.push_back({b[0], b[1], m.corners[k].x, m.corners[k].y, m.index});
    }
  return corners;
}

}  // namespace quorvel::calib
