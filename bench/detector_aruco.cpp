// OpenCV's ArUco detector on a 4x4 (50) dictionary marker.
#include "detector.h"
#include "peer_common.h"

#include <opencv2/aruco.hpp>

namespace bench {

namespace {

class Aruco : public Detector {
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
    void setCamera(const ARParam& param) override { param_ = param; }
    void convert(const GrabbedFrame& frame) override { toTopDownGrey(frame, scratch_, grey_); }

    bool detect(Result& result) override {
        corners_.clear();
        ids_.clear();
        cv::aruco::detectMarkers(grey_, dictionary_, corners_, ids_, parameters_);
        result.otherMarkers = 0;
        for (int id : ids_) result.otherMarkers += id != benchMarkerId;
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (ids_[i] != benchMarkerId) continue;
            for (int k = 0; k < 4; ++k) raw_[k] = {corners_[i][k].x - pixelCentre_, corners_[i][k].y - pixelCentre_};
            order_.apply(raw_, result.corners);
            result.found = true;
            result.cornersIdeal = false;
            return true;
        }
        return false;
    }

    bool pose(Result& result, bool) override {
        if (!result.found) return false;
        result.posed = poseFromCorners(param_, result.corners, markerWidthMm, result.pose);
        return result.posed;
    }

    void learnCornerOrder(const Vec2 truth[4]) override { order_ = bestCornerOrder(raw_, truth); }

private:
    std::string name_;
    cv::Ptr<cv::aruco::Dictionary> dictionary_;
    cv::Ptr<cv::aruco::DetectorParameters> parameters_;
    ARParam param_{};
    cv::Mat scratch_, grey_;
    std::vector<std::vector<cv::Point2f>> corners_;
    std::vector<int> ids_;
    Vec2 raw_[4];
    CornerOrder order_;
    double pixelCentre_ = 0.0;
};

}  // namespace

std::unique_ptr<Detector> makeAruco(int refine, const std::string& name) {
    return std::make_unique<Aruco>(refine, name);
}

}  // namespace bench
