// Marker poses from distance, tilt, roll and offset.
#include "render.h"

#include <cmath>
#include <numbers>

namespace quorvel::render {

namespace {

using Mat3 = double[3][3];

void mul(const Mat3 a, const Mat3 b, Mat3 out) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

void rotZ(double rad, Mat3 m) {
  const double c = std::cos(rad), s = std::sin(rad);
  const Mat3 r = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

void rotX(double rad, Mat3 m) {
  const double c = std::cos(rad), s = std::sin(rad);
  const Mat3 r = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

}  // namespace

void convFromView(const View& view, double conv[3][4]) {
  const double deg = std::numbers::pi / 180.0;
  // Frontal and upright: marker x along camera x, marker y up = camera -y, and
  // the marker's z toward the camera = camera -z.
  Mat3 r = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  Mat3 m;
  rotZ(view.tiltAxisDeg * deg, m);
  mul(r, m, r);
  rotX(view.tiltDeg * deg, m);
  mul(r, m, r);
  rotZ(-view.tiltAxisDeg * deg, m);
  mul(r, m, r);
  rotZ(view.rollDeg * deg, m);
  mul(r, m, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) conv[i][j] = r[i][j];
  conv[0][3] = view.offsetX;
  conv[1][3] = view.offsetY;
  conv[2][3] = view.distance;
}

}  // namespace quorvel::render
