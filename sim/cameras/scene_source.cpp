// A camera that looks at a scene: each frame drawn by the marker renderer (or, for
// the test patterns, directly) into a buffer this source owns, then converted into
// the camera's format. Everything shared with other cameras is read-only.
#include <cstring>

#include "cameras/frame_random.h"
#include "cameras/frame_sources.h"
#include "cameras/pixel_formats.h"
#include "cameras/scene_pose.h"
#include "cameras/truth_log.h"

namespace quorvel::cameras {
namespace {

// Each frame's randomness depends on the seed and the frame's index alone, so a
// frame can be drawn again exactly.
std::uint64_t frameSeed(std::uint64_t seed, long long index) {
  return mix(mix(seed) ^ static_cast<std::uint64_t>(index));
}

class SceneSource : public FrameSource {
 public:
  explicit SceneSource(const CameraConfig& config)
      : index_(config.index),
        info_(config.info),
        scene_(config.scene),
        marker_(config.scene.marker),
        light_(config.scene.light, config.scene.seed),
        log_(config.truthLog) {
    frame_.width = info_.width;
    frame_.height = info_.height;
    frame_.bgra.resize(static_cast<std::size_t>(info_.width) * info_.height * 4);
  }

  void render(long long index, double seconds, unsigned char* out) override {
    double conv[3][4] = {};
    bool visible = false;
    switch (scene_.motion) {
      case Motion::orbit:
      case Motion::still:
        render::convFromView(viewAt(scene_, seconds), conv);
        visible = markerVisible(scene_, conv);
        drawMarker(conv, index);
        break;
      case Motion::none:
        drawBackground(index);
        break;
      case Motion::noise:
        drawNoise(index);
        break;
      case Motion::dots:
        drawDots();
        break;
    }
    // The room's light falls on the scene, not on the test patterns.
    if (scene_.motion != Motion::noise && scene_.motion != Motion::dots) {
      takeLightChanges(seconds);
      light_.apply(frame_.bgra.data(), info_.width, info_.height, index, seconds);
    }
    toCameraFormat(info_, frame_.bgra.data(), out);
    if (scene_.motion != Motion::orbit && scene_.motion != Motion::still) std::memset(conv, 0, sizeof conv);
    log_.write(index, visible, conv);
  }

 private:
  // Changes of the room's light from outside (the scenario's actions), from this
  // frame on; they were checked as the scenario loaded.
  void takeLightChanges(double seconds) {
    const LightChangeFeed feed = lightChangeFeed();
    if (!feed) return;
    for (const std::string& keys : feed(index_, seenChanges_)) {
      Light light = light_.lightAt(seconds);
      try {
        readLightKeys(keys, "light", light);
      } catch (const ConfigError&) {
        continue;
      }
      light_.takeOver(seconds, light);
    }
  }

  void drawMarker(const double conv[3][4], long long index) {
    render::Options options = scene_.options;
    options.noiseSeed = frameSeed(scene_.seed, index);
    if (!render::renderMarker(*marker_, scene_.markerWidth, conv, scene_.param, options, frame_)) drawBackground(index);
  }

  // The renderer's own background, lighting and noise, with the marker put where no
  // ray of an ideal lens can reach it.
  void drawBackground(long long index) {
    static const render::Image speck{1, 1, 1, {0}};
    const double far[3][4] = {{1, 0, 0, 1e5}, {0, 1, 0, 0}, {0, 0, 1, 1}};
    render::Options options = scene_.options;
    options.distortion = false;
    options.noiseSeed = frameSeed(scene_.seed, index);
    ARParam plain = scene_.param;
    render::renderMarker(speck, 1.0, far, plain, options, frame_);
  }

  void drawNoise(long long index) {
    std::uint64_t state = frameSeed(scene_.seed, index);
    std::uint8_t* p = frame_.bgra.data();
    const std::size_t n = frame_.bgra.size();
    for (std::size_t i = 0; i < n; i += 8) {
      state = mix(state);
      for (std::size_t k = 0; k < 8 && i + k < n; ++k) p[i + k] = static_cast<std::uint8_t>(state >> (8 * k));
    }
  }

  // A dark pixel on every other column of every other row: thousands of separate
  // dark specks, each its own label.
  void drawDots() {
    const render::Options& o = scene_.options;
    std::uint8_t* p = frame_.bgra.data();
    for (int y = 0; y < info_.height; ++y)
      for (int x = 0; x < info_.width; ++x, p += 4) {
        const double* level = x % 2 == 0 && y % 2 == 0 ? o.ink : o.background;
        p[0] = static_cast<std::uint8_t>(level[2] + 0.5);
        p[1] = static_cast<std::uint8_t>(level[1] + 0.5);
        p[2] = static_cast<std::uint8_t>(level[0] + 0.5);
        p[3] = 255;
      }
  }

  const std::size_t index_;
  std::size_t seenChanges_ = 0;
  const CameraInfo info_;
  const SceneConfig scene_;
  std::shared_ptr<const render::Image> marker_;
  render::Frame frame_;
  LightModel light_;
  TruthLog log_;
};

}  // namespace

std::unique_ptr<FrameSource> openScene(const CameraConfig& config) { return std::make_unique<SceneSource>(config); }

}  // namespace quorvel::cameras
