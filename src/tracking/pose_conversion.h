// From the camera-to-marker transform to the values of the host's camera.
#pragma once

#include "tracking/camera_pose.h"

// The camera centre's coordinate in marker units, in the script's scene scale. The
// factor is held and multiplied in extended precision, the product kept as a double.
double scaledPosition(double markerUnits);

// The script's three angles, in degrees, from the library's a, b, c in radians.
void setPoseAngles(double a, double b, double c, CameraPose* pose);

// `inverse` maps camera to marker coordinates: its last column is the camera centre,
// its left 3 x 3 the camera's axes.
void poseFromInverse(const double inverse[3][4], CameraPose* pose);
