// quorvel_bench_corners: how far the corners of ours and of AprilTag 3 stand
// from the true ones on the same frames, by marker size and blur; the range
// bias this leaves in the pose, by distance; and the poses turned far from the
// truth over a grid of tilts. Everything is measured in one run and printed side
// by side; nothing passes or fails.
#include "camera.h"
#include "detector.h"
#include "markers.h"
#include "stats.h"

#include <render.h>

#include <AR/ar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace bench;

namespace {

struct Settings {
  std::string dataDir = QUORVEL_DATA_DIR;
  int poses = 24;  // frames per table cell
  bool quick = false;
};

const char usage[] =
    "usage: quorvel_bench_corners [--data DIR] [--poses N] [--quick]\n"
    "\n"
    "  --data DIR   the repository's data folder (camera, our marker)\n"
    "  --poses N    frames per size and blur, and per distance (default 24)\n"
    "  --quick      fewer frames, to try the benchmark out\n";

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc)
      s.dataDir = argv[++i];
    else if (arg == "--poses" && i + 1 < argc)
      s.poses = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--quick")
      s.quick = true;
    else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "quorvel_bench_corners: unknown argument %s (see --help)\n", arg.c_str());
      std::exit(2);
    }
  }
  if (s.quick) s.poses = std::min(s.poses, 6);
  return s;
}

struct Frame {
  Pose truth;
  render::Options options;
};

// A printed marker has the sheet's white around its black square: the edge
// then runs from ink to paper, and the fixed threshold (100) sits well below
// the middle of that step, so blur moves the dark region's outline inward.
void onPaper(render::Options& o) {
  for (int c = 0; c < 3; ++c) o.background[c] = o.paper[c];
}

Pose poseOf(const render::View& view) {
  double conv[3][4];
  render::convFromView(view, conv);
  Pose p;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p.R[r][c] = conv[r][c];
    p.t[r] = conv[r][3];
  }
  return p;
}

std::vector<std::uint8_t> grab(const render::Image& marker, const Frame& f, const ARParam& param) {
  double conv[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) conv[r][c] = f.truth.R[r][c];
    conv[r][3] = f.truth.t[r];
  }
  render::Frame frame;
  if (!render::renderMarker(marker, markerWidthMm, conv, param, f.options, frame)) {
    std::fprintf(stderr, "quorvel_bench_corners: the renderer refused a frame\n");
    std::exit(1);
  }
  return render::toBottomUpBgr24(frame);
}

// One detector's answer on one frame.
struct Seen {
  bool found = false;
  bool posed = false;
  double pull = NAN;      // mean over the corners of the move toward the marker's centre, observed px
  double error = NAN;     // mean corner distance, observed px
  double maxError = NAN;  // the farthest corner's distance, observed px
  double range = NAN;     // (|t| - |t_true|) / |t_true|, per cent
  double rangeIdeal = NAN;
  double rotation = NAN;  // degrees
  double overlay = NAN;   // mean px between the corners drawn with the pose through the pinhole and the truth's
  // Ours: what the tool sends (the pose guard's verdict and its pose).
  bool sent = false;
  bool replaced = false;
  double rotationSent = NAN;
};

// Mean distance between the marker's corners drawn with `pose` through the
// file's pinhole (as an overlay on the raw video is drawn) and where the lens
// really shows them, observed px.
double overlayMisfit(const ARParam& param, const Pose& pose, const Pose& truth) {
  Vec2 drawn[4], shown[4];
  projectPinhole(param, pose, markerWidthMm, drawn);
  projectCorners(param, truth, markerWidthMm, shown);
  double sum = 0;
  for (int k = 0; k < 4; ++k) sum += std::hypot(drawn[k].x - shown[k].x, drawn[k].y - shown[k].y) / 4;
  return sum;
}

// What the library's fitting to the input image makes of the EXACT corners of the
// true pose: the mode's own range bias, with no detector in it. False when the
// fit fails. Uses the camera last made active.
bool referencePose(const ARParam& param, const Pose& truth, Pose& out) {
  Vec2 observed[4];
  projectCorners(param, truth, markerWidthMm, observed);
  ARMarkerInfo info{};
  info.dir = 0;
  info.id = 0;
  info.cf = 1.0;
  for (int k = 0; k < 4; ++k)
    arParamObserv2Ideal(param.dist_factor, observed[k].x, observed[k].y, &info.vertex[k][0], &info.vertex[k][1]);
  double center[2] = {0, 0}, conv[3][4];
  if (arGetTransMat(&info, center, markerWidthMm, conv) < 0) return false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.R[r][c] = conv[r][c];
    out.t[r] = conv[r][3];
  }
  return true;
}

Seen look(Detector& d, const render::Image& marker, const Frame& f, const ARParam& param) {
  const std::vector<std::uint8_t> bytes = grab(marker, f, param);
  d.forget();
  d.convert(GrabbedFrame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)});
  Result r;
  Seen s;
  if (!d.detect(r)) return s;
  s.found = true;
  Vec2 truth[4];
  projectCorners(param, f.truth, markerWidthMm, truth);
  const Vec2 centre{(truth[0].x + truth[1].x + truth[2].x + truth[3].x) / 4,
                    (truth[0].y + truth[1].y + truth[2].y + truth[3].y) / 4};
  double pull = 0, error = 0, far = 0;
  for (int k = 0; k < 4; ++k) {
    const Vec2 c = r.cornersIdeal ? toObserved(param, r.corners[k]) : r.corners[k];
    const double ux = centre.x - truth[k].x, uy = centre.y - truth[k].y, len = std::hypot(ux, uy);
    pull += ((c.x - truth[k].x) * ux + (c.y - truth[k].y) * uy) / len / 4;
    error += std::hypot(c.x - truth[k].x, c.y - truth[k].y) / 4;
    far = std::max(far, std::hypot(c.x - truth[k].x, c.y - truth[k].y));
  }
  s.maxError = far;
  s.pull = pull;
  s.error = error;
  if (d.pose(r, false)) {
    d.extraPose(r);
    s.posed = true;
    const double tt = norm3(f.truth.t);
    s.range = (norm3(r.pose.t) - tt) / tt * 100.0;
    s.rotation = rotationDistanceDeg(r.pose.R, f.truth.R);
    // The lens-free pose where the detector has one (ours); the peers' pose is
    // taken from undistorted corners already.
    s.rangeIdeal = r.posedIdeal ? (norm3(r.poseIdeal.t) - tt) / tt * 100.0 : s.range;
    s.overlay = overlayMisfit(param, r.pose, f.truth);
    s.sent = r.verdict != Result::Verdict::refused;
    s.replaced = r.verdict == Result::Verdict::replaced;
    if (s.sent) s.rotationSent = rotationDistanceDeg(r.guardedPose.R, f.truth.R);
  }
  return s;
}

struct Peer {
  std::unique_ptr<Detector> detector;
  render::Image marker;
};

// One frame of the view with the sensor's noise and the lens's blur, on the marker's
// white sheet.
Frame noisyFrame(const render::View& v, double blur, std::uint64_t seed) {
  Frame f;
  f.truth = poseOf(v);
  f.options.noiseSigma = 2.0;
  f.options.noiseSeed = seed;
  f.options.blurSigma = blur;
  onPaper(f.options);
  return f;
}

// Nearly face-on frames of a marker whose black square is `side` pixels wide,
// at random sub-pixel places, rolls and small tilts.
std::vector<Frame> sizeFrames(const ARParam& param, double side, double blur, int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double distance = param.mat[0][0] * markerWidthMm / side;
  std::vector<Frame> frames;
  for (int i = 0; i < n; ++i) {
    render::View v;
    v.distance = distance;
    v.rollDeg = 360.0 * unit(rng);
    v.tiltDeg = 8.0 * unit(rng);
    v.tiltAxisDeg = 360.0 * unit(rng);
    // Anywhere within 2 px of the principal point, in ideal pixels.
    v.offsetX = (unit(rng) - 0.5) * 4.0 * distance / param.mat[0][0];
    v.offsetY = (unit(rng) - 0.5) * 4.0 * distance / param.mat[1][1];
    frames.push_back(noisyFrame(v, blur, seed * 1000 + i));
  }
  return frames;
}

// Marker frames as a user's camera sees them across a room: some tilt, any
// roll, near the middle of the view.
std::vector<Frame> distanceFrames(const ARParam& param, double distance, const std::vector<double>& tilts, int n,
                                  double blur, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Frame> frames;
  for (int i = 0; i < n; ++i) {
    render::View v;
    v.distance = distance;
    v.tiltDeg = tilts[i % tilts.size()];
    v.tiltAxisDeg = 360.0 * unit(rng);
    v.rollDeg = 360.0 * unit(rng);
    v.offsetX = (unit(rng) - 0.5) * 0.3 * param.xsize * distance / param.mat[0][0];
    v.offsetY = (unit(rng) - 0.5) * 0.3 * param.ysize * distance / param.mat[1][1];
    frames.push_back(noisyFrame(v, blur, seed * 1000 + i));
  }
  return frames;
}

void cell(double v, int width, int decimals, bool sign) {
  if (std::isnan(v))
    std::printf(" %*s", width, "-");
  else
    std::printf(sign ? " %+*.*f" : " %*.*f", width, decimals, v);
}

void pullTable(const ARParam& param, std::vector<Peer>& peers, const Settings& s) {
  const double sides[] = {16, 18, 22, 26, 36, 54, 72};
  const double blurs[] = {0.0, 0.7, 1.0, 1.5};
  std::printf(
      "\nCorner pull toward the marker's centre (px, mean over corners and frames; + is inward),\n"
      "640 x 480, nearly face-on, noise sigma 2, %d frames per cell; [found]\n",
      s.poses);
  std::printf("%-18s %5s", "detector", "side");
  for (double b : blurs) std::printf("   blur %.1f       ", b);
  std::printf("\n");
  for (Peer& p : peers) {
    for (double side : sides) {
      std::printf("%-18s %5.0f", p.detector->name().c_str(), side);
      for (double blur : blurs) {
        const std::vector<Frame> frames =
            sizeFrames(param, side, blur, s.poses, 7 + static_cast<int>(side * 10 + blur * 100));
        std::vector<double> pulls, errors;
        for (const Frame& f : frames) {
          const Seen seen = look(*p.detector, p.marker, f, param);
          if (!seen.found) continue;
          pulls.push_back(seen.pull);
          errors.push_back(seen.error);
        }
        cell(mean(pulls), 6, 3, true);
        std::printf(" (%4.2f) [%2zu]", median(errors), pulls.size());
      }
      std::printf("\n");
    }
  }
  std::printf("(in brackets: the median corner distance from the truth, px)\n");
}

void rangeTable(const ARParam& param, std::vector<Peer>& peers, const Settings& s) {
  const double distances[] = {300, 500, 800, 1200, 1800, 2500};
  const std::vector<double> tilts = {0, 20, 40, 60};
  std::printf(
      "\nRange bias by distance, 640 x 480, tilts 0-60, blur 0.5, noise sigma 2, %d frames each:\n"
      "median (|t| - |t_true|) / |t_true| in per cent; ours fitted to the input image (the tool's\n"
      "mode) and to ideal coordinates (lens-free, the corners' own bias); \"reference\": the tool's mode\n"
      "fitted to the EXACT corners of the true pose (what the mode does by itself), and the detector's\n"
      "share beside it; \"overlay\": median px between the corners drawn with the pose through the\n"
      "file's pinhole and where the lens shows them; \"sent by the guard\": of the posed frames, those\n"
      "the tool would send (its pose guard on fresh estimates); [posed]\n",
      s.poses);
  std::printf("%-26s", "detector");
  for (double d : distances) std::printf("  %4.1f m        ", d / 1000);
  std::printf("\n");
  for (Peer& p : peers) {
    const std::size_t nd = std::size(distances);
    std::vector<std::vector<double>> input(nd), ideal(nd), reference(nd), overlay(nd), overlayRef(nd);
    std::vector<int> posed(nd), sent(nd);
    for (std::size_t i = 0; i < nd; ++i) {
      for (const Frame& f : distanceFrames(param, distances[i], tilts, s.poses, 0.5, 300 + i)) {
        const Seen seen = look(*p.detector, p.marker, f, param);
        if (!seen.posed) continue;
        ++posed[i];
        sent[i] += seen.sent;
        input[i].push_back(seen.range);
        ideal[i].push_back(seen.rangeIdeal);
        overlay[i].push_back(seen.overlay);
        Pose ref;
        if (p.detector->marker() == MarkerKind::ours && referencePose(param, f.truth, ref)) {
          const double tt = norm3(f.truth.t);
          reference[i].push_back((norm3(ref.t) - tt) / tt * 100.0);
          overlayRef[i].push_back(overlayMisfit(param, ref, f.truth));
        }
      }
    }
    const bool ours = p.detector->marker() == MarkerKind::ours;
    auto row = [&](const std::string& label, auto value, int decimals, const char* unit) {
      std::printf("%-26s", (p.detector->name() + label).c_str());
      for (std::size_t i = 0; i < nd; ++i) {
        cell(value(i), 7, decimals, unit[0] == '%');
        std::printf("%s [%2d]   ", unit, posed[i]);
      }
      std::printf("\n");
    };
    row(
        ours ? " input" : "", [&](std::size_t i) { return median(input[i]); }, 2, "%");
    if (!ours) continue;
    row(
        " ideal", [&](std::size_t i) { return median(ideal[i]); }, 2, "%");
    // The mode's reference, what the detector adds to it, how well an overlay
    // drawn with each pose lines up with the video, and how many fresh
    // estimates the tool's pose guard lets through.
    row(
        " reference", [&](std::size_t i) { return median(reference[i]); }, 2, "%");
    row(
        " input - reference", [&](std::size_t i) { return median(input[i]) - median(reference[i]); }, 2, "%");
    row(
        " overlay", [&](std::size_t i) { return median(overlay[i]); }, 3, "px");
    row(
        " overlay, reference", [&](std::size_t i) { return median(overlayRef[i]); }, 3, "px");
    row(
        " sent by the guard", [&](std::size_t i) { return double(sent[i]); }, 0, " ");
  }
}

using FrameSet = std::vector<Frame> (*)(const ARParam& param, int posesPerCell);

// Distances 0.4-1.8 m x tilts 0-75, any roll, near the middle of the view, clean
// and with noise, blur 0.5.
std::vector<Frame> roomFrames(const ARParam& param, int posesPerCell) {
  const double distances[] = {400, 600, 800, 1200, 1800};
  const std::vector<double> tilts = {0, 30, 50, 60, 70, 75};
  std::vector<Frame> all;
  std::uint64_t seed = 900;
  for (double d : distances)
    for (double noise : {0.0, 2.0}) {
      std::vector<Frame> frames =
          distanceFrames(param, d, tilts, static_cast<int>(tilts.size()) * std::max(1, posesPerCell / 8), 0.5, seed++);
      for (Frame& f : frames) {
        f.options.noiseSigma = noise;
        all.push_back(f);
      }
    }
  return all;
}

// A steep marker off the middle of the view: 0.8 m, tilted 70 degrees about
// every axis, at three rolls and five places up to 0.3 of the frame off centre,
// on its sheet, clean and unblurred, lit unevenly. The line of sight adds to the
// tilt there, and the square is a sliver with corners of a few degrees.
std::vector<Frame> steepFrames(const ARParam& param, int) {
  const double places[5][2] = {{0, 0}, {0.3, 0.2}, {-0.3, -0.25}, {0.25, -0.3}, {-0.2, 0.3}};
  std::vector<Frame> all;
  for (double axis = 0; axis < 360; axis += 30)
    for (double roll : {0.0, 25.0, 50.0})
      for (const auto& place : places) {
        render::View v;
        v.distance = 800;
        v.tiltDeg = 70;
        v.tiltAxisDeg = axis;
        v.rollDeg = roll;
        v.offsetX = place[0] * param.xsize * v.distance / param.mat[0][0];
        v.offsetY = place[1] * param.ysize * v.distance / param.mat[1][1];
        Frame f;
        f.truth = poseOf(v);
        onPaper(f.options);
        f.options.lightGradientX = 0.5;
        f.options.lightGradientY = -0.4;
        all.push_back(f);
      }
  return all;
}

// Far and steep, off the middle of the view: 2.5 m, tilted 60 and 70 degrees
// about every axis, rolled every 15 degrees, at five places up to 0.3 of the
// frame off centre, on the sheet, blur 0.5, noise sigma 2. At 640 x 480 the
// square is a sliver about two dozen pixels long and 5 to 12 across, whose short
// sides alone tell which way it leans; at 320 x 240 it is mostly too thin to
// read. --quick takes every fourth frame.
std::vector<Frame> farSteepFrames(const ARParam& param, int posesPerCell) {
  const double places[5][2] = {{0, 0}, {0.3, 0.2}, {-0.3, -0.25}, {0.25, -0.3}, {-0.2, 0.3}};
  const int every = posesPerCell < 24 ? 4 : 1;
  std::vector<Frame> all;
  int index = 0;
  for (double tilt : {60.0, 70.0})
    for (double axis = 0; axis < 360; axis += 15)
      for (double roll = 0; roll < 90; roll += 15)
        for (const auto& place : places) {
          if (index++ % every != 0) continue;
          render::View v;
          v.distance = 2500;
          v.tiltDeg = tilt;
          v.tiltAxisDeg = axis;
          v.rollDeg = roll;
          v.offsetX = place[0] * param.xsize * v.distance / param.mat[0][0];
          v.offsetY = place[1] * param.ysize * v.distance / param.mat[1][1];
          all.push_back(noisyFrame(v, 0.5, 5000 + index));
        }
  return all;
}

void flipTable(const std::string& cameraPath, std::vector<Peer>& peers, const Settings& s, const char* title,
               FrameSet frameSet) {
  const int sizes[][2] = {{640, 480}, {320, 240}};
  std::printf(
      "\nPoses more than 10 degrees from the truth, %s:\n"
      "flips / posed (found), and among frames whose four corners are all within 1 px. Ours: the\n"
      "library's fresh estimate, then what the tool sends after its pose guard (refused: sent as not\n"
      "seen; replaced: the other branch sent)\n",
      title);
  for (auto& size : sizes) {
    const ARParam param = loadCamera(cameraPath, size[0], size[1]);
    const std::vector<Frame> frames = frameSet(param, s.poses);
    for (Peer& p : peers) {
      p.detector->setCamera(param);
      int flips = 0, posed = 0, found = 0, goodCorners = 0, flipsGoodCorners = 0;
      int sent = 0, sentFlips = 0, sentGood = 0, sentGoodFlips = 0, replaced = 0;
      for (const Frame& f : frames) {
        const Seen seen = look(*p.detector, p.marker, f, param);
        found += seen.found;
        if (!seen.posed) continue;
        ++posed;
        const bool flip = seen.rotation > 10.0;
        flips += flip;
        const bool good = seen.maxError <= 1.0;
        if (good) {
          ++goodCorners;
          flipsGoodCorners += flip;
        }
        if (seen.sent) {
          const bool sentFlip = seen.rotationSent > 10.0;
          ++sent;
          sentFlips += sentFlip;
          replaced += seen.replaced;
          if (good) {
            ++sentGood;
            sentGoodFlips += sentFlip;
          }
        }
      }
      std::printf("%4d x %-4d %-16s %3d / %3d (%3d of %3zu); within 1 px: %2d / %3d", size[0], size[1],
                  p.detector->name().c_str(), flips, posed, found, frames.size(), flipsGoodCorners, goodCorners);
      if (p.detector->marker() == MarkerKind::ours)
        std::printf(" | sent: %2d / %3d, within 1 px %2d / %3d, refused %2d, replaced %d", sentFlips, sent,
                    sentGoodFlips, sentGood, posed - sent, replaced);
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Settings s = parse(argc, argv);
  const std::string cameraPath = s.dataDir + "/Data/camera_para.dat";
  const ARParam param = loadCamera(cameraPath, 640, 480);
  std::vector<Peer> peers;
  peers.push_back({makeOurs(s.dataDir + "/Data/patt.quorvel"), markerImage(MarkerKind::ours, s.dataDir)});
  // Our shipped pattern's strokes are under a pixel wide on a 16-pixel marker
  // and blur away, so it is not recognised there at all; a marker of four large
  // cells is, and shows what the corner locator does at every size and blur.
  const render::Image coarse = render::makeMarker({0, 255, 255, 255}, 2, 40);
  const std::string coarsePath =
      (std::filesystem::temp_directory_path() / ("quorvel-bench-corners-" + std::to_string(getpid()) + ".patt"))
          .string();
  std::uint8_t coarsePattern[16][16][3];
  render::samplePattern(coarse, coarsePattern);
  if (arSavePattFromImage(coarsePattern, coarsePath.c_str()) != 0) {
    std::fprintf(stderr, "quorvel_bench_corners: cannot write %s\n", coarsePath.c_str());
    return 1;
  }
  peers.push_back({makeOurs(coarsePath, OursThreshold::fixed100, "ours-coarse"), coarse});
  for (Peer& p : peers) p.detector->setCamera(param);  // loads the patterns
  std::filesystem::remove(coarsePath);
  // Decimation 1: at 2, AprilTag misses the smallest markers outright.
  peers.push_back({makeAprilTag(0.0, "apriltag-decim1", 1.0), markerImage(MarkerKind::apriltag, s.dataDir)});
  peers.push_back({makeAprilTag(0.0, "apriltag", 2.0), markerImage(MarkerKind::apriltag, s.dataDir)});
  for (Peer& p : peers) p.detector->setCamera(param);
  // Which of a peer's corners is the top-left, learned once face-on.
  for (Peer& p : peers) {
    Frame f;
    render::View v;
    v.distance = 500;
    f.truth = poseOf(v);
    f.options.blurSigma = 0.5;
    const std::vector<std::uint8_t> bytes = grab(p.marker, f, param);
    p.detector->forget();
    p.detector->convert(GrabbedFrame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)});
    Result r;
    if (!p.detector->detect(r)) {
      std::fprintf(stderr, "quorvel_bench_corners: %s does not find its marker face-on\n", p.detector->name().c_str());
      return 1;
    }
    Vec2 truth[4];
    projectCorners(param, f.truth, markerWidthMm, truth);
    p.detector->learnCornerOrder(truth);
  }

  pullTable(param, peers, s);
  rangeTable(param, peers, s);
  flipTable(cameraPath, peers, s, "distances 0.4-1.8 m x tilts 0-75, any roll (clean and noise sigma 2, blur 0.5)",
            roomFrames);
  flipTable(cameraPath, peers, s, "0.8 m, tilted 70 degrees off the middle of the view (clean, lit unevenly)",
            steepFrames);
  flipTable(cameraPath, peers, s,
            "2.5 m, tilted 60 and 70 degrees off the middle of the view (blur 0.5, noise sigma 2, on the sheet)",
            farSteepFrames);
  return 0;
}
