// Stage 2: dark regions as 8-connected components of runs.
#pragma once

#include "workspace.h"

namespace ar {

// Thresholds and labels the frame into the workspace: ws.mask, ws.runs, and for
// every root label (parent[l] == l) its folded Region. Returns the number of labels,
// or -1 when the frame needs more than labelMax provisional labels.
int labelFrame(const ARUint8 *image, int thresh);

// Root label of l.
inline std::int32_t findRoot(Workspace &ws, std::int32_t l)
{
    while (ws.parent[l] != l) {
        ws.parent[l] = ws.parent[ws.parent[l]];
        l = ws.parent[l];
    }
    return l;
}

} // namespace ar
