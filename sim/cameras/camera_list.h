// The scenario's cameras as the layer's device list.
#pragma once

namespace quorvel::cameras {

// Makes the scenario loader read the `cameras` key and installs the cameras it leaves
// as the layer's devices. The scenario loader does this as it attaches to the layer;
// calling it again does nothing.
void registerCamerasSection();

}  // namespace quorvel::cameras
