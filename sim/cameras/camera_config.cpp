// Reading the `cameras` key. Every camera is checked whole, its files loaded, before
// the list replaces the old one, so a mistake is reported with the camera's index and
// the key at fault instead of surfacing later in a streaming thread.
#include "cameras/camera_config.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "cameras/scene_assets.h"

namespace quorvel::cameras {
namespace {

using nlohmann::json;

// At this limit an RGB24 frame takes 8192 x 8192 x 3 = 201,326,592 bytes, which still fits in a
// 32-bit int.
constexpr int maxSide = 8192;

// `where` is the path to the value, such as "[0].scene.distance". Since this does not return, a
// function may end on it without a return value, as `motion` does.
[[noreturn]] void refuse(const std::string& where, const std::string& what) { throw ConfigError(where + ": " + what); }

// Refusing strangers catches a misspelled key, which would otherwise silently leave the default in
// force.
void onlyKnownKeys(const json& object, const std::string& where, std::initializer_list<const char*> known) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    if (!ok) refuse(where, "unknown key \"" + it.key() + "\"");
  }
}

std::string shown(double d) {
  char text[32];
  // %g keeps limits short in messages: 0.1 stays "0.1" where std::to_string would give "0.100000".
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

double number(const json& v, const std::string& where, double min, double max) {
  if (!v.is_number()) refuse(where, "expected a number, found " + std::string(v.type_name()));
  const double d = v.get<double>();
  // Both limits are allowed values. The finite test is needed because NaN compares false with
  // either limit and would pass.
  if (!std::isfinite(d) || d < min || d > max) refuse(where, "must be from " + shown(min) + " to " + shown(max));
  return d;
}

long long whole(const json& v, const std::string& where, long long min, long long max) {
  const double d = v.is_number() ? v.get<double>() : NAN;
  // Takes 5 and 5.0 and refuses 5.5.
  if (!v.is_number_integer() && !(v.is_number_float() && d == std::floor(d)))
    refuse(where, "expected a whole number, found " + std::string(v.type_name()));
  // 5.0 is a whole number too; one too large for any limit is simply out of range.
  if (v.is_number_float() && std::fabs(d) > 9e18)
    refuse(where, "must be from " + std::to_string(min) + " to " + std::to_string(max));
  // An integer is read directly, since a double is exact only up to 2^53: 9007199254740993 would
  // lose its last 1. The cast of a float is defined because its size was limited just above.
  const long long n = v.is_number_integer() ? v.get<long long>() : static_cast<long long>(d);
  if (n < min || n > max) refuse(where, "must be from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

bool flag(const json& v, const std::string& where) {
  if (!v.is_boolean()) refuse(where, "expected true or false, found " + std::string(v.type_name()));
  return v.get<bool>();
}

std::string text(const json& v, const std::string& where) {
  if (!v.is_string()) refuse(where, "expected a string, found " + std::string(v.type_name()));
  return v.get<std::string>();
}

std::optional<std::vector<std::string>> pages(const json& v, const std::string& where) {
  // Null gives no list at all, which stays distinct from the empty list that [] gives.
  if (v.is_null()) return std::nullopt;
  if (!v.is_array()) refuse(where, "expected a list of page names or null");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < v.size(); ++i) names.push_back(text(v[i], where + "[" + std::to_string(i) + "]"));
  return names;
}

// Null, like a missing key, means the default.
const json* member(const json& object, const char* key) {
  // The result points into the caller's document and is good only while that document lives
  // unchanged.
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A level or a colour: one number for grey, or [R, G, B].
void levels(const json& v, const std::string& where, double out[3]) {
  if (v.is_array()) {
    // The size is settled before indexing, because reading past the end of a const array is
    // undefined in this library.
    if (v.size() != 3) refuse(where, "expected one level or [R, G, B]");
    for (int c = 0; c < 3; ++c) out[c] = number(v[c], where + "[" + std::to_string(c) + "]", 0, 255);
  } else {
    out[0] = out[1] = out[2] = number(v, where, 0, 255);
  }
}

std::string path(const json& v, const std::string& where, const std::string& base) {
  const std::string given = text(v, where);
  if (given.empty()) refuse(where, "expected a path, found an empty string");
  const std::filesystem::path p(given);
  // An absolute path, or one read without a base folder, is passed on as given; a relative one
  // then depends on the working directory. With the base "/cfg", "m.png" becomes "/cfg/m.png".
  // Whether the file exists is left to the loaders.
  if (p.is_absolute() || base.empty()) return given;
  return (std::filesystem::path(base) / p).string();
}

std::string defaultCalibration() {
  std::error_code ec;
  // A file under the working directory takes precedence over the data folder. The error_code form
  // makes a failed check count as absent instead of throwing. The fallback path is returned
  // untested.
  if (std::filesystem::exists("Data/camera_para.dat", ec)) return "Data/camera_para.dat";
  return dataFolder() + "/Data/camera_para.dat";
}

Motion motion(const json& v, const std::string& where) {
  const std::string name = text(v, where);
  static const std::pair<const char*, Motion> names[] = {{"orbit", Motion::orbit},
                                                         {"still", Motion::still},
                                                         {"none", Motion::none},
                                                         {"noise", Motion::noise},
                                                         {"dots", Motion::dots}};
  // Names match exactly, case included.
  for (const auto& [n, m] : names)
    if (name == n) return m;
  refuse(where, "unknown motion \"" + name + "\": expected orbit, still, none, noise or dots");
}

// Runs `load` and puts `where` before what it refused.
template <typename F>
auto loading(const std::string& where, F load) {
  try {
    return load();
  } catch (const ConfigError& e) {
    // Loaders do not know which key named their file, so the key's path is added here. Other
    // exception types pass through unchanged.
    refuse(where, e.what());
  }
}

// The light's keys over `light` (the light in effect before): a step names only
// what changes.
void lightKeys(const json& v, const std::string& where, Light& light, bool step) {
  if (!v.is_object()) refuse(where, "expected a light object");
  if (step)
    onlyKnownKeys(v, where,
                  {"at_s", "gain", "offset", "falloff", "falloff_deg", "vignette", "sensor_noise", "exposure_target",
                   "exposure_lag_s", "exposure_max_gain"});
  else
    onlyKnownKeys(v, where,
                  {"gain", "offset", "falloff", "falloff_deg", "vignette", "sensor_noise", "exposure_target",
                   "exposure_lag_s", "exposure_max_gain"});
  auto at = [&](const char* key) { return where + "." + key; };
  if (const json* n = member(v, "gain")) light.gain = number(*n, at("gain"), 0, 16);
  if (const json* n = member(v, "offset")) light.offset = number(*n, at("offset"), -255, 255);
  if (const json* n = member(v, "falloff")) light.falloff = number(*n, at("falloff"), 0, 1);
  if (const json* n = member(v, "falloff_deg")) light.falloffDeg = number(*n, at("falloff_deg"), -3600, 3600);
  if (const json* n = member(v, "vignette")) light.vignette = number(*n, at("vignette"), 0, 1);
  if (const json* n = member(v, "sensor_noise")) light.sensorNoise = number(*n, at("sensor_noise"), 0, 64);
  if (const json* n = member(v, "exposure_target")) light.exposureTarget = number(*n, at("exposure_target"), 0, 255);
  if (const json* n = member(v, "exposure_lag_s")) light.exposureLagS = number(*n, at("exposure_lag_s"), 0, 3600);
  if (const json* n = member(v, "exposure_max_gain"))
    light.exposureMaxGain = number(*n, at("exposure_max_gain"), 1, 64);
}

LightPlan lightPlan(const json* base, const json* steps, const std::string& where) {
  LightPlan plan;
  if (base) lightKeys(*base, where + ".light", plan.light, false);
  if (steps) {
    const std::string at = where + ".light_steps";
    if (!steps->is_array()) refuse(at, "expected a list of light changes");
    Light current = plan.light;
    double last = -1;
    for (std::size_t i = 0; i < steps->size(); ++i) {
      const std::string here = at + "[" + std::to_string(i) + "]";
      const json& step = (*steps)[i];
      if (!step.is_object()) refuse(here, "expected a light object");
      const json* time = member(step, "at_s");
      if (!time) refuse(here, "needs \"at_s\", the seconds after Run it takes effect");
      const double atS = number(*time, here + ".at_s", 0, 1e7);
      if (atS < last) refuse(here + ".at_s", "is earlier than the change before it");
      last = atS;
      lightKeys(step, here, current, true);
      plan.steps.push_back({atS, current});
    }
  }
  plan.on = base != nullptr || (steps != nullptr && !steps->empty());
  return plan;
}

SceneConfig scene(const json& v, const std::string& where, const CameraInfo& info, const std::string& base) {
  if (!v.is_object()) refuse(where, "expected a scene object");
  onlyKnownKeys(v, where, {"motion",        "marker",         "marker_width", "seed",        "distance", "tilt_deg",
                           "tilt_axis_deg", "roll_deg",       "offset_x",     "offset_y",    "period_s", "distance_min",
                           "distance_max",  "tilt_max_deg",   "roll_max_deg", "azimuth_deg", "sway_mm",  "noise_sigma",
                           "blur_sigma",    "light_gradient", "background",   "ink",         "paper",    "distortion",
                           "supersampling", "calibration",    "light",        "light_steps", "rest_s"});
  SceneConfig s;
  // Edges to a sixteenth of a pixel, and a 640 x 480 frame in a few milliseconds, so
  // a streaming thread at 30 frames a second stays well under a third of a core.
  s.options.supersampling = 4;
  auto at = [&](const char* key) { return where + "." + key; };
  if (const json* m = member(v, "motion")) s.motion = motion(*m, at("motion"));
  if (const json* w = member(v, "marker_width")) s.markerWidth = number(*w, at("marker_width"), 1e-3, 1e6);
  if (const json* n = member(v, "seed")) s.seed = static_cast<std::uint64_t>(whole(*n, at("seed"), 0, LLONG_MAX));

  render::View& view = s.view;
  if (const json* n = member(v, "distance")) view.distance = number(*n, at("distance"), 1e-3, 1e7);
  if (const json* n = member(v, "tilt_deg")) view.tiltDeg = number(*n, at("tilt_deg"), -89, 89);
  if (const json* n = member(v, "tilt_axis_deg")) view.tiltAxisDeg = number(*n, at("tilt_axis_deg"), -3600, 3600);
  if (const json* n = member(v, "roll_deg")) view.rollDeg = number(*n, at("roll_deg"), -3600, 3600);
  if (const json* n = member(v, "offset_x")) view.offsetX = number(*n, at("offset_x"), -1e7, 1e7);
  if (const json* n = member(v, "offset_y")) view.offsetY = number(*n, at("offset_y"), -1e7, 1e7);

  Orbit& o = s.orbit;
  if (const json* n = member(v, "period_s")) o.periodS = number(*n, at("period_s"), 0.1, 1e6);
  if (const json* n = member(v, "distance_min")) o.distanceMin = number(*n, at("distance_min"), 1e-3, 1e7);
  if (const json* n = member(v, "distance_max")) o.distanceMax = number(*n, at("distance_max"), 1e-3, 1e7);
  if (o.distanceMin > o.distanceMax) refuse(at("distance_min"), "is greater than distance_max");
  if (const json* n = member(v, "tilt_max_deg")) o.tiltMaxDeg = number(*n, at("tilt_max_deg"), 0, 89);
  if (const json* n = member(v, "roll_max_deg")) o.rollMaxDeg = number(*n, at("roll_max_deg"), 0, 180);
  if (const json* n = member(v, "azimuth_deg")) o.azimuthDeg = number(*n, at("azimuth_deg"), -3600, 3600);
  if (const json* n = member(v, "sway_mm")) o.swayMm = number(*n, at("sway_mm"), 0, 1e6);
  if (const json* n = member(v, "rest_s")) o.restS = number(*n, at("rest_s"), 0, 1e6);

  render::Options& opt = s.options;
  if (const json* n = member(v, "noise_sigma")) opt.noiseSigma = number(*n, at("noise_sigma"), 0, 255);
  if (const json* n = member(v, "blur_sigma")) opt.blurSigma = number(*n, at("blur_sigma"), 0, render::maxBlurSigma);
  if (const json* g = member(v, "light_gradient")) {
    if (!g->is_array() || g->size() != 2) refuse(at("light_gradient"), "expected [across, down]");
    opt.lightGradientX = number((*g)[0], at("light_gradient") + "[0]", -2, 2);
    opt.lightGradientY = number((*g)[1], at("light_gradient") + "[1]", -2, 2);
  }
  if (const json* l = member(v, "background")) levels(*l, at("background"), opt.background);
  if (const json* l = member(v, "ink")) levels(*l, at("ink"), opt.ink);
  if (const json* l = member(v, "paper")) levels(*l, at("paper"), opt.paper);
  if (const json* d = member(v, "distortion")) opt.distortion = flag(*d, at("distortion"));
  if (const json* n = member(v, "supersampling"))
    opt.supersampling = static_cast<int>(whole(*n, at("supersampling"), 1, 16));

  s.light = lightPlan(member(v, "light"), member(v, "light_steps"), where);

  const bool drawsMarker = s.motion == Motion::orbit || s.motion == Motion::still;
  if (drawsMarker) {
    const json* m = member(v, "marker");
    const std::string marker = m ? path(*m, at("marker"), base) : dataFolder() + "/markers/quorvel.png";
    s.marker = std::make_shared<const render::Image>(loading(at("marker"), [&] { return loadMarker(marker); }));
    const json* c = member(v, "calibration");
    const std::string calibration = c ? path(*c, at("calibration"), base) : defaultCalibration();
    s.param = loading(at("calibration"), [&] { return loadCalibration(calibration, info.width, info.height); });
  } else {
    s.param = plainLens(info.width, info.height);
  }
  return s;
}

// Size and format come first, since both the scene and the image folder are loaded against `info`.
// Anything wrong throws, so a camera is returned complete or not at all.
CameraConfig camera(const json& v, const std::string& where, const std::string& base) {
  if (!v.is_object()) refuse(where, "expected a camera object");
  onlyKnownKeys(v, where,
                {"name", "width", "height", "fps", "format", "preview_pin", "top_down", "first_frame_ms",
                 "filter_pages", "pin_pages", "scene", "images", "truth_log"});
  CameraConfig c;
  CameraInfo& info = c.info;
  auto at = [&](const char* key) { return where + "." + key; };
  info.name = "Virtual Camera";
  // Looked up with `find`, not `member`, because null has a meaning of its own here: a missing key
  // gives "Virtual Camera", null gives a camera without a name.
  if (auto it = v.find("name"); it != v.end())
    info.name = it->is_null() ? std::nullopt : std::optional<std::string>(text(*it, at("name")));
  if (const json* n = member(v, "width")) info.width = static_cast<int>(whole(*n, at("width"), 1, maxSide));
  if (const json* n = member(v, "height")) info.height = static_cast<int>(whole(*n, at("height"), 1, maxSide));
  if (const json* n = member(v, "fps")) info.fps = number(*n, at("fps"), 0.01, 1000);
  if (const json* f = member(v, "format")) {
    const std::string name = text(*f, at("format"));
    if (name == "RGB24")
      info.format = PixelFormat::rgb24;
    else if (name == "YUY2")
      info.format = PixelFormat::yuy2;
    else
      refuse(at("format"), "unknown format \"" + name + "\": expected RGB24 or YUY2");
  }
  // YUY2 packs two pixels into four bytes with shared colour, so a width of 641 would end in half
  // a pair. Checked after both keys are read, which also covers a default width or format.
  if (info.format == PixelFormat::yuy2 && info.width % 2 != 0) refuse(at("width"), "YUY2 needs an even width");
  if (const json* b = member(v, "preview_pin")) info.previewPin = flag(*b, at("preview_pin"));
  if (const json* b = member(v, "top_down")) info.topDown = flag(*b, at("top_down"));
  if (info.topDown && info.format == PixelFormat::yuy2)
    refuse(at("top_down"), "YUY2 rows always run from the top; top_down is for RGB24");
  if (const json* n = member(v, "first_frame_ms"))
    info.firstFrameMs = static_cast<int>(whole(*n, at("first_frame_ms"), 0, 3600000));
  // These stand when the key is missing. As with `name`, an explicit null is different: it
  // replaces the list with none.
  info.filterPages = std::vector<std::string>{"Video Proc Amp", "Camera Control"};
  info.pinPages = std::vector<std::string>{"Stream Format"};
  if (auto it = v.find("filter_pages"); it != v.end()) info.filterPages = pages(*it, at("filter_pages"));
  if (auto it = v.find("pin_pages"); it != v.end()) info.pinPages = pages(*it, at("pin_pages"));

  const json* images = member(v, "images");
  const json* sceneValue = member(v, "scene");
  // Null counts as absent here, so "images": null beside a scene is accepted.
  if (images && sceneValue) refuse(where, "has both \"scene\" and \"images\"");
  if (const json* log = member(v, "truth_log")) {
    if (images) refuse(at("truth_log"), "an image folder has no known pose to log");
    c.truthLog = path(*log, at("truth_log"), base);
    // Found out now rather than by a streaming thread that has nowhere to say it.
    std::FILE* file = std::fopen(c.truthLog.c_str(), "a");
    // Append mode creates a missing file and leaves the contents of an existing one alone, so this
    // trial does not harm an earlier log.
    if (!file) refuse(at("truth_log"), c.truthLog + ": cannot be opened for appending");
    std::fclose(file);
  }
  if (images) {
    const std::string folder = path(*images, at("images"), base);
    c.images = std::make_shared<const std::vector<std::vector<unsigned char>>>(
        loading(at("images"), [&] { return loadImageFolder(folder, info); }));
  } else {
    // With neither key the camera still gets a scene: an empty object passes through the same code
    // and yields the defaults.
    c.scene = scene(sceneValue ? *sceneValue : json::object(), at("scene"), info, base);
  }
  return c;
}

}  // namespace

#ifdef QUORVEL_CAMERAS_DATA_DIR
// Defined here only when the build sets the macro; without it the program must supply its own
// dataFolder, or it will not link.
std::string dataFolder() { return QUORVEL_CAMERAS_DATA_DIR; }
#endif

std::vector<CameraConfig> parseCameras(const std::string& text, const std::string& baseFolder) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    throw ConfigError(std::string("not valid JSON (") + e.what() + ")");
  }
  if (!doc.is_array()) throw ConfigError("expected a list of cameras");
  std::vector<CameraConfig> list;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    list.push_back(camera(doc[i], "[" + std::to_string(i) + "]", baseFolder));
    list.back().index = i;
  }
  return list;
}

void readLightKeys(const std::string& text, const std::string& where, Light& light) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    throw ConfigError(where + ": not valid JSON (" + e.what() + ")");
  }
  lightKeys(doc, where, light, false);
}

}  // namespace quorvel::cameras
