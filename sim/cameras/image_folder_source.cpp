// A camera that plays a folder of images, one per frame, over and over. The frames
// were made in the camera's format when the scenario was read.
#include <cstring>

#include "cameras/frame_sources.h"

namespace quorvel::cameras {
namespace {

class ImageFolderSource : public FrameSource {
 public:
  explicit ImageFolderSource(std::shared_ptr<const std::vector<std::vector<unsigned char>>> frames)
      : frames_(std::move(frames)) {}

  void render(long long index, double, unsigned char* out) override {
    const long long n = static_cast<long long>(frames_->size());
    const auto& frame = (*frames_)[static_cast<std::size_t>(((index % n) + n) % n)];
    std::memcpy(out, frame.data(), frame.size());
  }

 private:
  std::shared_ptr<const std::vector<std::vector<unsigned char>>> frames_;
};

}  // namespace

std::unique_ptr<FrameSource> openImageFolder(const CameraConfig& config) {
  return std::make_unique<ImageFolderSource>(config.images);
}

}  // namespace quorvel::cameras
