// Rescaling a calibration to another frame size.
#include <AR/param.h>

extern "C" int arParamChangeSize(ARParam* source, int xsize, int ysize, ARParam* newparam) {
  // Cameras scale both axes together, so the x ratio stands for both. Work on a
  // copy so that source and newparam may be the same record.
  const ARParam src = *source;
  const double scale = static_cast<double>(xsize) / static_cast<double>(src.xsize);

  ARParam out = src;
  out.xsize = xsize;
  out.ysize = ysize;
  for (int c = 0; c < 4; ++c) {
    out.mat[0][c] = src.mat[0][c] * scale;
    out.mat[1][c] = src.mat[1][c] * scale;
    out.mat[2][c] = src.mat[2][c];
  }
  out.dist_factor[0] = src.dist_factor[0] * scale;
  out.dist_factor[1] = src.dist_factor[1] * scale;
  out.dist_factor[2] = src.dist_factor[2] / (scale * scale);
  out.dist_factor[3] = src.dist_factor[3];
  *newparam = out;
  return 0;
}
