// The machine's video devices, as DirectShow's device enumerator and capture filter
// see them: what each device is, and a frame source that fills the capture filter's
// buffers. The filters are built on this and nothing else, and a source knows nothing
// of COM, so any kind of device (a simulated camera, a real one) slots in behind it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::cameras {

enum class PixelFormat { rgb24, yuy2 };

struct CameraInfo {
  std::optional<std::string> name;  // empty: the device's name cannot be read
  int width = 640;
  int height = 480;
  double fps = 30;
  PixelFormat format = PixelFormat::rgb24;
  bool previewPin = true;  // false: the graph needs a Smart Tee for its preview
  bool topDown = false;    // RGB24 only: rows from the top, the negotiated height negative
  int firstFrameMs = 0;    // delay from Run to the first frame
  // The names of the property pages the capture filter and its pins list; empty
  // optionals mean the object offers no ISpecifyPropertyPages at all.
  std::optional<std::vector<std::string>> filterPages;
  std::optional<std::vector<std::string>> pinPages;
};

// Bytes of one frame in the camera's own format: RGB24 rows padded to 4 bytes, YUY2
// rows of 2 bytes per pixel.
std::size_t frameBytes(const CameraInfo& info);

// What one device sees, frame after frame. Each open camera renders on its own; the
// streaming thread of a running graph is the only caller of `render`.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Fills `out` (frameBytes(info) bytes) with frame `index`, taken `seconds` after the
  // graph started to run, in the camera's own format: RGB24 bottom-up (top-down when
  // topDown), B, G, R; YUY2 top-down, Y0 U Y1 V.
  virtual void render(long long index, double seconds, unsigned char* out) = 0;
};

// The devices in device order. An installed list answers; none is installed on an
// idle machine, which has no cameras.
struct CameraList {
  std::size_t (*count)() = nullptr;
  CameraInfo (*info)(std::size_t index) = nullptr;
  std::unique_ptr<FrameSource> (*open)(std::size_t index) = nullptr;
};
void installCameraList(const CameraList& list);

std::size_t cameraCount();
CameraInfo cameraInfo(std::size_t index);
// Null when there is no such device.
std::unique_ptr<FrameSource> openCamera(std::size_t index);

}  // namespace quorvel::cameras
