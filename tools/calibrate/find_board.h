// Finds the board's markers in a photo with the marker library.
#pragma once

#include "camera_model.h"
#include "observations.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::calib {

struct FoundMarker {
  int index = -1;  // board marker
  double cf = 0;
  std::array<Point2, 4> corners;  // observed pixels: top left, top right, bottom right, bottom left
  std::array<Point2, 4> ideal;    // the library's vertices, in its order, in ideal coordinates
};

// Registers the board's patterns with the library for its lifetime (they are
// written to a scratch folder and loaded from there, the only way the library
// takes patterns). Throws std::runtime_error when that fails.
class BoardFinder {
 public:
  BoardFinder();
  ~BoardFinder();
  BoardFinder(const BoardFinder&) = delete;
  BoardFinder& operator=(const BoardFinder&) = delete;

  // The markers of a top-down B, G, R, A frame. The library finds the sides in
  // ideal coordinates of the lens it is given, where they are straight; the
  // corners come back through the same lens into observed pixels. Without a
  // lens the sides are fitted in the photo as it is. A marker that shows up
  // twice is left out, as is any marker without a confident match, and so is
  // one whose border is not a clean dark band with white around it along every
  // side (something lies on it, or glare eats into it): its corners would be
  // found off. Those go into `broken` (board indices) when it is given.
  std::vector<FoundMarker> find(std::uint8_t* bgra, int width, int height, const Camera* lens,
                                std::vector<int>* broken = nullptr);

 private:
  int slots_[64];
  int slotCount_ = 0;
};

// Whether a found marker's border runs clean along all four sides: dark inside
// its edge, white outside, with the edge on the line between the corners. One
// whose surround reaches out of the frame cannot be told, and its sides were
// fitted without their ends, so it does not count either (the frame's edge cut it).
// `corners` are in ideal coordinates of `lens` (observed pixels without one).
enum class Border { clean, broken, cut };
Border judgeBorder(const std::uint8_t* bgra, int width, int height, const std::array<Point2, 4>& corners,
                   const Camera* lens);

// The corners of the found markers with their board positions.
PhotoCorners boardCorners(const std::vector<FoundMarker>& markers);

}  // namespace quorvel::calib
