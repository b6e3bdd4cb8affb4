// Our marker library, driven the way the tool drives it: bottom-up BGR24 turned
// into top-down BGRA by the tool's own convertFrame, arDetectMarker at threshold 100
// (or the level the detector's mode picks), the best-scoring square of our pattern,
// and arGetTransMat or arGetTransMatCont.
#include "detector.h"

#include "tracking/convert_frame.h"
#include "tracking/pose_guard.h"

#include <AR/ar.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

// Every detector of ours shares the library's one pattern table: each pattern file is
// loaded once, or two slots with the same pattern would split its matches.
std::map<std::string, int>& loadedPatterns() {
  static std::map<std::string, int> ids;
  return ids;
}

class Ours : public Detector {
 public:
  Ours(const std::string& patternPath, OursThreshold mode, const std::string& name)
      : patternPath_(patternPath), mode_(mode), name_(name) {}

  std::string name() const override { return name_; }
  MarkerKind marker() const override { return MarkerKind::ours; }

  void setCamera(const ARParam& param) override {
    ARParam copy = param;
    if (arInitCparam(&copy) < 0) throw std::runtime_error("ours: arInitCparam failed");
    auto loaded = loadedPatterns().find(patternPath_);
    if (loaded == loadedPatterns().end()) {
      const int id = arLoadPatt(patternPath_.c_str());
      if (id < 0) throw std::runtime_error(patternPath_ + ": arLoadPatt failed");
      loaded = loadedPatterns().emplace(patternPath_, id).first;
    }
    patternId_ = loaded->second;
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
    arResetAutoThreshold();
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
    int detected;
    switch (mode_) {
      case OursThreshold::automatic:
        detected = arDetectMarkerAuto(bgra_.data(), &info, &num);
        break;
      case OursThreshold::histogram:
        detected = arDetectMarker(bgra_.data(), arGetFrameThreshold(bgra_.data()), &info, &num);
        break;
      case OursThreshold::adaptive:
        flattenLight();
        detected = arDetectMarker(flat_.data(), 100, &info, &num);
        break;
      default:
        detected = arDetectMarker(bgra_.data(), 100, &info, &num);
        break;
    }
    if (detected < 0) return false;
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

  // A local adaptive threshold (dark: at most 0.8 of the mean over a window an
  // eighth of the frame wide), through the library's fixed one: each pixel is
  // scaled by 125 over its window's mean from an integral image, and 100 is then
  // the 0.8 mark. The pattern is matched on the scaled frame, whose light is flat.
  void flattenLight() {
    const int w = width_, h = height_, r = std::max(4, w / 16);
    integral_.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
      std::uint32_t row = 0;
      const std::uint8_t* p = bgra_.data() + static_cast<std::size_t>(y) * w * 4;
      std::uint32_t* out = integral_.data() + static_cast<std::size_t>(y + 1) * (w + 1);
      const std::uint32_t* above = out - (w + 1);
      for (int x = 0; x < w; ++x, p += 4) {
        row += p[0] + p[1] + p[2];
        out[x + 1] = above[x + 1] + row;
      }
    }
    flat_.resize(bgra_.size());
    for (int y = 0; y < h; ++y) {
      const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
      const std::uint32_t* top = integral_.data() + static_cast<std::size_t>(y0) * (w + 1);
      const std::uint32_t* bottom = integral_.data() + static_cast<std::size_t>(y1) * (w + 1);
      const std::uint8_t* p = bgra_.data() + static_cast<std::size_t>(y) * w * 4;
      std::uint8_t* q = flat_.data() + static_cast<std::size_t>(y) * w * 4;
      for (int x = 0; x < w; ++x, p += 4, q += 4) {
        const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
        const double sum = static_cast<double>(bottom[x1]) - bottom[x0] - top[x1] + top[x0];
        const double mean = sum / (3.0 * (x1 - x0) * (y1 - y0));
        const double f = 125.0 / std::max(mean, 1.0);
        for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(std::min(255.0, p[c] * f));
        q[3] = 255;
      }
    }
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
    lastError_ = err;
    lastFresh_ = !(continued && havePrevious_);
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
    if (result.posed) {
      std::memcpy(conv, conv_, sizeof conv);
      switch (judgePose(marker_, center, markerWidthMm, conv, lastError_, lastFresh_)) {
        case PoseVerdict::sure:
          result.verdict = Result::Verdict::sent;
          break;
        case PoseVerdict::replaced:
          result.verdict = Result::Verdict::replaced;
          break;
        case PoseVerdict::doubtful:
          result.verdict = Result::Verdict::refused;
          break;
      }
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) result.guardedPose.R[r][c] = conv[r][c];
        result.guardedPose.t[r] = conv[r][3];
      }
    }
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
  std::string patternPath_;
  OursThreshold mode_;
  std::string name_;
  int patternId_ = -1;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bgra_, blank_, flat_;
  std::vector<std::uint32_t> integral_;
  ARMarkerInfo* marker_ = nullptr;
  double conv_[3][4] = {};
  double lastError_ = 0;
  bool lastFresh_ = true;
  bool havePrevious_ = false;
};

}  // namespace

std::unique_ptr<Detector> makeOurs(const std::string& patternPath, OursThreshold mode, const std::string& name) {
  return std::make_unique<Ours>(patternPath, mode, name);
}

}  // namespace bench
