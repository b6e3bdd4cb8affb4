// Detection in the light of other rooms: the same poses under every light, for
// ours at 100, ours with the automatic threshold (and the candidates it was
// chosen among) and the peers, a lamp switched off and on mid-sequence, the
// marker-free frames for the automatic threshold, and its cost against 100.
#pragma once

#include "detector.h"
#include "scenes.h"

#include <map>
#include <string>

namespace bench {

void runLights(const std::string& patternPath, const std::map<MarkerKind, render::Image>& markers, const ARParam& param,
               int clutterFrames, int repetitions);

}  // namespace bench
