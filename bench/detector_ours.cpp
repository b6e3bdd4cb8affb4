// Our marker library, driven the way the tool drives it: bottom-up BGR24 turned
// into top-down BGRA by the tool's own convertFrame, arDetectMarker at threshold 100, the best-scoring square
// of our pattern, and arGetTransMat or arGetTransMatCont.
#include "detector.h"

#include "tracking/convert_frame.h"

#include <AR/ar.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

class Ours : public Detector {
 public:
  Ours(const std::string& patternPath, const std::string& name) : patternPath_(patternPath), name_(name) {}

  std::string name() const override { return name_; }
  MarkerKind marker() const override { return MarkerKind::ours; }

  void setCamera(const ARParam& param) override {
    ARParam copy = param;
    if (arInitCparam(&copy) < 0) throw std::runtime_error("ours: arInitCparam failed");
    if (patternId_ < 0) {
      patternId_ = arLoadPatt(patternPath_.c_str());
      if (patternId_ < 0) throw std::runtime_error(patternPath_ + ": arLoadPatt failed");
    }
    width_ = param.xsize;
    height_ = param.ysize;
    bgra_.assign(static_cast<std::size_t>(width_) * height_ * 4, 255);
    blank_.assign(bgra_.size(), 255);
    forget();
  }

  // The history keeps a vanished square for two more frames; three empty
  // frames clear it so unrelated poses do not inherit each other.
  void forget() override {
    ARMarkerInfo* info;
    int num;
    for (int i = 0; i < 3; ++i) arDetectMarker(blank_.data(), 100, &info, &num);
    havePrevious_ = false;
    marker_ = nullptr;
  }

  void convert(const GrabbedFrame& frame) override {
    // The tool's grabber rows have no padding; every benchmark width is a
    // multiple of four, so neither have these.
    if (frame.stride != width_ * 3) throw std::runtime_error("ours: grabbed rows must be width * 3 bytes");
    convertFrame(frame.bgr, bgra_.data(), width_, height_);
  }

  bool detect(Result& result) override {
    ARMarkerInfo* info = nullptr;
    int num = 0;
    marker_ = nullptr;
    if (arDetectMarker(bgra_.data(), 100, &info, &num) < 0) return false;
    for (int i = 0; i < num; ++i)
      if (info[i].id == patternId_ && (!marker_ || info[i].cf > marker_->cf)) marker_ = &info[i];
    if (!marker_) {
      havePrevious_ = false;
      return false;
    }
    result.found = true;
    result.cornersIdeal = true;
    const int dir = marker_->dir;
    for (int k = 0; k < 4; ++k) {
      const int v = (4 - dir + k) % 4;
      result.corners[k] = {marker_->vertex[v][0], marker_->vertex[v][1]};
    }
    return true;
  }

  bool pose(Result& result, bool continued) override {
    if (!marker_) return false;
    double center[2] = {0, 0};
    double err;
    if (continued && havePrevious_)
      err = arGetTransMatCont(marker_, conv_, center, markerWidthMm, conv_);
    else
      err = arGetTransMat(marker_, center, markerWidthMm, conv_);
    if (err < 0) {
      havePrevious_ = false;
      return false;
    }
    havePrevious_ = true;
    result.posed = true;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) result.pose.R[r][c] = conv_[r][c];
      result.pose.t[r] = conv_[r][3];
    }
    return true;
  }

  void extraPose(Result& result) override {
    if (!marker_) return;
    double center[2] = {0, 0}, conv[3][4];
    arFittingMode = AR_FITTING_TO_IDEAL;
    const double err = arGetTransMat(marker_, center, markerWidthMm, conv);
    arFittingMode = AR_FITTING_TO_INPUT;
    if (err < 0) return;
    result.posedIdeal = true;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) result.poseIdeal.R[r][c] = conv[r][c];
      result.poseIdeal.t[r] = conv[r][3];
    }
  }

 private:
  std::string patternPath_, name_;
  int patternId_ = -1;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bgra_, blank_;
  ARMarkerInfo* marker_ = nullptr;
  double conv_[3][4] = {};
  bool havePrevious_ = false;
};

}  // namespace

std::unique_ptr<Detector> makeOurs(const std::string& patternPath, const std::string& name) {
  return std::make_unique<Ours>(patternPath, name);
}

}  // namespace bench
