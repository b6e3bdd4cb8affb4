// The installed device list, and the frame size every source and the capture filter
// agree on.
#include "quorvel/machine/cameras.h"

#include <atomic>

namespace quorvel::cameras {
namespace {

std::atomic<std::size_t (*)()> countHook{nullptr};
std::atomic<CameraInfo (*)(std::size_t)> infoHook{nullptr};
std::atomic<std::unique_ptr<FrameSource> (*)(std::size_t)> openHook{nullptr};

}  // namespace

// The three stores are separate, so no other thread may be reading the list meanwhile. A null
// member brings back that call's empty answer.
void installCameraList(const CameraList& list) {
  countHook = list.count;
  infoHook = list.info;
  openHook = list.open;
}

std::size_t cameraCount() {
  auto hook = countHook.load();
  return hook ? hook() : 0;
}

CameraInfo cameraInfo(std::size_t index) {
  auto hook = infoHook.load();
  return hook ? hook(index) : CameraInfo{};
}

std::unique_ptr<FrameSource> openCamera(std::size_t index) {
  auto hook = openHook.load();
  return hook ? hook(index) : nullptr;
}

std::size_t frameBytes(const CameraInfo& info) {
  // Stops a negative size from becoming a huge unsigned one.
  if (info.width <= 0 || info.height <= 0) return 0;
  const std::size_t w = static_cast<std::size_t>(info.width), h = static_cast<std::size_t>(info.height);
  if (info.format == PixelFormat::yuy2) return w * 2 * h;
  // Three bytes per pixel, each row rounded up to a multiple of 4: width 5 gives 15, padded to 16.
  // The yuy2 rows above have no padding.
  return ((w * 3 + 3) & ~static_cast<std::size_t>(3)) * h;
}

}  // namespace quorvel::cameras
