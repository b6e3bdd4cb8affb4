// OpenCV's ArUco detector on a 4x4 (50) dictionary marker.
#include "detector.h"
#include "peer_common.h"

#include <opencv2/aruco.hpp>

namespace bench {

namespace {

class Aruco : public PeerDetector {
 public:
  Aruco(int refine, std::string name)
      : name_(std::move(name)),
        dictionary_(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50)),
        parameters_(cv::aruco::DetectorParameters::create()) {
    parameters_->cornerRefinementMethod = refine;
    // The AprilTag refinement keeps AprilTag's pixel centres at +0.5 (a
    // constant offset of about 0.45 px in both axes, measured on every pose);
    // the other methods put them at whole numbers, as our frames do.
    if (refine == cv::aruco::CORNER_REFINE_APRILTAG) pixelCentre_ = 0.5;
  }

  std::string name() const override { return name_; }
  MarkerKind marker() const override { return MarkerKind::aruco; }

  bool detect(Result& result) override {
    corners_.clear();
    ids_.clear();
    cv::aruco::detectMarkers(grey_, dictionary_, corners_, ids_, parameters_);
    result.otherMarkers = 0;
    for (int id : ids_) result.otherMarkers += id != benchMarkerId;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] != benchMarkerId) continue;
      Vec2 raw[4];
      for (int k = 0; k < 4; ++k) raw[k] = {corners_[i][k].x - pixelCentre_, corners_[i][k].y - pixelCentre_};
      return found(raw, result);
    }
    return false;
  }

 private:
  std::string name_;
  cv::Ptr<cv::aruco::Dictionary> dictionary_;
  cv::Ptr<cv::aruco::DetectorParameters> parameters_;
  std::vector<std::vector<cv::Point2f>> corners_;
  std::vector<int> ids_;
  double pixelCentre_ = 0.0;
};

}  // namespace

std::unique_ptr<Detector> makeAruco(int refine, const std::string& name) {
  return std::make_unique<Aruco>(refine, name);
}

}  // namespace bench
