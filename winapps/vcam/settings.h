// The camera's settings file, quorvel_vcam.json beside the DLL: the same cameras the
// POSIX layer's scenario lists under "cameras", one device each.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cameras/camera_config.h"

namespace quorvel::vcam {

// At most this many devices: each has a class of its own, so that a device moniker
// needs nothing but its class to know which camera it is.
constexpr int maxCameras = 8;
CLSID cameraClass(int index);
// The camera's index for one of our classes, or -1.
int cameraIndex(const CLSID& clsid);

void setModule(HMODULE module);
HMODULE module();

// The DLL's own folder.
std::string moduleFolderPath();

// QUORVEL_VCAM_SETTINGS when it names a file, else quorvel_vcam.json beside the DLL.
std::string settingsPath();

// The settings file's cameras, each checked whole and its files loaded. A file that
// is missing means one camera with the defaults. Throws cameras::ConfigError with
// the file's path before the reason.
std::vector<cameras::CameraConfig> loadCameras();

// The device's name in the camera list: the configured one, or a numbered default.
std::string friendlyName(const cameras::CameraConfig& camera, int index);

}  // namespace quorvel::vcam
