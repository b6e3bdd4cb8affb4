// The scenario's cameras: the `cameras` section of the scenario and the list it
// leaves behind for the device enumerator and the capture filters.
#include "cameras/camera_list.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "cameras/camera_config.h"
#include "cameras/frame_sources.h"
#include "quorvel/sim.h"

namespace quorvel::cameras {
namespace {

std::mutex guard;
// What the scenario last installed, and what its last check read: the loader checks
// the key and then applies the same text, and the files are loaded only once.
std::vector<CameraConfig> installed;
std::string checkedText;
std::vector<CameraConfig> checked;
// Per camera index, every light change of the run, in order.
std::vector<std::vector<std::string>> lightChanges;

// The scenario's own paths are relative to its file, which the program is given in
// QUORVEL_SIM; a scenario handed over as text (by a test) has only the current
// directory.
std::string baseFolder() {
  const char* sim = std::getenv("QUORVEL_SIM");
  if (!sim || !*sim) return {};
  return std::filesystem::path(sim).parent_path().string();
}

bool check(const std::string& json, std::string* error) {
  try {
    std::vector<CameraConfig> list = parseCameras(json, baseFolder());
    std::lock_guard lock(guard);
    checkedText = json;
    checked = std::move(list);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

void apply(const std::string* json) {
  std::lock_guard lock(guard);
  if (!json) {
    installed.clear();
  } else if (*json == checkedText) {
    installed = std::move(checked);
  } else {
    // Not what was checked: read it now, and show no cameras if it cannot be.
    try {
      installed = parseCameras(*json, baseFolder());
    } catch (const std::exception&) {
      installed.clear();
    }
  }
  checked.clear();
  checkedText.clear();
  lightChanges.clear();
}

std::size_t count() {
  std::lock_guard lock(guard);
  return installed.size();
}

CameraInfo info(std::size_t index) {
  std::lock_guard lock(guard);
  return index < installed.size() ? installed[index].info : CameraInfo{};
}

std::unique_ptr<FrameSource> open(std::size_t index) {
  std::lock_guard lock(guard);
  if (index >= installed.size()) return nullptr;
  const CameraConfig& config = installed[index];
  return config.images ? openImageFolder(config) : openScene(config);
}

}  // namespace

void changeLight(std::size_t camera, const std::string& keys) {
  std::lock_guard lock(guard);
  if (camera >= lightChanges.size()) lightChanges.resize(camera + 1);
  lightChanges[camera].push_back(keys);
}

std::vector<std::string> lightChangesSince(std::size_t camera, std::size_t& seen) {
  std::lock_guard lock(guard);
  if (camera >= lightChanges.size() || seen >= lightChanges[camera].size()) return {};
  std::vector<std::string> out(lightChanges[camera].begin() + static_cast<std::ptrdiff_t>(seen),
                               lightChanges[camera].end());
  seen = lightChanges[camera].size();
  return out;
}

void registerCamerasSection() {
  static const bool done = [] {
    sim::registerScenarioSection({"cameras", check, apply});
    installCameraList({count, info, open});
    setLightChangeFeed(lightChangesSince);
    return true;
  }();
  (void)done;
}

}  // namespace quorvel::cameras
