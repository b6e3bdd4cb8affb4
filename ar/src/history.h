// Stage 7: frame-to-frame continuity of arDetectMarker's results.
#pragma once

#include "workspace.h"

namespace ar {

// Applies the history to the num current markers in ws.markers and may append
// ghosts of markers that vanished; returns the new count. Bounded: the history
// keeps one entry per pattern id (AR_PATT_NUM_MAX) and the output has room for
// AR_SQUARE_MAX current markers plus one ghost per entry.
int applyHistory(Workspace &ws, int num);

// The cf < 0.5 rule alone: weak matches carry no id.
void rejectWeak(ARMarkerInfo *markers, int num);

} // namespace ar
