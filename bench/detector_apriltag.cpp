// The AprilTag 3 detector on a tag36h11 tag, one thread, decimation 2.
#include "detector.h"
#include "peer_common.h"

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

namespace bench {

namespace {

class AprilTag : public Detector {
public:
    AprilTag(double quadSigma, std::string name) : name_(std::move(name)) {
        family_ = tag36h11_create();
        detector_ = apriltag_detector_create();
        apriltag_detector_add_family(detector_, family_);
        detector_->quad_decimate = 2.0f;
        detector_->quad_sigma = static_cast<float>(quadSigma);
        detector_->nthreads = 1;
        detector_->refine_edges = 1;
    }
    ~AprilTag() override {
        apriltag_detector_destroy(detector_);
        tag36h11_destroy(family_);
    }

    std::string name() const override { return name_; }
    MarkerKind marker() const override { return MarkerKind::apriltag; }
    void setCamera(const ARParam& param) override { param_ = param; }
    void convert(const GrabbedFrame& frame) override { toTopDownGrey(frame, scratch_, grey_); }

    bool detect(Result& result) override {
        image_u8_t image{grey_.cols, grey_.rows, static_cast<int32_t>(grey_.step[0]), grey_.data};
        zarray_t* detections = apriltag_detector_detect(detector_, &image);
        bool found = false;
        result.otherMarkers = 0;
        for (int i = 0; i < zarray_size(detections); ++i) {
            apriltag_detection_t* d;
            zarray_get(detections, i, &d);
            if (d->id != benchMarkerId || found) {
                ++result.otherMarkers;
                continue;
            }
            // AprilTag puts pixel centres at +0.5 (a constant 0.5 px offset in
            // both axes against every other detector here, face-on or tilted);
            // our frames put them at whole numbers.
            for (int k = 0; k < 4; ++k) raw_[k] = {d->p[k][0] - 0.5, d->p[k][1] - 0.5};
            found = true;
        }
        apriltag_detections_destroy(detections);
        if (!found) return false;
        order_.apply(raw_, result.corners);
        result.found = true;
        result.cornersIdeal = false;
        return true;
    }

    bool pose(Result& result, bool) override {
        if (!result.found) return false;
        result.posed = poseFromCorners(param_, result.corners, markerWidthMm, result.pose);
        return result.posed;
    }

    void learnCornerOrder(const Vec2 truth[4]) override { order_ = bestCornerOrder(raw_, truth); }

private:
    std::string name_;
    apriltag_family_t* family_;
    apriltag_detector_t* detector_;
    ARParam param_{};
    cv::Mat scratch_, grey_;
    Vec2 raw_[4];
    CornerOrder order_;
};

}  // namespace

std::unique_ptr<Detector> makeAprilTag(double quadSigma, const std::string& name) {
    return std::make_unique<AprilTag>(quadSigma, name);
}

}  // namespace bench
