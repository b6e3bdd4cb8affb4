// One frame in the tracker's layout to the camera's pose in the marker's axes.
#pragma once

#include <AR/ar.h>

#include "tracking/camera_pose.h"

// What the script is told when the marker is not in view.
inline constexpr CameraPose unseenPose = {0.0, 0.0, -30.0, 0.0, -45.0, 0.0};

// 1 with `pose` filled (from the marker, or the fixed pose when it is not seen);
// 0 after the detection failed and its box was shown.
int trackPose(unsigned char* image, CameraPose* pose);

// The part of trackPose after the detection, on the library's marker array.
void poseFromMarkers(ARMarkerInfo* markers, int count, CameraPose* pose);

// Index of the loaded pattern's most confident marker (cf at least 0.5; the earliest
// of equal ones), or -1.
int chooseMarker(const ARMarkerInfo* markers, int count, int patternId);

// Which estimate the continuity rule asks for when a frame has (or lacks) the marker;
// the tracker's continuity moves on as the estimate is made.
enum class PoseEstimate { none, full, continued };
PoseEstimate nextEstimate(int markerFound);

// A pose the script cannot be told is dropped as if the marker had not been seen:
// the fixed pose, and the next sighting estimated afresh.
void treatAsUnseen(CameraPose* pose);
