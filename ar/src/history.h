// Stage 7: frame-to-frame continuity of arDetectMarker's results.
#pragma once

#include "workspace.h"

namespace ar {

// Before the current markers are final: a marker continuing a tracked one takes
// its confidence, id and orientation when they are better, then weak matches lose
// their id.
void inheritHistory(Workspace& ws, int num);

// After: ages the history, stores the current markers that carry an id, and
// appends ghosts of tracked markers no current square continues; returns the new
// count. Bounded: the history keeps one entry per pattern id (AR_PATT_NUM_MAX)
// and the output has room for AR_SQUARE_MAX current markers plus one ghost per
// entry.
int recordHistory(Workspace& ws, int num);

// The cf < 0.5 rule alone: weak matches carry no id.
void rejectWeak(ARMarkerInfo* markers, int num);

}  // namespace ar
