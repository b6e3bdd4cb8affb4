/*
 * Ties each camera's index to a COM class and turns the settings file into camera configurations.
 * The module handle stored by setModule() gives the DLL's folder, which settles the default
 * settings path and the data folder, so it has to be set before either is asked for. loadCameras()
 * reads the file anew on each call and reports malformed JSON and bad content alike as a
 * ConfigError.
 */
#include "settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quorvel {
namespace vcam {
namespace {

HMODULE theModule = nullptr;

// {54530F5D-D49D-4A9E-8C33-41370C70A8xx}, the last byte the camera's index.
constexpr GUID classBase = {0x54530f5d, 0xd49d, 0x4a9e, {0x8c, 0x33, 0x41, 0x37, 0x0c, 0x70, 0xa8, 0x00}};

}  // namespace

std::string moduleFolderPath() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(theModule, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return std::filesystem::path(path).parent_path().string();
}

CLSID cameraClass(int index) {
  CLSID c = classBase;
  // Index 3 gives the class ending in a803; cameraIndex() reverses this by comparing with each
  // class in turn.
  c.Data4[7] = static_cast<unsigned char>(index);
  return c;
}

int cameraIndex(const CLSID& clsid) {
  for (int i = 0; i < maxCameras; ++i)
    if (clsid == cameraClass(i)) return i;
  return -1;
}

void setModule(HMODULE m) { theModule = m; }
HMODULE module() { return theModule; }

std::string settingsPath() {
  if (const char* given = std::getenv("QUORVEL_VCAM_SETTINGS"); given && *given) return given;
  return (std::filesystem::path(moduleFolderPath()) / "quorvel_vcam.json").string();
}

std::vector<cameras::CameraConfig> loadCameras() {
  const std::string path = settingsPath();
  // Taken from the settings file's own path, so a file named by the environment variable brings
  // its own folder.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return cameras::parseCameras("[{\"name\": \"Quorvel Virtual Camera\"}]", folder);
  std::stringstream text;
  text << in.rdbuf();
  using nlohmann::json;
  try {
    const json doc = json::parse(text.str());
    if (!doc.is_object()) throw cameras::ConfigError("expected an object with the key \"cameras\"");
    // An unknown key is refused, so a misspelt one does not pass unnoticed.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "cameras") throw cameras::ConfigError("unknown key \"" + it.key() + "\"");
    const auto list = doc.find("cameras");
    if (list == doc.end()) throw cameras::ConfigError("expected the key \"cameras\"");
    // Only an array can be counted here; other types go on to parseCameras().
    if (list->is_array() && list->size() > static_cast<std::size_t>(maxCameras))
      throw cameras::ConfigError("cameras: at most " + std::to_string(maxCameras) + " cameras");
    try {
      return cameras::parseCameras(list->dump(), folder);
    } catch (const cameras::ConfigError& e) {
      // The outer handler puts the path in front, giving "path: cameras: reason".
      throw cameras::ConfigError(std::string("cameras: ") + e.what());
    }
  } catch (const json::parse_error& e) {
    throw cameras::ConfigError(path + ": not valid JSON (" + e.what() + ")");
  } catch (const cameras::ConfigError& e) {
    throw cameras::ConfigError(path + ": " + e.what());
  }
}

std::string friendlyName(const cameras::CameraConfig& camera, int index) {
  if (camera.info.name && !camera.info.name->empty()) return *camera.info.name;
  return "Quorvel Virtual Camera " + std::to_string(index + 1);
}

}  // namespace vcam

// The data folder the cameras fall back on (the default marker and calibration) is
// the one the DLL was installed with: markers/ and Data/ beside it.
std::string cameras::dataFolder() { return vcam::moduleFolderPath(); }

}  // namespace quorvel
