#pragma once

// Where the camera stands and how it is turned in the marker's axes: positions in the
// settings' marker width unit times the scene scale, angles in degrees.
struct CameraPose {
  double x;
  double y;
  double z;
  double angleA;
  double angleB;
  double angleC;
};
