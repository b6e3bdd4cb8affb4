#include "patt_sample.h"

#include "small_linalg.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>

namespace ar {

bool samplePattern(const ARUint8 *image, int width, int height, const int cx[4], const int cy[4], PattImage &out)
{
    // Homography from the square (100,100)-(110,110) onto the corners.
    const double sx[4] = {100.0, 110.0, 110.0, 100.0}, sy[4] = {100.0, 100.0, 110.0, 110.0};
    double a[8][8], b[8], h[8];
    for (int k = 0; k < 4; ++k) {
        const double u = cx[k], v = cy[k];
        const double r0[8] = {sx[k], sy[k], 1.0, 0.0, 0.0, 0.0, -sx[k] * u, -sy[k] * u};
        const double r1[8] = {0.0, 0.0, 0.0, sx[k], sy[k], 1.0, -sx[k] * v, -sy[k] * v};
        for (int c = 0; c < 8; ++c) {
            a[2 * k][c] = r0[c];
            a[2 * k + 1][c] = r1[c];
        }
        b[2 * k] = u;
        b[2 * k + 1] = v;
    }
    if (!solveLinear<8>(a, b, h)) return false;

    // Finer grids for larger squares, so each cell averages over its area.
    auto sq = [&](int i, int j) {
        const int dx = cx[i] - cx[j], dy = cy[i] - cy[j];
        return dx * dx + dy * dy;
    };
    const int lx = std::max(sq(0, 1), sq(2, 3));
    const int ly = std::max(sq(1, 2), sq(3, 0));
    int xdiv2 = AR_PATT_SIZE_X, ydiv2 = AR_PATT_SIZE_Y;
    while (xdiv2 * xdiv2 < lx / 4) xdiv2 *= 2;
    while (ydiv2 * ydiv2 < ly / 4) ydiv2 *= 2;
    if (xdiv2 > AR_PATT_SAMPLE_NUM) xdiv2 = AR_PATT_SAMPLE_NUM;
    if (ydiv2 > AR_PATT_SAMPLE_NUM) ydiv2 = AR_PATT_SAMPLE_NUM;
    const int xdiv = xdiv2 / AR_PATT_SIZE_X, ydiv = ydiv2 / AR_PATT_SIZE_Y;

    double xwOf[AR_PATT_SAMPLE_NUM];
    for (int i = 0; i < xdiv2; ++i) xwOf[i] = 102.5 + 5.0 * (i + 0.5) / xdiv2;
    int sum[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3] = {};
    for (int j = 0; j < ydiv2; ++j) {
        const double yw = 102.5 + 5.0 * (j + 0.5) / ydiv2;
        const double bx = h[1] * yw + h[2], by = h[4] * yw + h[5], bd = h[7] * yw + 1.0;
        for (int i = 0; i < xdiv2; ++i)
            if (h[6] * xwOf[i] + bd == 0.0) return false;
        // Where each sample of the row falls: a pixel offset, or -1 outside the
        // frame. Kept apart from the reads so that it vectorises.
        std::int32_t offset[AR_PATT_SAMPLE_NUM];
        for (int i = 0; i < xdiv2; ++i) {
            const double xw = xwOf[i];
            const double inv = 1.0 / (h[6] * xw + bd);
            const double fx = (h[0] * xw + bx) * inv;
            const double fy = (h[3] * xw + by) * inv;
            // Truncation toward zero, as the pattern files were made with: (-1, 0)
            // still lands on column or row 0.
            const bool inside = fx > -1.0 && fx < width && fy > -1.0 && fy < height;
            const int xc = static_cast<int>(inside ? fx : 0.0);
            const int yc = static_cast<int>(inside ? fy : 0.0);
            offset[i] = inside ? (yc * width + xc) * 4 : -1;
        }
        int(*cells)[3] = sum[j / ydiv];
        for (int cell = 0; cell < AR_PATT_SIZE_X; ++cell) {
            int b = 0, g = 0, r = 0;
            for (int i = cell * xdiv; i < (cell + 1) * xdiv; ++i) {
                if (offset[i] < 0) continue;  // counts as 0
                const ARUint8 *p = image + offset[i];
                b += p[0];
                g += p[1];
                r += p[2];
            }
            cells[cell][0] += b;
            cells[cell][1] += g;
            cells[cell][2] += r;
        }
    }
    const int per = xdiv * ydiv;
    for (int y = 0; y < AR_PATT_SIZE_Y; ++y)
        for (int x = 0; x < AR_PATT_SIZE_X; ++x)
            for (int c = 0; c < 3; ++c) out[y][x][c] = static_cast<ARUint8>(sum[y][x][c] / per);
    return true;
}

} // namespace ar
