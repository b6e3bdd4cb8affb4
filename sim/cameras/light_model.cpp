#include "cameras/light_model.h"
#include "cameras/frame_random.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quorvel::cameras {
namespace {

// Four 16-bit uniforms summed (Irwin-Hall) give a bell close enough to Gaussian for
// sensor noise, at a fraction of the cost of a true normal per channel.
inline double roughNormal(std::uint64_t r) {
  const double sum = static_cast<double>(r & 0xFFFF) + static_cast<double>((r >> 16) & 0xFFFF) +
                     static_cast<double>((r >> 32) & 0xFFFF) + static_cast<double>(r >> 48);
  // mean 2 * 65535, variance 4 * 65536^2 / 12
  return (sum - 2.0 * 65535.0) / (65536.0 / std::sqrt(3.0));
}

std::atomic<LightChangeFeed> feed{nullptr};

}  // namespace

void setLightChangeFeed(LightChangeFeed f) { feed = f; }
LightChangeFeed lightChangeFeed() { return feed; }

const Light& LightModel::lightAt(double seconds) const {
  const Light* light = &plan_.light;
  for (const LightStep& s : plan_.steps)
    if (seconds >= s.atS) light = &s.light;
  return *light;
}

void LightModel::takeOver(double seconds, const Light& light) {
  while (!plan_.steps.empty() && plan_.steps.back().atS > seconds) plan_.steps.pop_back();
  plan_.steps.push_back({seconds, light});
  plan_.on = true;
  factorFor_ = nullptr;  // the steps moved: the cached factors may name a freed light
}

void LightModel::apply(unsigned char* bgra, int width, int height, long long index, double seconds) {
  if (!plan_.on || width <= 0 || height <= 0) return;
  const Light& light = lightAt(seconds);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;

  if (factorFor_ != &light || factorWidth_ != width || factorHeight_ != height) {
    factor_.resize(pixels);
    const double c = std::cos(light.falloffDeg * M_PI / 180.0), s = std::sin(light.falloffDeg * M_PI / 180.0);
    // Along the direction, 0 where the frame begins and 1 where it ends.
    const double corners[4] = {0.0, c * (width - 1), s * (height - 1), c * (width - 1) + s * (height - 1)};
    const double lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
    const double span = hi > lo ? hi - lo : 1.0;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, r2 = cx * cx + cy * cy;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double along = (c * x + s * y - lo) / span;
        const double dx = x - cx, dy = y - cy;
        const double corner = r2 > 0 ? (dx * dx + dy * dy) / r2 : 0.0;
        factor_[static_cast<std::size_t>(y) * width + x] =
            static_cast<float>(light.gain * (1.0 - light.falloff * along) * (1.0 - light.vignette * corner));
      }
    factorFor_ = &light;
    factorWidth_ = width;
    factorHeight_ = height;
  }

  // The sensor sees the room's light; noise joins there, then the exposure's gain
  // amplifies both, and the converter clips.
  const double gain = exposure_;
  const bool noisy = light.sensorNoise > 0;
  std::uint64_t state = mix(seed_ ^ mix(static_cast<std::uint64_t>(index) + 0x51ED));
  double sum = 0;
  unsigned char* p = bgra;
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    const double f = factor_[i];
    for (int k = 0; k < 3; ++k) {
      double v = p[k] * f + light.offset;
      if (noisy) {
        state = mix(state);
        v += light.sensorNoise * roughNormal(state);
      }
      sum += v;
      v *= gain;
      p[k] = static_cast<unsigned char>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5);
    }
  }

  // The exposure for the next frame moves toward the gain that would bring this
  // frame's mean to the target, by the share its time constant allows.
  if (light.exposureTarget > 0) {
    const double mean = sum / (3.0 * static_cast<double>(pixels));
    const double wanted = std::clamp(mean > 0 ? light.exposureTarget / mean : light.exposureMaxGain,
                                     1.0 / light.exposureMaxGain, light.exposureMaxGain);
    const double dt = lastSeconds_ < 0 ? 0.0 : std::max(0.0, seconds - lastSeconds_);
    const double share = light.exposureLagS > 0 ? 1.0 - std::exp(-dt / light.exposureLagS) : 1.0;
    exposure_ += (wanted - exposure_) * share;
  } else {
    exposure_ = 1.0;
  }
  lastSeconds_ = seconds;
}

}  // namespace quorvel::cameras
