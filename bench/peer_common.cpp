/*
 * Gives detectors that work on OpenCV images their grey input, a pose from four corners, and the
 * match between their corner numbering and the marker's. The functions keep nothing between calls;
 * the caller owns the scratch and output images.
 */
#include "peer_common.h"

#include "camera.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace bench {

void toTopDownGrey(const GrabbedFrame& frame, cv::Mat& scratch, cv::Mat& grey) {
  // Wraps the caller's pixels without copying, so the const_cast holds only while this Mat is just
  // read.
  const cv::Mat bottomUp(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.bgr),
                         static_cast<std::size_t>(frame.stride));
  cv::cvtColor(bottomUp, scratch, cv::COLOR_BGR2GRAY);
  cv::flip(scratch, grey, 0);
}

bool poseFromCorners(const ARParam& param, const Vec2 observed[4], double markerWidth, Pose& pose) {
  const float h = static_cast<float>(markerWidth / 2);
  // SOLVEPNP_IPPE_SQUARE demands exactly this corner order, centred on the origin.
  const std::vector<cv::Point3f> model = {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}};
  std::vector<cv::Point2f> image;
  for (int k = 0; k < 4; ++k) {
    const Vec2 ideal = toIdeal(param, observed[k]);
    image.emplace_back(static_cast<float>(ideal.x), static_cast<float>(ideal.y));
  }
  // No distortion goes to solvePnP, because toIdeal has already removed it.
  const cv::Matx33d K(param.mat[0][0], param.mat[0][1], param.mat[0][2], 0, param.mat[1][1], param.mat[1][2], 0, 0, 1);
  cv::Vec3d rvec, tvec;
  if (!cv::solvePnP(model, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE_SQUARE)) return false;
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) pose.R[r][c] = R(r, c);
    pose.t[r] = tvec[r];
  }
  return true;
}

}  // namespace bench

namespace bench {

CornerOrder bestCornerOrder(const Vec2 raw[4], const Vec2 truth[4]) {
  CornerOrder best;
  double bestError = 1e300;
  for (int mirror = 0; mirror < 2; ++mirror)
    for (int shift = 0; shift < 4; ++shift) {
      CornerOrder order;
      // For shift 1 the turn is 1, 2, 3, 0 and the mirror 1, 0, 3, 2; adding 4 keeps the remainder
      // from going negative.
      for (int k = 0; k < 4; ++k) order.map[k] = mirror ? (shift - k + 4) % 4 : (shift + k) % 4;
      double error = 0;
      for (int k = 0; k < 4; ++k)
        error += std::hypot(raw[order.map[k]].x - truth[k].x, raw[order.map[k]].y - truth[k].y);
      if (error < bestError) {
        bestError = error;
        best = order;
      }
    }
  return best;
}

}  // namespace bench
