// Angles and transform utilities.
#include <AR/ar.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// R = Rz(a) * Ry(b) * Rz(c - a), built here independently of the library.
void eulerRotation(double a, double b, double c, double r[3][3]) {
  auto rz = [](double t, double m[3][3]) {
    const double v[3][3] = {{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}};
    std::memcpy(m, v, sizeof v);
  };
  double z1[3][3], y[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}, z2[3][3];
  rz(a, z1);
  // Rz(c - a) leaves the z axis alone, so the third column of r is (cos a sin b, sin a sin b, cos
  // b) and depends on a and b only. At b = 0 the two z turns merge into Rz(c) and a drops out.
  rz(c - a, z2);
  double t[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += z1[i][k] * y[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += t[i][k] * z2[k][j];
    }
}

TEST(GetAngle, RecoversTheExampleAngles) {
  double r[3][3];
  eulerRotation(0.5, 2.5, 0.2, r);
  double a, b, c;
  EXPECT_EQ(arGetAngle(r, &a, &b, &c), 0);
  EXPECT_NEAR(a, 0.5, 1e-12);
  EXPECT_NEAR(b, 2.5, 1e-12);
  EXPECT_NEAR(c, 0.2, 1e-12);

  // Going back through arGetRot shows that both library functions use the same convention; the
  // checks above tie that convention to eulerRotation, so an error shared by the pair would still
  // show.
  double back[3][3];
  arGetRot(a, b, c, back);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], r[i][j], 1e-12);
}

TEST(GetAngle, SignsAndRangesAcrossTheSphere) {
  // Each b keeps sin b above zero, where the third column fixes a. All a and c lie strictly within
  // ±pi, so the angles can be compared directly without wrapping.
  const double as[] = {-3.0, -1.2, 0.3, 2.9}, bs[] = {0.2, 1.0, 1.57, 2.9}, cs[] = {-3.1, -0.4, 0.0, 1.7, 3.1};
  for (double a0 : as)
    for (double b0 : bs)
      for (double c0 : cs) {
        double r[3][3], a, b, c;
        eulerRotation(a0, b0, c0, r);
        arGetAngle(r, &a, &b, &c);
        EXPECT_NEAR(a, a0, 1e-9);
        EXPECT_NEAR(b, b0, 1e-9);
        EXPECT_NEAR(c, c0, 1e-9);
      }
}

TEST(GetAngle, StraightOnViewsNeverGiveNaN) {
  // Frontal marker (third column exactly -z), its turned variants, the view from
  // behind (b = 0), and a third entry just outside [-1, 1].
  struct Case {
    double r[3][3];
    double b;
  } cases[] = {
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, M_PI},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, M_PI},
      {{{-0.6, 0.8, 0}, {0.8, 0.6, 0}, {0, 0, -1.0000000001}}, M_PI},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.0},
      {{{0.6, -0.8, 0}, {0.8, 0.6, 0}, {0, 0, 1.0000000001}}, 0.0},
  };
  for (Case& k : cases) {
    double r[3][3];
    std::memcpy(r, k.r, sizeof r);
    double a, b, c;
    EXPECT_EQ(arGetAngle(r, &a, &b, &c), 0);
    ASSERT_FALSE(std::isnan(a) || std::isnan(b) || std::isnan(c));
    EXPECT_NEAR(b, k.b, 1e-9);
    EXPECT_EQ(a, 0.0);
    EXPECT_LE(std::fabs(r[2][2]), 1.0);  // clamped in place
    // At b = 0 or pi only one in-plane turn can be recovered, so a is pinned to 0 and c carries it
    // all. c is checked through the rebuilt matrix because its sign can be ambiguous: the first
    // case needs cos c = -1, which both pi and -pi satisfy. The third needs cos c = 0.6 and sin c
    // = 0.8.
    double back[3][3];
    arGetRot(a, b, c, back);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], r[i][j], 1e-9);
  }
}

TEST(MatInv, RigidTransformInvertsToTransposeAndBackTranslation) {
  double r[3][3];
  eulerRotation(0.3, 2.2, -0.7, r);
  // Choose t so that the inverse's translation is (100, 200, 500): t = -R * p.
  const double p[3] = {100, 200, 500};
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
    // The inverse of [R | t] is [R^T | -R^T t]; with t = -R * p its last column becomes R^T * R *
    // p = p.
    m[i][3] = -(r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2]);
  }
  double inv[3][4];
  EXPECT_EQ(arUtilMatInv(m, inv), 0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv[i][j], r[j][i], 1e-12);
    EXPECT_NEAR(inv[i][3], p[i], 1e-9);
  }
  // In place.
  EXPECT_EQ(arUtilMatInv(m, m), 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], inv[i][j], 1e-12);
}

TEST(MatInv, GeneralMatrixAndSingularOne) {
  // Clearing the first column leaves 0 as the second row's pivot, although the determinant is -21,
  // so elimination without a row swap would divide by zero.
  double m[3][4] = {{2, 1, 0, 5}, {0, 0, 3, -1}, {1, 4, 1, 2}};  // needs row pivoting
  double inv[3][4], prod[3][4];
  EXPECT_EQ(arUtilMatInv(m, inv), 0);
  EXPECT_EQ(arUtilMatMul(m, inv, prod), 0);
  // The product's last column must be zero as well, which checks the inverse's translation along
  // with its 3x3 part.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(prod[i][j], i == j ? 1.0 : 0.0, 1e-12);

  // The second row is twice the first, so the 3x3 part has no inverse. The sevens in out would
  // reveal a partial write before the failure is noticed.
  double singular[3][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}};
  double out[3][4] = {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
  EXPECT_EQ(arUtilMatInv(singular, out), -1);
  EXPECT_EQ(out[1][2], 7.0);  // untouched
}

TEST(MatMul, ComposesTransformsAndMayAlias) {
  double a[3][4] = {{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 1, 30}};  // 90 degrees about z, then move
  double b[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  double d[3][4];
  arUtilMatMul(a, b, d);
  // b applies first: its translation (1, 2, 3) turns into (-2, 1, 3), and adding (10, 20, 30)
  // gives (8, 21, 33). The opposite order would give (11, 22, 33), so swapped operands fail.
  const double expected[3][4] = {{0, -1, 0, 8}, {1, 0, 0, 21}, {0, 0, 1, 33}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(d[i][j], expected[i][j]);
  arUtilMatMul(a, b, a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(a[i][j], expected[i][j]);
}

}  // namespace
