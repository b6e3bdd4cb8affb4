/*
 * Turns a photo into board corners paired with the pixels where they were seen. Constructing a
 * BoardFinder loads the board's patterns into the marker library and keeps their slots; find runs
 * the library's detector at several thresholds, translates slots back into board marker numbers
 * and keeps the fullest result, which boardCorners then joins to the board's geometry. The camera
 * set in the library by find is shared by the whole process, so each call sets it again before
 * detecting.
 */
#include "find_board.h"

#include "board/board.h"

#include <AR/ar.h>

#include <algorithm>
#include <chrono>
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

}  // namespace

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

std::vector<FoundMarker> BoardFinder::find(std::uint8_t* bgra, int width, int height, const Camera* lens) {
  Camera active;
  if (lens) {
    active = *lens;
  } else {
    // No distortion: ideal and observed coordinates are the same.
    active.fx = active.fy = width;
    // Pixel centres lie on whole numbers, so a 640 wide frame has its middle at 319.5.
    active.cx = active.x0 = (width - 1) / 2.0;
    active.cy = active.y0 = (height - 1) / 2.0;
    active.f = 0;
    active.s = 1;
  }
  ARParam param = toParam(active, width, height);
  if (arInitCparam(&param) < 0) throw std::runtime_error("the marker library cannot take frames of this size");

  std::vector<FoundMarker> best;
  for (int threshold : thresholds) {
    ARMarkerInfo* info = nullptr;
    int count = 0;
    if (arDetectMarkerLite(bgra, threshold, &info, &count) < 0) continue;
    std::map<int, std::vector<FoundMarker>> byIndex;
    for (int i = 0; i < count; ++i) {
      const ARMarkerInfo& m = info[i];
      if (m.id < 0 || m.dir < 0 || m.cf < 0.5) continue;
      // slots_ was filled in marker order, so a slot's position in it is the board marker's
      // number. A position of slotCount_ means the pattern is not one of the board's.
      const int index = static_cast<int>(std::find(slots_, slots_ + slotCount_, m.id) - slots_);
      if (index >= slotCount_) continue;
      FoundMarker found;
      found.index = index;
      found.cf = m.cf;
      cornersOf(m, lens ? &active : nullptr, found.corners);
      byIndex[index].push_back(found);
    }
    std::vector<FoundMarker> markers;
    // With two candidates for one marker nothing tells which is real, so both go.
    for (auto& [index, list] : byIndex)
      if (list.size() == 1) markers.push_back(list.front());
    // Results of different thresholds are not merged, and a tie keeps the earlier threshold's.
    if (markers.size() > best.size()) best = std::move(markers);
    if (static_cast<int>(best.size()) == board::markerCount) break;
  }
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
