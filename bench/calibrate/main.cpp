// Our calibration beside OpenCV's calibrateCamera on the same detected corners:
// boards rendered through known cameras, both estimates held against the truth.
// It reports; nothing here passes or fails.
#include "board_scenes.h"
#include "calibrate.h"

#include <opencv2/calib3d.hpp>

#include <AR/param.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace quorvel::calib;
namespace render = quorvel::render;

namespace {

// One row of the comparison table, or a sum of such rows: fx and fy are unsigned percentages, the
// other three are pixels.
struct Errors {
  double fx = 0, fy = 0, centre = 0, gap = 0, rms = 0;
};

Errors against(const ARParam& truthParam, double fx, double fy, double cx, double cy, double rms,
               const boardscenes::RayProjector& model) {
  // The true distortion scale is folded into the focal lengths and principal point first, since
  // the estimates are compared without such a scale.
  const Camera truth = withUnitScale(fromParam(truthParam));
  Errors e;
  // Relative error in percent: an estimate of 606 against a true 600 gives 1.
  e.fx = 100 * std::fabs(fx / truth.fx - 1);
  e.fy = 100 * std::fabs(fy / truth.fy - 1);
  e.centre = std::hypot(cx - truth.cx, cy - truth.cy);
  e.gap = boardscenes::projectionGap(truthParam, model);
  e.rms = rms;
  return e;
}

// An OpenCV run under its own distortion model; flags goes unchanged to calibrateCamera.
struct Variant {
  const char* name;
  int flags;
};

// What the tool made of a set, held against the truth.
struct Outcome {
  std::string verdict;           // refused, left out, warned or silent
  std::string message;           // the refusal or the first warning
  std::vector<std::string> all;  // the refusal and every warning
  // The gaps and worstCorner are in pixels. fxError is a signed percentage, so that a bias shows,
  // and fxSigma is in the same percent so the two can be divided.
  double projectionSigma = 0;
  double rms = 0, medianGap = 0, maxGap = 0, fxError = 0, fxSigma = 0, worstCorner = 0;
};

// The outcome of a calibration: refused, or written with photos left out, with
// warnings, or silently.
Outcome judge(const Calibration& c, const ARParam& truth, const std::vector<boardscenes::Shot>& shots) {
  // The verdict is settled first, from the refusal and the warnings, and the figures follow only
  // if photos were used. shots must be the list the calibration was made from, in the same order,
  // because usedPhotos indexes it.
  Outcome o;
  o.all = c.warnings;
  if (!c.refusal.empty()) o.all.push_back("refused: " + c.refusal);
  if (!c.refusal.empty()) {
    o.verdict = "refused";
    o.message = c.refusal;
  } else {
    o.verdict = c.warnings.empty() ? "silent" : "warned";
    // A warning about something left out outranks the others: it changes the verdict from warned
    // and supplies the message even when another warning came before it. The first such warning is
    // kept.
    for (const std::string& w : c.warnings)
      if (w.find("left out") != std::string::npos || w.find("markers left out") != std::string::npos) {
        o.verdict = "left out";
        if (o.message.empty()) o.message = w;
      }
    if (o.message.empty() && !c.warnings.empty()) o.message = c.warnings.front();
  }
  // With no photos used there is no estimate to measure, so the figures stay zero. A refusal that
  // still lists used photos gets its figures below.
  if (c.usedPhotos.empty()) return o;
  const ARParam written = c.param();
  o.rms = c.rms;
  o.projectionSigma = c.projectionDeviation;
  o.medianGap = boardscenes::medianProjectionGap(truth, boardscenes::fileProjector(written));
  o.maxGap = boardscenes::projectionGap(truth, boardscenes::fileProjector(written));
  const Camera expected = withUnitScale(fromParam(truth));
  // Keeps its sign, unlike the errors from against: an estimate of 594 for a true 600 gives -1.
  o.fxError = 100 * (c.camera.fx / expected.fx - 1);
  o.fxSigma = 100 * c.deviation[valueFx] / expected.fx;
  // The corners the estimate rests on, against where the true camera sees them.
  const Camera t = fromParam(truth);
  // Entry j of corners belongs to photo usedPhotos[j], not to shot j. With shot 1 left out of
  // three, j = 1 stands for shot 2.
  for (std::size_t j = 0; j < c.usedPhotos.size() && j < c.corners.size(); ++j) {
    const Pose pose = boardscenes::poseOf(shots[c.usedPhotos[j]]);
    for (const Corner& k : c.corners[j]) {
      Point2 p;
      // Projects the board point through the true camera and the pose the shot was rendered with,
      // so the distance is the error of the detected corner itself and does not depend on the
      // estimate. Points that cannot be projected are passed over.
      if (project(t, pose, k.bx, k.by, p)) o.worstCorner = std::max(o.worstCorner, std::hypot(p.x - k.ox, p.y - k.oy));
    }
  }
  return o;
}

Outcome calibrateShots(const std::vector<boardscenes::Shot>& shots, const ARParam& truth) {
  return judge(calibrate(boardscenes::photoSet(shots)), truth, shots);
}

std::vector<boardscenes::Shot> joined(std::vector<boardscenes::Shot> a, std::vector<boardscenes::Shot> b) {
  // Both lists are taken by value, so the shots of b can be moved out without touching a caller's
  // list.
  for (auto& s : b) a.push_back(std::move(s));
  return a;
}

// Sets as the user's page advises them, at 640 x 480: 10 to 20 photos, tilted,
// reaching into the corners, with a webcam's noise and softness.
void advisedSets(int count) {
  const ARParam truth = boardscenes::truths()[0].param;
  std::printf(
      "\nSets taken as docs/calibration.md advises, 640 x 480 (projection error against the truth over the frame):\n");
  std::printf("%4s %6s %6s %5s  %-9s %8s %9s %8s %8s %8s  %s\n", "set", "photos", "noise", "blur", "outcome", "rms px",
              "median px", "+- px", "max px", "fx %", "message");
  int good = 0;
  for (int k = 0; k < count; ++k) {
    // Steps through 10 to 20 photos in mixed order: k = 0 to 4 gives 10, 13, 16, 19, 12. As 3 and
    // 11 share no factor, a count comes back only after eleven sets.
    const int photos = 10 + (3 * k) % 11;
    // The cycles of four and five are out of step, so noise and blur pair up differently over
    // twenty sets: k = 7 gives noise 5 and blur 0.7.
    const double noise = 2 + k % 4, blur = 0.5 + 0.1 * (k % 5);
    const Outcome o = calibrateShots(boardscenes::shoot(truth, photos, noise, 5000 + k, blur), truth);
    // The verdict has to be tested too: a refused set without used photos has a median gap of 0
    // and would otherwise count as good.
    good += o.verdict != "refused" && o.medianGap <= 0.5;
    std::printf("%4d %6d %6.0f %5.1f  %-9s %8.3f %9.3f %8.3f %8.3f %+8.3f  %s\n", k, photos, noise, blur,
                o.verdict.c_str(), o.rms, o.medianGap, o.projectionSigma, o.maxGap, o.fxError,
                o.message.substr(0, 90).c_str());
  }
  std::printf("written with a median projection error of at most 0.5 px: %d of %d sets\n", good, count);

  std::printf("\nThe broad sets of the tests (noise 3, blur 0.6):\n");
  // Needs at least three entries in truths(); the third camera gets 12 views and the others 16.
  for (int i = 0; i < 3; ++i) {
    const boardscenes::Truth t = boardscenes::truths()[i];
    const int views = i == 2 ? 12 : 16;
    const Outcome o = calibrateShots(boardscenes::shoot(t.param, views, 3.0, 11 + i), t.param);
    std::printf("%-10s %2d photos  %-9s rms %.3f px, median %.3f px (+- %.3f), max %.3f px, fx %+.3f %%\n", t.name,
                views, o.verdict.c_str(), o.rms, o.medianGap, o.projectionSigma, o.maxGap, o.fxError);
  }
}

// The focal length's bias and whether the printed +- covers the truth.
void focalBias() {
  // Uses a single camera throughout, so the spread between rows comes from blur, noise and seed
  // alone.
  const ARParam truth = boardscenes::truths()[0].param;
  std::printf("\nFocal length over 27 sets at 640 x 480 (15 photos; blur 0.6, 1.0, 1.4 x noise 2, 4, 6 x 3 seeds):\n");
  std::printf("%5s %5s %5s  %9s %9s %8s\n", "blur", "noise", "seed", "fx err %", "+- %", "err/+-");
  std::vector<double> errors, ratios;
  int low = 0, within1 = 0, within2 = 0, sets = 0;
  for (double blur : {0.6, 1.0, 1.4})
    for (double noise : {2.0, 4.0, 6.0})
      for (int seed = 0; seed < 3; ++seed) {
        // The number passed after the noise depends on seed and blur but not on the noise: seed 1
        // at blur 0.6 gives 7000 + 31 + 6 = 7037 for all three noise levels. Those rows therefore
        // differ by the noise setting only.
        const Outcome o =
            calibrateShots(boardscenes::shoot(truth, 15, noise, 7000 + 31 * seed + int(10 * blur), blur), truth);
        // Refused sets are printed but not counted, so sets can end below 27 and every share below
        // is out of sets.
        if (o.verdict == "refused") {
          std::printf("%5.1f %5.0f %5d  refused: %s\n", blur, noise, seed, o.message.c_str());
          continue;
        }
        ++sets;
        // The error in units of its own stated deviation: -0.3 % with a deviation of 0.2 % gives
        // -1.5, which counts within 2 but not within 1. A deviation of zero gives 0 instead of a
        // division by zero.
        const double ratio = o.fxSigma > 0 ? o.fxError / o.fxSigma : 0;
        errors.push_back(o.fxError);
        ratios.push_back(std::fabs(ratio));
        low += o.fxError < 0;
        within1 += std::fabs(ratio) <= 1;
        within2 += std::fabs(ratio) <= 2;
        std::printf("%5.1f %5.0f %5d  %+9.4f %9.4f %+8.2f\n", blur, noise, seed, o.fxError, o.fxSigma, ratio);
      }
  // With every set refused, the mean would divide by zero and front() would read an empty vector.
  if (!sets) return;
  double mean = 0;
  for (double e : errors) mean += e;
  mean /= sets;
  // Sorting puts the extremes of the errors at the ends and the median of the ratios in the
  // middle: index 13 of 27. For an even count this takes the upper of the two middle values.
  std::sort(errors.begin(), errors.end());
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "fx error: mean %+.4f %%, from %+.4f to %+.4f %%, low in %d of %d; the truth within 1 +- in %d, within 2 in %d "
      "of %d (a normal error: 68 %% and 95 %%); median |err|/+- %.2f\n",
      mean, errors.front(), errors.back(), low, sets, within1, within2, sets, ratios[ratios.size() / 2]);
}

// Sets the tool must refuse, leave photos out of, or warn about: never a silent bad file.
void hardCases() {
  const ARParam truth = boardscenes::truths()[0].param;
  const ARParam zoom = boardscenes::zoomed(truth, 1.3);
  std::vector<render::View> mostlyFlat;
  // Eight views whose second value is only 0 or 4, followed by two at 35: the face-on and tilted
  // photos of the case below. The other values vary so that the flat views are not copies of each
  // other.
  for (int i = 0; i < 8; ++i)
    mostlyFlat.push_back(render::View{450.0 + 25 * i, 4.0 * (i % 2), 45.0 * i, 15.0 * i, 25.0 * (i % 3 - 1), 0});
  mostlyFlat.push_back(render::View{500, 35, 30, 10, 0, 0});
  mostlyFlat.push_back(render::View{520, 35, 210, -10, 0, 0});
  std::vector<boardscenes::Shot> flat;
  for (std::size_t i = 0; i < mostlyFlat.size(); ++i) {
    double conv[3][4];
    render::convFromView(mostlyFlat[i], conv);
    flat.push_back(boardscenes::renderShot(truth, conv, 2, 0.6, 500 + i));
  }
  // Every other photo with three markers partly covered, by paper and by a finger.
  std::vector<boardscenes::Shot> covered = boardscenes::shoot(truth, 12, 2, 77);
  {
    std::mt19937 rng(77);
    // Photos 0, 2, 4, 6, 8 and 10 get three covers each, the 18 of the case's label.
    for (std::size_t i = 0; i < covered.size(); i += 2) {
      std::vector<boardscenes::Cover> covers;
      // The covers grow as 0.4, 0.55 and 0.7 and alternate between 255 and 150. Taking rng() with
      // a remainder, in a braced list that is evaluated left to right, gives the same covers with
      // every standard library; a distribution object would not promise that.
      for (int m = 0; m < 3; ++m)
        covers.push_back({int(rng() % 24), int(rng() % 4), 0.4 + 0.15 * m, std::uint8_t(m % 2 ? 150 : 255)});
      // Rendered again from the same conv, so a covered photo keeps its view and differs in the
      // covering and the render seed.
      covered[i] =
          boardscenes::renderShot(truth, covered[i].conv, 2, 0.6, 77000 + i, boardscenes::coveredTexture(covers));
    }
  }
  struct Case {
    const char* what;
    std::vector<boardscenes::Shot> shots;
    ARParam truth;  // the camera a file from this set should describe
  };
  // In the first case three of the four photos are zoomed, so the zoomed camera is the truth
  // there; elsewhere the unzoomed photos are the majority. The 1.3x, 1.1x and 1.03x cases with 12
  // photos share the seeds 63 and 64, which leaves the zoom as their one difference.
  const Case cases[] = {
      {"4 photos, 3 of them zoomed 1.3x",
       joined(boardscenes::shoot(truth, 1, 2, 61), boardscenes::shoot(zoom, 3, 2, 62)), zoom},
      {"12 photos and 3 zoomed 1.3x", joined(boardscenes::shoot(truth, 12, 2, 63), boardscenes::shoot(zoom, 3, 2, 64)),
       truth},
      {"6 photos and 5 zoomed 1.3x", joined(boardscenes::shoot(truth, 6, 2, 65), boardscenes::shoot(zoom, 5, 2, 66)),
       truth},
      {"12 photos and 3 zoomed 1.1x",
       joined(boardscenes::shoot(truth, 12, 2, 63), boardscenes::shoot(boardscenes::zoomed(truth, 1.1), 3, 2, 64)),
       truth},
      {"12 photos and 3 zoomed 1.03x",
       joined(boardscenes::shoot(truth, 12, 2, 63), boardscenes::shoot(boardscenes::zoomed(truth, 1.03), 3, 2, 64)),
       truth},
      {"8 face-on and 2 tilted", flat, truth},
      {"12 photos at blur 1.5", boardscenes::shoot(truth, 12, 2, 67, 1.5), truth},
      {"3 photos", boardscenes::shoot(truth, 3, 2, 68), truth},
      {"12 photos, 18 markers partly covered", covered, truth},
  };
  std::printf("\nSets that cannot give a good file as they are, 640 x 480:\n");
  std::printf("%-38s %-9s %8s %9s %8s %8s %9s\n", "set", "outcome", "rms px", "median px", "+- px", "max px",
              "corner px");
  for (const Case& c : cases) {
    // Judged against the case's own camera, which is not the same for all of them.
    const Outcome o = calibrateShots(c.shots, c.truth);
    std::printf("%-38s %-9s %8.3f %9.3f %8.3f %8.3f %9.3f\n", c.what, o.verdict.c_str(), o.rms, o.medianGap,
                o.projectionSigma, o.maxGap, o.worstCorner);
    // Prints the refusal and every warning in full, as the table row has no message column.
    for (const std::string& m : o.all) std::printf("    %s\n", m.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at, so the two options cannot be combined.
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  // --cases: only the sets below the comparison with OpenCV.
  const bool casesOnly = argc > 1 && std::string(argv[1]) == "--cases";
  if (casesOnly) {
    hardCases();
    advisedSets(10);
    focalBias();
    return 0;
  }
  // A full run makes four sets at each of two noise levels, eight per camera; a quick one makes a
  // single set.
  const int seeds = quick ? 1 : 4;
  const std::vector<double> noises = quick ? std::vector<double>{3} : std::vector<double>{2, 6};
  // A fixed or zeroed coefficient stays at 0 here, since no initial guess is passed: the first
  // variant fits k1 alone, the second k1 and k2, and the last also k3 and the two tangential
  // terms.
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
      // Slot 0 sums our errors and slot 1 + v those of variants[v]; the printing loop relies on
      // this order.
      std::vector<Errors> sums(1 + std::size(variants));
      int sets = 0;
      for (int seed = 0; seed < seeds; ++seed) {
        // The seed takes in the noise, so no two sets of a camera share one: seed 1 gives 1019 at
        // noise 2 and 1023 at noise 6.
        const auto shots = boardscenes::shoot(truth.param, 15, noise, 1000 + 17 * seed + int(noise));
        const Calibration ours = calibrate(boardscenes::photoSet(shots));
        // A refused set is skipped for OpenCV as well, so every mean in a block of rows covers the
        // same sets.
        if (!ours.refusal.empty()) {
          std::printf("%-10s %5.0f  set %d refused: %s\n", truth.name, noise, seed, ours.refusal.c_str());
          continue;
        }
        ++sets;
        const ARParam written = ours.param();
        const Camera c = ours.camera;
        const Errors e = against(truth.param, c.fx, c.fy, c.cx, c.cy, ours.rms, boardscenes::fileProjector(written));
        auto add = [](Errors& s, const Errors& e) {
          s.fx += e.fx, s.fy += e.fy, s.centre += e.centre, s.gap += e.gap, s.rms += e.rms;
        };
        add(sums[0], e);

        // OpenCV receives the corners our calibration reports, one list per photo, so detection
        // plays no part in the difference. The board is flat, hence z = 0 for each object point.
        std::vector<std::vector<cv::Point3f>> object;
        std::vector<std::vector<cv::Point2f>> image;
        for (const PhotoCorners& pc : ours.corners) {
          object.emplace_back();
          image.emplace_back();
          for (const Corner& k : pc) {
            object.back().emplace_back(static_cast<float>(k.bx), static_cast<float>(k.by), 0.0f);
            image.back().emplace_back(static_cast<float>(k.ox), static_cast<float>(k.oy));
          }
        }
        for (std::size_t v = 0; v < std::size(variants); ++v) {
          cv::Mat K, dist;
          std::vector<cv::Mat> rvecs, tvecs;
          // K and dist start out empty and are filled as double matrices, which the at<double>
          // reads below depend on. The return value is the rms reprojection error in pixels.
          const double rms = cv::calibrateCamera(object, image, cv::Size(truth.param.xsize, truth.param.ysize), K, dist,
                                                 rvecs, tvecs, variants[v].flags);
          const Errors o = against(truth.param, K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                                   K.at<double>(1, 2), rms, [&](double x, double y) {
                                     // The ray is already in camera coordinates, so with zero
                                     // rotation and translation projectPoints applies only the
                                     // distortion and K. The callback lets projectionGap measure
                                     // OpenCV's model just as it measures ours.
                                     std::vector<cv::Point3d> ray = {{x, y, 1.0}};
                                     std::vector<cv::Point2d> seen;
                                     cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, seen);
                                     return Point2{seen[0].x, seen[0].y};
                                   });
          add(sums[1 + v], o);
        }
      }
      // If all sets were refused there is no mean to print, and dividing by sets would fail.
      if (!sets) continue;
      // The camera's name is printed only on our row, the first; the rows under it belong to
      // variants[v - 1].
      for (std::size_t v = 0; v < sums.size(); ++v) {
        const Errors& s = sums[v];
        std::printf("%-10s %5.0f  %-15s %8.4f %8.4f %8.3f %8.3f %8.4f\n", v ? "" : truth.name, noise,
                    v ? variants[v - 1].name : "ours", s.fx / sets, s.fy / sets, s.centre / sets, s.gap / sets,
                    s.rms / sets);
      }
    }
  std::printf(
      "\nThe truth is compared with its distortion scale folded into the focal lengths and\n"
      "principal point, the part photos can tell; OpenCV's model has no such scale.\n");
  hardCases();
  advisedSets(quick ? 4 : 10);
  // Left out of a quick run because it renders and calibrates 27 more sets.
  if (!quick) focalBias();
  return 0;
}
