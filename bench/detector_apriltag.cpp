// The AprilTag 3 detector on a tag36h11 tag, one thread, decimation 2 unless asked otherwise.
#include "detector.h"
#include "peer_common.h"

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

namespace bench {

namespace {

class AprilTag : public PeerDetector {
 public:
  AprilTag(double quadSigma, std::string name, double decimate) : name_(std::move(name)) {
    family_ = tag36h11_create();
    detector_ = apriltag_detector_create();
    apriltag_detector_add_family(detector_, family_);
    detector_->quad_decimate = static_cast<float>(decimate);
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

  bool detect(Result& result) override {
    image_u8_t image{grey_.cols, grey_.rows, static_cast<int32_t>(grey_.step[0]), grey_.data};
    zarray_t* detections = apriltag_detector_detect(detector_, &image);
    bool seen = false;
    Vec2 raw[4];
    result.otherMarkers = 0;
    for (int i = 0; i < zarray_size(detections); ++i) {
      apriltag_detection_t* d;
      zarray_get(detections, i, &d);
      if (d->id != benchMarkerId || seen) {
        ++result.otherMarkers;
        continue;
      }
      // AprilTag puts pixel centres at +0.5 (a constant 0.5 px offset in
      // both axes against every other detector here, face-on or tilted);
      // our frames put them at whole numbers.
      for (int k = 0; k < 4; ++k) raw[k] = {d->p[k][0] - 0.5, d->p[k][1] - 0.5};
      seen = true;
    }
    apriltag_detections_destroy(detections);
    return seen && found(raw, result);
  }

 private:
  std::string name_;
  apriltag_family_t* family_;
  apriltag_detector_t* detector_;
};

}  // namespace

std::unique_ptr<Detector> makeAprilTag(double quadSigma, const std::string& name, double decimate) {
  return std::make_unique<AprilTag>(quadSigma, name, decimate);
}

}  // namespace bench
