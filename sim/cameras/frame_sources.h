// The two kinds of camera: a rendered scene and an image folder.
#pragma once

#include <memory>

#include "cameras/camera_config.h"

namespace quorvel::cameras {

std::unique_ptr<FrameSource> openScene(const CameraConfig& config);
std::unique_ptr<FrameSource> openImageFolder(const CameraConfig& config);

}  // namespace quorvel::cameras
