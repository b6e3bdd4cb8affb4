#include "blur.h"

#include "render.h"

#include <algorithm>
#include <cmath>

namespace quorvel::render {

// Held to the renderer's limit before the cast, so that no sigma makes it undefined.
int blurRadius(double sigma) {
  return sigma > 0.0 ? static_cast<int>(std::ceil(3.5 * std::min(sigma, maxBlurSigma))) : 0;
}

void gaussianBlur(std::vector<float>& data, int width, int height, int planes, double sigma) {
  const int radius = blurRadius(sigma);
  if (radius == 0 || width <= 0 || height <= 0 || planes <= 0) return;
  // Kept from call to call on each thread: a camera blurs every frame it draws.
  thread_local std::vector<float> kernel, line, out;
  kernel.resize(2 * radius + 1);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    sum += kernel[i + radius];
  }
  for (float& k : kernel) k = static_cast<float>(k / sum);

  // Both passes run the kernel tap by tap over whole rows, which vectorises.
  // A caller that keeps data at its largest size keeps these at theirs too.
  const std::size_t most = data.capacity() / static_cast<std::size_t>(planes);
  line.reserve(most + 2 * radius);
  out.reserve(most);
  line.resize(static_cast<std::size_t>(width) + 2 * radius);
  out.resize(static_cast<std::size_t>(width) * height);
  for (int pl = 0; pl < planes; ++pl) {
    float* img = data.data() + static_cast<std::size_t>(pl) * width * height;
    for (int y = 0; y < height; ++y) {
      float* row = img + static_cast<std::size_t>(y) * width;
      for (int i = -radius; i < width + radius; ++i) line[i + radius] = row[std::clamp(i, 0, width - 1)];
      for (int x = 0; x < width; ++x) row[x] = 0.0f;
      for (int k = 0; k <= 2 * radius; ++k) {
        const float w = kernel[k];
        const float* src = line.data() + k;
        for (int x = 0; x < width; ++x) row[x] += w * src[x];
      }
    }
    for (int y = 0; y < height; ++y) {
      float* dst = out.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) dst[x] = 0.0f;
      for (int k = -radius; k <= radius; ++k) {
        const float w = kernel[k + radius];
        const float* src = img + static_cast<std::size_t>(std::clamp(y + k, 0, height - 1)) * width;
        for (int x = 0; x < width; ++x) dst[x] += w * src[x];
      }
    }
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(width) * height, img);
  }
}

}  // namespace quorvel::render
