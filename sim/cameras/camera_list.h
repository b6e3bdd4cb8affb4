// The scenario's cameras as the layer's device list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::cameras {

// Makes the scenario loader read the `cameras` key and installs the cameras it leaves
// as the layer's devices. The scenario loader does this as it attaches to the layer;
// calling it again does nothing.
void registerCamerasSection();

// The room's light around camera `camera` changes now: `keys` is a light object's
// text (checked already), laid over the light the camera is in. It lasts until the
// next scenario; a camera opened later starts in it.
void changeLight(std::size_t camera, const std::string& keys);

// The changes made to camera `camera` since the `seen`-th (which it advances).
std::vector<std::string> lightChangesSince(std::size_t camera, std::size_t& seen);

}  // namespace quorvel::cameras
