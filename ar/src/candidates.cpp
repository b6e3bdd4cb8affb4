#include "candidates.h"

#include "contour.h"

namespace ar {

namespace {

// Of two candidates whose centroids are closer than half the larger one's
// "radius" (squared distance < area / 4), only the larger survives: a square's
// inner pattern or a double edge must not be reported twice. Every suppressed
// candidate is removed, also two in a row.
void suppressDuplicates(Workspace &ws)
{
    Candidate *c = ws.candidate;
    const int n = ws.candidateNum;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double dx = c[i].pos[0] - c[j].pos[0], dy = c[i].pos[1] - c[j].pos[1];
            const double d = dx * dx + dy * dy;
            if (c[i].area > c[j].area) {
                if (d < c[i].area / 4) c[j].area = 0;
            } else {
                if (d < c[j].area / 4) c[i].area = 0;
            }
        }
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (c[i].area != 0) c[kept++] = c[i];
    ws.candidateNum = kept;
}

} // namespace

int collectCandidates(Workspace &ws)
{
    const int W = ws.width, H = ws.height;
    int n = 0;
    for (std::int32_t l = 1; l <= ws.labelNum && n < AR_SQUARE_MAX; ++l) {
        if (ws.parent[l] != l) continue;
        const Region &g = ws.region[l];
        if (g.area < AR_AREA_MIN || g.area > AR_AREA_MAX) continue;
        if (g.xmin == 1 || g.xmax == W - 2 || g.ymin == 1 || g.ymax == H - 2) continue;

        Candidate &c = ws.candidate[n];
        c.contourStart = n * AR_CHAIN_MAX;
        std::int32_t *xs = ws.contourX.data() + c.contourStart;
        std::int32_t *ys = ws.contourY.data() + c.contourStart;
        const int num = traceContour(ws, l, g, xs, ys);
        if (num == 0) continue;
        if (!findCorners(xs, ys, num, g.area, c.vertex)) continue;
        c.contourNum = num;
        c.xmin = g.xmin;
        c.xmax = g.xmax;
        c.ymin = g.ymin;
        c.ymax = g.ymax;
        c.area = g.area;
        c.pos[0] = static_cast<double>(g.sumX) / g.area;
        c.pos[1] = static_cast<double>(g.sumY) / g.area;
        ++n;
    }
    ws.candidateNum = n;
    suppressDuplicates(ws);
    return ws.candidateNum;
}

} // namespace ar
