// One frame in the tracker's layout to the camera's pose in the marker's axes.
#pragma once

#include "tracking/camera_pose.h"

// 1 with `pose` filled (from the marker, or the fixed pose when it is not seen);
// 0 after the detection failed and its box was shown.
int trackPose(unsigned char* image, CameraPose* pose);
