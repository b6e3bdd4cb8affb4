// Our calibration beside OpenCV's calibrateCamera on the same detected corners:
// boards rendered through known cameras, both estimates held against the truth.
// It reports; nothing here passes or fails.
#include "board_scenes.h"
#include "calibrate.h"

#include <opencv2/calib3d.hpp>

#include <AR/param.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel::calib;

namespace {

// Holds the errors of one estimate, or their sums over the sets until the report divides them. fx
// and fy are percentages, the rest pixels.
struct Errors {
  double fx = 0, fy = 0, centre = 0, gap = 0, rms = 0;
};

Errors against(const ARParam& truthParam, double fx, double fy, double cx, double cy, double rms,
               const boardscenes::RayProjector& model) {
  // The distortion scale is folded into the true intrinsics first; without that, a correct fit
  // would show a false focal length error.
  const Camera truth = withUnitScale(fromParam(truthParam));
  Errors e;
  // Relative error in percent: an estimate of 808 against a true 800 gives 1.
  e.fx = 100 * std::fabs(fx / truth.fx - 1);
  e.fy = 100 * std::fabs(fy / truth.fy - 1);
  e.centre = std::hypot(cx - truth.cx, cy - truth.cy);
  e.gap = boardscenes::projectionGap(truthParam, model);
  e.rms = rms;
  return e;
}

// Each FIX or ZERO flag holds a distortion term at zero; with flags 0 OpenCV fits its default k1,
// k2, p1, p2 and k3.
struct Variant {
  const char* name;
  int flags;
};

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int seeds = quick ? 1 : 4;
  const std::vector<double> noises = quick ? std::vector<double>{3} : std::vector<double>{2, 6};
  const Variant variants[] = {
      {"opencv k1", cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST},
      {"opencv k1 k2", cv::CALIB_FIX_K3 | cv::CALIB_ZERO_TANGENT_DIST},
      {"opencv default", 0},
  };

  std::printf("Calibration on the same detected corners: ours against OpenCV %s calibrateCamera.\n", CV_VERSION);
  std::printf("Boards rendered through known cameras (blur 0.6 px); 15 views per set, %d set%s per row.\n", seeds,
              seeds == 1 ? "" : "s");
  std::printf(
      "Errors are means over the sets: focal length (%%), principal point (px), the largest gap over the\n"
      "frame between where the estimate and the truth see the same ray (px), reprojection rms (px).\n\n");
  std::printf("%-10s %5s  %-15s %8s %8s %8s %8s %8s\n", "camera", "noise", "estimate", "fx %", "fy %", "pp px",
              "gap px", "rms px");

  for (const boardscenes::Truth& truth : boardscenes::truths())
    for (double noise : noises) {
      // Slot 0 sums our estimate and slot 1 + v sums variants[v]; the report loop relies on the
      // same layout.
      std::vector<Errors> sums(1 + std::size(variants));
      int sets = 0;
      for (int seed = 0; seed < seeds; ++seed) {
        // The seed depends on set and noise but not on the camera, and a rerun asks for the same
        // one: set 2 at noise 6 uses 1000 + 34 + 6 = 1040.
        const auto shots = boardscenes::shoot(truth.param, 15, noise, 1000 + 17 * seed + int(noise));
        const Calibration ours = calibrate(boardscenes::photoSet(shots));
        // A refused set is skipped before OpenCV sees it, so the means of all estimates cover the
        // same sets.
        if (!ours.refusal.empty()) {
          std::printf("%-10s %5.0f  set %d refused: %s\n", truth.name, noise, seed, ours.refusal.c_str());
          continue;
        }
        ++sets;
        const ARParam written = ours.param();
        const Camera c = ours.camera;
        // The gap is measured through the ARParam form of our result, while the focal lengths and
        // centre come straight from its camera.
        const Errors e = against(truth.param, c.fx, c.fy, c.cx, c.cy, ours.rms, boardscenes::fileProjector(written));
        auto add = [](Errors& s, const Errors& e) {
          s.fx += e.fx, s.fy += e.fy, s.centre += e.centre, s.gap += e.gap, s.rms += e.rms;
        };
        add(sums[0], e);

        std::vector<std::vector<cv::Point3f>> object;
        std::vector<std::vector<cv::Point2f>> image;
        // OpenCV is fed the corners held in our result, so the estimates differ by their fit and
        // not by detection. object and image must stay parallel, view by view and corner by
        // corner.
        for (const PhotoCorners& pc : ours.corners) {
          object.emplace_back();
          image.emplace_back();
          for (const Corner& k : pc) {
            // The board is flat, so its points get z = 0, which also lets calibrateCamera find its
            // own starting intrinsics.
            object.back().emplace_back(static_cast<float>(k.bx), static_cast<float>(k.by), 0.0f);
            image.back().emplace_back(static_cast<float>(k.ox), static_cast<float>(k.oy));
          }
        }
        for (std::size_t v = 0; v < std::size(variants); ++v) {
          cv::Mat K, dist;
          std::vector<cv::Mat> rvecs, tvecs;
          // K and dist start empty and are filled here; the projector below captures them by
          // reference, so this call has to come first.
          const double rms = cv::calibrateCamera(object, image, cv::Size(truth.param.xsize, truth.param.ysize), K, dist,
                                                 rvecs, tvecs, variants[v].flags);
          const Errors o = against(truth.param, K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                                   K.at<double>(1, 2), rms, [&](double x, double y) {
                                     // With zero rotation and translation, projectPoints applies
                                     // only dist and K to the ray (x, y, 1), which is the mapping
                                     // the gap compares.
                                     std::vector<cv::Point3d> ray = {{x, y, 1.0}};
                                     std::vector<cv::Point2d> seen;
                                     cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, seen);
                                     return Point2{seen[0].x, seen[0].y};
                                   });
          add(sums[1 + v], o);
        }
      }
      // With every set refused there is nothing to average, and the division below would be by
      // zero.
      if (!sets) continue;
      for (std::size_t v = 0; v < sums.size(); ++v) {
        const Errors& s = sums[v];
        // The camera name is printed on the first row of a group only.
        std::printf("%-10s %5.0f  %-15s %8.4f %8.4f %8.3f %8.3f %8.4f\n", v ? "" : truth.name, noise,
                    v ? variants[v - 1].name : "ours", s.fx / sets, s.fy / sets, s.centre / sets, s.gap / sets,
                    s.rms / sets);
      }
    }
  std::printf(
      "\nThe truth is compared with its distortion scale folded into the focal lengths and\n"
      "principal point, the part photos can tell; OpenCV's model has no such scale.\n");
  return 0;
}
