// One camera of the scenario as it was read and checked: what DirectShow is told
// about it, and everything its frames are made from, loaded once so that opening
// and rendering never touch a file but the truth log.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cameras/light_model.h"
#include "quorvel/machine/cameras.h"
#include "render/render.h"

namespace quorvel::cameras {

// A scenario value the cameras cannot use; the message says where and why.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Motion { orbit, still, none, noise, dots };

// The orbit's path over one period: the distance swings between its two limits, the
// tilt rises from face-on to its maximum and back while its axis turns once around
// the marker, the marker rolls to and fro, and its centre wanders on a small figure
// of eight around the view's offset.
struct Orbit {
  double periodS = 12.0;
  double distanceMin = 420.0;
  double distanceMax = 620.0;
  double tiltMaxDeg = 40.0;
  double rollMaxDeg = 15.0;
  double azimuthDeg = 0.0;  // where the tilt axis starts
  double swayMm = 30.0;
  double restS = 0.0;  // held still this long at the start of every round
};

struct SceneConfig {
  Motion motion = Motion::orbit;
  std::shared_ptr<const render::Image> marker;  // null for scenes without one
  double markerWidth = 80.0;                    // millimetres, the truth log's unit
  render::View view;                            // still: the pose; orbit: its centre
  Orbit orbit;
  render::Options options;
  ARParam param{};  // the calibration scaled to the camera, or a plain lens without one
  std::uint64_t seed = 1;
  LightPlan light;  // the room's light over the frame as rendered, and its changes
};

struct CameraConfig {
  std::size_t index = 0;  // in the scenario's list
  CameraInfo info;
  SceneConfig scene;
  // Frames of an image folder in the camera's own format, in playing order; null for
  // a rendered scene.
  std::shared_ptr<const std::vector<std::vector<unsigned char>>> images;
  std::string truthLog;  // empty: none
};

// Our data folder (the default marker image, and the calibration used when the
// current directory has none): fixed when the tree is built, or, for a build that
// defines no QUORVEL_CAMERAS_DATA_DIR, supplied by that build at run time.
std::string dataFolder();

// Reads light keys (a JSON object's text, as the scene's `light` has them) over
// `light`; `where` names the place in messages. Throws ConfigError.
void readLightKeys(const std::string& json, const std::string& where, Light& light);

// Reads the `cameras` key's JSON text. Relative paths resolve against `baseFolder`
// (empty: the current directory). Throws ConfigError.
std::vector<CameraConfig> parseCameras(const std::string& json, const std::string& baseFolder);

}  // namespace quorvel::cameras
