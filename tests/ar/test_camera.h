// Calibrations shared by the marker library tests.
#pragma once

#include <AR/param.h>

#include <cstring>

namespace artest {

// A 640x480 webcam with noticeable barrel distortion.
inline ARParam webcam640() {
  ARParam p{};
  p.xsize = 640;
  p.ysize = 480;
  const double mat[3][4] = {
      {700.9514702992245, 0.0, 316.5, 0.0}, {0.0, 726.0941816535367, 241.5, 0.0}, {0.0, 0.0, 1.0, 0.0}};
  std::memcpy(p.mat, mat, sizeof mat);
  const double dist[4] = {318.5, 263.5, 26.2, 1.0127565206658486};
  std::memcpy(p.dist_factor, dist, sizeof dist);
  return p;
}

// A pinhole camera of the given size, focal length f, centre at the image middle.
inline ARParam pinhole(int width, int height, double f) {
  ARParam p{};
  p.xsize = width;
  p.ysize = height;
  p.mat[0][0] = f;
  p.mat[0][2] = (width - 1) / 2.0;
  p.mat[1][1] = f;
  p.mat[1][2] = (height - 1) / 2.0;
  p.mat[2][2] = 1.0;
  p.dist_factor[0] = (width - 1) / 2.0;
  p.dist_factor[1] = (height - 1) / 2.0;
  p.dist_factor[2] = 0.0;
  p.dist_factor[3] = 1.0;
  return p;
}

}  // namespace artest
