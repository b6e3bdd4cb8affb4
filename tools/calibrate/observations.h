// What a photo of the board yields: board points and where they were seen.
#pragma once

#include <vector>

namespace quorvel::calib {

struct Corner {
  double bx = 0, by = 0;  // on the board, millimetres
  double ox = 0, oy = 0;  // in the photo, observed pixels
  int marker = -1;        // the board marker it belongs to
};

using PhotoCorners = std::vector<Corner>;

}  // namespace quorvel::calib
