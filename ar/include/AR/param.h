/*
 * Camera calibration: the parameter record, its file format and the lens
 * distortion model.
 */
#ifndef AR_PARAM_H
#define AR_PARAM_H

#include <AR/config.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One calibration, laid out as the camera parameter file stores it (136 bytes).
 * mat is the 3x4 projection [[fx, skew, cx, 0], [0, fy, cy, 0], [0, 0, 1, 0]];
 * dist_factor is (x0, y0, f, s): distortion centre, factor (applied as f * 1e-8)
 * and scale.
 */
typedef struct {
  int xsize, ysize;
  double mat[3][4];
  double dist_factor[4];
} ARParam;

typedef struct {
  int xsize, ysize;
  double matL[3][4];
  double matR[3][4];
  double matL2R[3][4];
  double dist_factorL[4];
  double dist_factorR[4];
} ARSParam;

/*
 * Reads num consecutive big-endian records into the ARParam pointers that follow.
 * Returns 0, or -1 when num < 1, the file cannot be opened or a record is short;
 * records read before the failure stay filled. Trailing bytes are ignored.
 */
int arParamLoad(const char* filename, int num, ARParam* param, ...);

/* Writes num records (the ARParam pointers that follow). Returns 0 or -1. */
int arParamSave(const char* filename, int num, ARParam* param, ...);

/*
 * Scales a calibration to another image size. Only the x ratio is used, for both
 * axes. source is not changed; newparam may be the same record. Returns 0.
 */
int arParamChangeSize(ARParam* source, int xsize, int ysize, ARParam* newparam);

/* Observed (distorted) image point to ideal point: three Newton steps. Returns 0. */
int arParamObserv2Ideal(const double dist_factor[4], const double ox, const double oy, double* ix, double* iy);

/* Ideal image point to observed (distorted) point. Returns 0. */
int arParamIdeal2Observ(const double dist_factor[4], const double ix, const double iy, double* ox, double* oy);

/* Prints a calibration to standard output. Returns 0. */
int arParamDisp(ARParam* param);

#ifdef __cplusplus
}
#endif

#endif
