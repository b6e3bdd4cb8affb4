// The capture filter of one virtual camera.
#pragma once

#include <windows.h>

#include "cameras/camera_config.h"

namespace quorvel::vcam {

// A new filter (one reference) that films what `config` describes.
HRESULT createCamera(const CLSID& clsid, const cameras::CameraConfig& config, IUnknown** made);

}  // namespace quorvel::vcam
