// Where the marker is in a scene at a given moment, and whether the camera sees all
// of it.
#pragma once

#include "cameras/camera_config.h"

namespace quorvel::cameras {

// The view at `seconds` after the graph started: the scene's own for "still", a point
// of the orbit's path for "orbit" (the view's offset as its centre). The orbit starts
// face-on at the middle of its distance range.
render::View viewAt(const SceneConfig& scene, double seconds);

// True when all four corners of the marker, seen through the scene's lens, fall on
// pixel centres' range of the frame.
bool markerVisible(const SceneConfig& scene, const double conv[3][4]);

}  // namespace quorvel::cameras
