// One frame on its way down the graph. The bytes are shared, never changed once made:
// a tee hands the same frame to both branches, and a filter that changes the picture
// makes a new one.
#pragma once

#include <memory>
#include <vector>

namespace quorvel::dshow {

struct Sample {
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  long long index = 0;   // the camera's frame number
  double seconds = 0.0;  // since the graph started to run
};

}  // namespace quorvel::dshow
