// The calibration tool on boards our renderer photographed through known cameras:
// the camera comes back within the aims, the written file projects as the true
// one does and tracks as well, and sets that cannot be trusted are refused.
#include "calibrate.h"
#include "board_scenes.h"
#include "closed_form.h"
#include "common/image.h"
#include "find_board.h"
#include "jpeg_fixture.h"
#include "png_fixture.h"
#include "run_tool.h"

#include <AR/ar.h>
#include <AR/param.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

using namespace quorvel::calib;
namespace fs = std::filesystem;
namespace render = quorvel::render;

const std::string dataDir = QUORVEL_DATA_DIR;

// A scratch folder of the test's own, removed with everything in it.
struct Scratch {
  fs::path dir;
  // The process id keeps test programs running at the same time apart. Clearing the folder first
  // removes what an earlier process with the same id may have left behind after a crash.
  explicit Scratch(const std::string& name)
      : dir(fs::temp_directory_path() / ("quorvel-calibrate-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Takes two parameter records in place of a projector. The result is in observed pixels of the
// truth's frame, so the file has to be for the same frame size.
double projectionGap(const ARParam& truth, const ARParam& file) {
  return boardscenes::projectionGap(truth, boardscenes::fileProjector(file));
}

// Read from disk on the first call and kept until the program ends, so callers can hold the
// reference.
const render::Image& quorvelMarker() {
  static const render::Image marker = [] {
    const quorvel::tools::Image image = quorvel::tools::readImage(dataDir + "/markers/quorvel.png");
    return render::Image{image.width, image.height, image.channels, image.pixels};
  }();
  return marker;
}

// The means hold sums while frames are being added and are divided at the end. With nothing found
// every figure stays 0, which looks like a perfect result, so found has to be checked before the
// errors are compared.
struct PoseError {
  double meanMm = 0, maxMm = 0, meanDeg = 0;
  int found = 0;
};

// Entry i of truth is the pose that frame i was rendered with, so the two lists must grow
// together.
struct MarkerFrames {
  std::vector<render::Frame> frames;
  std::vector<std::array<std::array<double, 4>, 3>> truth;
};

// The tracked marker (80 mm) through the true camera: near the middle of the
// frame (spread 0.25 of the way to the edges), as the marker is usually held, or
// all across it (0.7).
MarkerFrames markerFrames(const ARParam& truth, double spread) {
  MarkerFrames out;
  const double fx = truth.mat[0][0];
  int n = 0;
  // 2 distances x 2 tilts x 3 places across x 2 places down make 24 poses.
  for (double distance : {350.0, 550.0})
    for (double tilt : {10.0, 35.0})
      for (double across : {-spread, 0.0, spread})
        for (double down : {-spread, spread}) {
          render::View view;
          // Scaling the distance with the focal length gives the marker the same size in pixels on
          // every camera: 80 * 750 / 350 is about 171 px near, and 80 * 750 / 550 about 109 px
          // far.
          view.distance = distance * fx / 750.0;
          view.tiltDeg = tilt;
          view.tiltAxisDeg = 40.0 * n;
          view.rollDeg = 15.0 * n;
          // A shift in pixels times distance over focal length gives millimetres. At 640 wide, a
          // spread of 0.7 moves the marker 0.7 * (320 - 60) = 182 px from the middle. The 60 px
          // margin is a little over half the far marker's width.
          view.offsetX = across * (truth.xsize / 2.0 - 60) / fx * view.distance;
          view.offsetY = down * (truth.ysize / 2.0 - 60) / truth.mat[1][1] * view.distance;
          double conv[3][4];
          render::convFromView(view, conv);
          render::Options look;
          look.noiseSigma = 2;
          look.noiseSeed = 100 + n;
          look.blurSigma = 0.6;
          render::Frame frame;
          // A pose that fails to render adds neither a frame nor a truth. As n stays put too, the
          // next pose takes over its angles and noise seed.
          if (!render::renderMarker(quorvelMarker(), 80.0, conv, truth, look, frame)) continue;
          out.frames.push_back(std::move(frame));
          std::array<std::array<double, 4>, 3> t;
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) t[r][c] = conv[r][c];
          out.truth.push_back(t);
          ++n;
        }
  return out;
}

// The tracker's pose (arDetectMarker's squares, then arGetTransMat, as the tool
// does) with the given camera parameter file, against the truth.
PoseError trackWith(const ARParam& file, MarkerFrames& frames) {
  PoseError e;
  // Patterns are global: with a copy of ours loaded earlier in this process the
  // marker would be reported under the earlier slot, so start from empty slots.
  for (int slot = 0; slot < AR_PATT_NUM_MAX; ++slot) arFreePatt(slot);
  ARParam active;
  ARParam loaded = file;
  // Fits the file to the frames' size before the tracker takes it. The size is read from the first
  // frame, so the set must not be empty and must be of one size.
  arParamChangeSize(&loaded, frames.frames[0].width, frames.frames[0].height, &active);
  EXPECT_EQ(arInitCparam(&active), 0);
  const int id = arLoadPatt((dataDir + "/Data/patt.quorvel").c_str());
  EXPECT_GE(id, 0);
  for (std::size_t i = 0; i < frames.frames.size(); ++i) {
    ARMarkerInfo* info = nullptr;
    int count = 0;
    // The Lite form uses no history from earlier frames, so each frame is judged alone and the
    // order of the poses has no influence. A frame that fails here or below just lowers the found
    // count.
    if (arDetectMarkerLite(frames.frames[i].bgra.data(), 100, &info, &count) < 0) continue;
    int best = -1;
    // Several squares can match the pattern in one frame; the one with the highest confidence is
    // taken.
    for (int k = 0; k < count; ++k)
      if (info[k].id == id && (best < 0 || info[k].cf > info[best].cf)) best = k;
    if (best < 0) continue;
    double centre[2] = {0, 0}, conv[3][4];
    if (arGetTransMat(&info[best], centre, 80.0, conv) < 0) continue;
    const auto& t = frames.truth[i];
    const double mm = std::hypot(conv[0][3] - t[0][3], conv[1][3] - t[1][3], conv[2][3] - t[2][3]);
    // The sum of products of two rotations' entries is the trace of the turn between them, 1 + 2
    // cos(angle). A trace of 2.9998 gives a cosine of 0.9999, about 0.81 degrees.
    double trace = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) trace += conv[r][c] * t[r][c];
    // Rounding can push the cosine just past 1, where acos would return NaN and spoil the mean,
    // hence the clamp.
    const double deg = std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / std::numbers::pi;
    e.meanMm += mm;
    e.maxMm = std::max(e.maxMm, mm);
    e.meanDeg += deg;
    ++e.found;
  }
  // The slot is given back so that repeated calls do not fill the global pattern table.
  arFreePatt(id);
  if (e.found) {
    e.meanMm /= e.found;
    e.meanDeg /= e.found;
  }
  return e;
}

// The parameter is an index into boardscenes::truths().
class RenderedBoards : public ::testing::TestWithParam<int> {};

TEST_P(RenderedBoards, CalibrateBackWithinTheAims) {
  const boardscenes::Truth truth = boardscenes::truths()[GetParam()];
  const int views = GetParam() == 2 ? 12 : 16;
  const double noise = 3.0;
  const std::vector<boardscenes::Shot> shots = boardscenes::shoot(truth.param, views, noise, 11 + GetParam());
  const Calibration result = calibrate(boardscenes::photoSet(shots));
  ASSERT_EQ(result.refusal, "");
  ASSERT_EQ(result.usedPhotos.size(), shots.size());
  for (const std::string& w : result.warnings) ADD_FAILURE() << "unexpected warning: " << w;

  // The photos fix f * s, not the two apart, so the truth is compared with s folded in.
  const Camera expected = withUnitScale(fromParam(truth.param));
  const Camera& got = result.camera;
  const double fxError = 100 * std::fabs(got.fx / expected.fx - 1), fyError = 100 * std::fabs(got.fy / expected.fy - 1);
  const double centreError = std::hypot(got.cx - expected.cx, got.cy - expected.cy);
  // The noise floor: the smallest error the true camera allows on the same corners.
  const Refined floor = refine(result.corners, fromParam(truth.param), result.poses, true);
  const double gap = projectionGap(truth.param, result.param());

  MarkerFrames central = markerFrames(truth.param, 0.25), across = markerFrames(truth.param, 0.7);
  const PoseError trueCentral = trackWith(truth.param, central), trueAcross = trackWith(truth.param, across);
  const PoseError ownCentral = trackWith(result.param(), central);
  const PoseError frameAcross = trackWith(result.param(true), across);

  std::printf(
      "[ figures  ] %s, %d views, noise %.0f levels: focal length error fx %.3f %% fy %.3f %%; "
      "principal point error %.2f px; reprojection %.4f px rms against the noise floor %.4f px; "
      "projection gap %.3f px\n",
      truth.name, views, noise, fxError, fyError, centreError, result.rms, floor.rms, gap);
  auto line = [&](const char* set, const char* file, const PoseError& e) {
    std::printf("[ figures  ] %s tracker pose error, marker %s, %s: %.3f mm (max %.3f) %.3f deg over %d frames\n",
                truth.name, set, file, e.meanMm, e.maxMm, e.meanDeg, e.found);
  };
  line("near the middle", "true file", trueCentral);
  line("near the middle", "recovered file (--scale centre)", ownCentral);
  line("all across the frame", "true file", trueAcross);
  line("all across the frame", "recovered file (--scale frame)", frameAcross);

  EXPECT_LE(fxError, 0.5);
  EXPECT_LE(fyError, 0.5);
  // The printed +- covers the truth: the photos' own spread is in it, not only the
  // corners' scatter, which understates it (a photo's corners err together).
  EXPECT_LE(std::fabs(got.fx - expected.fx), 3 * result.deviation[valueFx]);
  EXPECT_LE(std::fabs(got.fy - expected.fy), 3 * result.deviation[valueFy]);
  const double medianGap = boardscenes::medianProjectionGap(truth.param, boardscenes::fileProjector(result.param()));
  EXPECT_LE(medianGap, 3 * result.projectionDeviation + 0.02);
  EXPECT_LE(centreError, 2.0);
  EXPECT_LE(std::fabs(result.rms - floor.rms), 0.1);
  EXPECT_LE(gap, 0.5);
  ASSERT_EQ(trueCentral.found, static_cast<int>(central.frames.size()));
  // Near the frame's edges a tilted marker close by can reach out of view.
  ASSERT_GE(4 * trueAcross.found, 3 * static_cast<int>(across.frames.size()));
  ASSERT_EQ(ownCentral.found, trueCentral.found);
  ASSERT_EQ(frameAcross.found, trueAcross.found);
  // Photos cannot tell the true file's scale from its focal lengths (the 640 x 480
  // truth's is 1.0035), and the tracker's range follows the matrix alone, so a
  // truth whose scale is not 1 may track its middle better by up to that share of
  // the distance.
  const double scaleShare = std::fabs(truth.param.dist_factor[3] - 1);
  EXPECT_LE(ownCentral.meanMm, 1.1 * trueCentral.meanMm + scaleShare * 450.0 * truth.param.mat[0][0] / 750.0);
  EXPECT_LE(ownCentral.meanDeg, 1.1 * trueCentral.meanDeg);
  EXPECT_LE(frameAcross.meanMm, 1.1 * trueAcross.meanMm);
  EXPECT_LE(frameAcross.meanDeg, 1.1 * trueAcross.meanDeg);
}

// The values have to match the entries of truths(). The label ends up in the test's name, as in
// size640x480, and may therefore hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderedBoards, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string("size") + boardscenes::truths()[info.param].name; });

}  // namespace

namespace {

// Views of the board that leave something out, for the refusals and warnings.
std::vector<boardscenes::Shot> customShots(const ARParam& param, const std::vector<render::View>& views,
                                           const std::vector<double>& lensFactors = {}) {
  std::vector<boardscenes::Shot> shots(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    // A fresh copy for each view, so that a replaced lens factor does not carry over to the next.
    // Views beyond the end of lensFactors keep the camera's own.
    ARParam through = param;
    if (i < lensFactors.size()) through.dist_factor[2] = lensFactors[i];
    // Must come before the rendering, which reads the pose from the shot.
    render::convFromView(views[i], shots[i].conv);
    render::Options look;
    look.noiseSigma = 2;
    look.noiseSeed = 500 + i;
    look.blurSigma = 0.6;
    look.supersampling = 4;
    render::Frame frame;
    EXPECT_TRUE(render::renderMarker(boardscenes::boardTexture(), boardscenes::textureMm(), shots[i].conv, through,
                                     look, frame));
    shots[i].frame = {frame.width, frame.height, std::move(frame.bgra)};
  }
  return shots;
}

// Static because callers keep references to it.
const ARParam& shipped() {
  static const ARParam param = boardscenes::truths()[0].param;
  return param;
}

TEST(CalibrationRefuses, SetsThatCannotFixTheCamera) {
  struct Case {
    const char* what;
    std::vector<boardscenes::Shot> shots;
    const char* reason;
  };
  // Four photos at 640 x 480 and one at 1280 x 720, each showing the board, so only the differing
  // size can be the reason.
  std::vector<boardscenes::Shot> mixed = boardscenes::shoot(shipped(), 4, 2, 3);
  mixed.push_back(boardscenes::shoot(boardscenes::truths()[1].param, 1, 2, 4)[0]);
  boardscenes::Shot blank;
  // One even grey holds no edge, so there is no square to find.
  blank.frame = {640, 480, std::vector<std::uint8_t>(640 * 480 * 4, 170)};
  std::vector<render::View> faceOn;
  // Place, turn and distance vary while the tilt is at most 3 degrees. Views of parallel planes
  // constrain the focal length in the same way, so adding more of them does not settle it.
  for (int i = 0; i < 6; ++i)
    faceOn.push_back(
        render::View{420.0 + 30 * i, 3.0 * (i % 2), 60.0 * i, 20.0 * i, 20.0 * (i % 3 - 1), 15.0 * (i % 2)});

  const Case cases[] = {
      {"one view", boardscenes::shoot(shipped(), 1, 2, 1), "found in 1 photo;"},
      {"views all face-on", customShots(shipped(), faceOn), "face-on"},
      {"photos of two sizes", mixed, "take every photo at the one frame size"},
      {"no board anywhere", {blank, blank, blank, blank}, "found in 0 photos"},
  };
  // The set must be refused for the expected reason: a fragment of the message is looked for, not
  // just a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Calibration result = calibrate(boardscenes::photoSet(c.shots));
    std::printf("[ refused  ] %s: %s\n", c.what, result.refusal.c_str());
    EXPECT_NE(result.refusal.find(c.reason), std::string::npos) << "refusal: '" << result.refusal << "'";
  }
}

// A loader that hands back an image without pixels: that photo is unreadable, and
// its 0 x 0 is never the frame size the others are held to.
TEST(CalibrationSkips, APhotoWithoutPixelsAmongGoodOnes) {
  std::vector<boardscenes::Shot> shots = boardscenes::shoot(shipped(), 4, 2, 7);
  shots.insert(shots.begin() + 2, boardscenes::Shot{});
  const Calibration result = calibrate(boardscenes::photoSet(shots));
  EXPECT_EQ(result.refusal, "");
  ASSERT_FALSE(result.warnings.empty());
  EXPECT_EQ(result.warnings[0].rfind("view2 is unreadable", 0), 0u) << result.warnings[0];
  EXPECT_EQ(result.width, 640);
}

TEST(CalibrationWarns, AboutAPhotoThatDisagreesAndAboutUncoveredCorners) {
  // Twelve good views and one whose lens is far stronger than the rest's.
  std::vector<boardscenes::Shot> shots = boardscenes::shoot(shipped(), 12, 2, 21);
  const std::vector<render::View> odd = {render::View{560, 30, 135, 10, 40, -30}};
  shots.push_back(customShots(shipped(), odd, {90.0})[0]);
  const Calibration result = calibrate(boardscenes::photoSet(shots));
  ASSERT_EQ(result.refusal, "");
  for (const std::string& w : result.warnings) std::printf("[ warning  ] %s\n", w.c_str());
  const PhotoResult& last = result.photos.back();
  EXPECT_FALSE(last.note.empty());
  bool named = false;
  for (const std::string& w : result.warnings) named |= w.rfind("view12 ", 0) == 0;
  EXPECT_TRUE(named) << "no warning names the odd photo";
  const Camera expected = withUnitScale(fromParam(shipped()));
  EXPECT_NEAR(result.camera.fx, expected.fx, 0.005 * expected.fx);

  // The board small and in the middle in every photo: the frame's corners are never seen.
  std::vector<render::View> central;
  for (int i = 0; i < 8; ++i) central.push_back(render::View{900, 25.0 + 2 * i, 45.0 * i, 10.0 * i});
  const Calibration narrow = calibrate(boardscenes::photoSet(customShots(shipped(), central)));
  for (const std::string& w : narrow.warnings) std::printf("[ warning  ] %s\n", w.c_str());
  bool corners = false;
  for (const std::string& w : narrow.warnings)
    corners |= w.find("top left, top right, bottom left, bottom right") != std::string::npos;
  EXPECT_TRUE(corners) << "no warning about the frame's corners";

  // Eight photos face-on and two tilted: the focal length rests on two views.
  std::vector<render::View> mostlyFlat;
  for (int i = 0; i < 8; ++i)
    mostlyFlat.push_back(render::View{450.0 + 25 * i, 4.0 * (i % 2), 45.0 * i, 15.0 * i, 25.0 * (i % 3 - 1), 0});
  mostlyFlat.push_back(render::View{500, 35, 30, 10, 0, 0});
  mostlyFlat.push_back(render::View{520, 35, 210, -10, 0, 0});
  const Calibration flat = calibrate(boardscenes::photoSet(customShots(shipped(), mostlyFlat)));
  for (const std::string& w : flat.warnings) std::printf("[ warning  ] %s\n", w.c_str());
  bool fewTilted = false;
  for (const std::string& w : flat.warnings) fewTilted |= w.rfind("only 2 of 10 photos tilt the board", 0) == 0;
  EXPECT_EQ(flat.refusal, "");
  EXPECT_TRUE(fewTilted) << "no warning about the two tilted photos";
}

// Sets that cannot give a good file as they are: each is refused, has the photos
// or markers at fault left out by name, or is warned about, and a file written
// without a word projects within 0.5 px of the truth over the frame.
TEST(CalibrationNeverWritesASilentBadFile, OnSetsThatCannotBeTakenAsTheyAre) {
  const ARParam zoom = boardscenes::zoomed(shipped(), 1.3);
  auto join = [](std::vector<boardscenes::Shot> a, std::vector<boardscenes::Shot> b) {
    for (auto& shot : b) a.push_back(std::move(shot));
    return a;
  };
  // Every other photo with three markers partly covered, by paper or a finger.
  std::vector<boardscenes::Shot> covered = boardscenes::shoot(shipped(), 10, 2, 77);
  for (std::size_t i = 0; i < covered.size(); i += 2) {
    const int first = static_cast<int>(5 * i) % 21;
    const std::vector<boardscenes::Cover> covers = {
        {first, 0, 0.3, 255}, {first + 1, 1, 0.45, 150}, {first + 3, static_cast<int>(i) % 4, 0.6, 255}};
    covered[i] =
        boardscenes::renderShot(shipped(), covered[i].conv, 2, 0.6, 77000 + i, boardscenes::coveredTexture(covers));
  }
  struct Case {
    const char* what;
    std::vector<boardscenes::Shot> shots;
    const char* says;  // in the refusal or a warning
    // Photos that must be left out, and no others; for a refusal, those it must name.
    std::vector<std::string> leftOut;
    bool refused = false;
  };
  const Case cases[] = {
      {"three photos at another zoom",
       join(boardscenes::shoot(shipped(), 12, 2, 63), boardscenes::shoot(zoom, 3, 2, 64)),
       "left out: its focal length comes out +",
       {"view12", "view13", "view14"}},
      {"three photos zoomed by 3 %",
       join(boardscenes::shoot(shipped(), 12, 2, 63),
            boardscenes::shoot(boardscenes::zoomed(shipped(), 1.03), 3, 2, 64)),
       "left out: its focal length comes out +",
       {"view12", "view13", "view14"}},
      {"no zoom with a clear majority",
       join(boardscenes::shoot(shipped(), 6, 2, 65), boardscenes::shoot(zoom, 5, 2, 66)),
       "the photos disagree on the focal length, as if the zoom changed between them: ",
       {"view6", "view7", "view8", "view9", "view10"},
       true},
      {"markers partly covered", covered, "left out: their border is not a clean dark band", {}},
      {"three photos", boardscenes::shoot(shipped(), 3, 2, 68), "only 3 photos show the board", {}},
      {"blur 1.5", boardscenes::shoot(shipped(), 12, 2, 67, 1.5), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Calibration result = calibrate(boardscenes::photoSet(c.shots));
    std::string said = result.refusal;
    for (const std::string& w : result.warnings) said += "\n" + w;
    std::printf("[ outcome  ] %s: %s\n", c.what, said.c_str());
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(!result.refusal.empty(), c.refused) << said;
    if (c.refused) {
      for (const std::string& name : c.leftOut) EXPECT_NE(result.refusal.find(name), std::string::npos) << name;
      continue;
    }
    std::vector<std::string> leftOut;
    for (const PhotoResult& p : result.photos)
      if (!p.used) leftOut.push_back(p.name);
    EXPECT_EQ(leftOut, c.leftOut) << said;
    // What the estimate rests on lies where the true camera sees it.
    const Camera truth = fromParam(shipped());
    double worst = 0;
    for (std::size_t j = 0; j < result.usedPhotos.size(); ++j) {
      const Pose pose = boardscenes::poseOf(c.shots[result.usedPhotos[j]]);
      for (const Corner& k : result.corners[j]) {
        Point2 p;
        ASSERT_TRUE(project(truth, pose, k.bx, k.by, p));
        worst = std::max(worst, std::hypot(p.x - k.ox, p.y - k.oy));
      }
    }
    EXPECT_LT(worst, 0.5) << "a corner the estimate rests on is this far off";
    const double gap = boardscenes::medianProjectionGap(shipped(), boardscenes::fileProjector(result.param()));
    if (result.warnings.empty()) EXPECT_LE(gap, 0.5) << "a silent file this far off";
  }
}

TEST(CalibrationBoard, EveryMarkerIsFoundWhereTheBoardSaysItIs) {
  // Face-on, known pose: each found corner lies where the truth projects it.
  const ARParam& param = shipped();
  double conv[3][4];
  render::convFromView(render::View{520, 12, 30, 0, 0, 0}, conv);
  render::Options look;
  render::Frame frame;
  ASSERT_TRUE(render::renderMarker(boardscenes::boardTexture(), boardscenes::textureMm(), conv, param, look, frame));
  BoardFinder finder;
  const Camera truth = fromParam(param);
  const std::vector<FoundMarker> found = finder.find(frame.bgra.data(), frame.width, frame.height, &truth);
  // Asserted first, since the loop below looks only at markers that were found and would pass over
  // a lost one.
  ASSERT_EQ(found.size(), static_cast<std::size_t>(quorvel::board::markerCount));
  Pose pose;
  // The first three columns are the rotation, the fourth the translation in millimetres.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) pose.R[r][c] = conv[r][c];
    pose.t[r] = conv[r][3];
  }
  double worst = 0;
  for (const FoundMarker& m : found)
    for (int k = 0; k < 4; ++k) {
      const auto b = quorvel::board::markerCorner(m.index, k);
      Point2 p;
      ASSERT_TRUE(project(truth, pose, b[0], b[1], p));
      // This checks the corner order as well: at 520 mm a marker's side is about 752.6 * 30 / 520
      // = 43 px, so corners numbered from the wrong one miss by far more than the limit.
      worst = std::max(worst, std::hypot(p.x - m.corners[k].x, p.y - m.corners[k].y));
    }
  EXPECT_LT(worst, 0.25);
}

// Saves a rendered photo as a user's camera or editor would: 8-bit PNG, JPEG or
// PPM, or 16 bits per sample as PNG (colour) or PGM (grey), by the name's ending.
void savePhoto(const quorvel::calib::Frame& frame, const std::string& path) {
  quorvel::tools::Image rgb(frame.width, frame.height, 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(frame.width) * frame.height; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgb.pixels[3 * i + c] = frame.bgra[4 * i + 2 - c];
  auto endsWith = [&](const std::string& end) {
    return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  // 16-bit samples: v * 257 spreads 0..255 over 0..65535, as editors widen a picture.
  auto deep = [](std::uint8_t v, std::string& out) {
    out += static_cast<char>(v);
    out += static_cast<char>(v);
  };
  if (endsWith(".jpg")) {
    std::ofstream(path, std::ios::binary) << fixture::jpeg(frame.width, frame.height, 3, rgb.pixels.data(), 95);
  } else if (endsWith("-16.png")) {
    std::vector<std::string> rows(static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        for (int c = 0; c < 3; ++c) deep(rgb.at(x, y)[c], rows[y]);
    std::ofstream(path, std::ios::binary) << fixture::png(frame.width, frame.height, 16, 2, rows);
  } else if (endsWith("-16.pgm")) {
    std::string pgm = "P5\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n65535\n";
    for (std::size_t i = 0, n = static_cast<std::size_t>(frame.width) * frame.height; i < n; ++i)
      deep(static_cast<std::uint8_t>((rgb.pixels[3 * i] + rgb.pixels[3 * i + 1] + rgb.pixels[3 * i + 2]) / 3), pgm);
    std::ofstream(path, std::ios::binary) << pgm;
  } else {
    quorvel::tools::writeImage(path, rgb);
  }
}

TEST(CalibrateTool, WritesAFileThatLoadsAndProjectsAsTheTrueCamera) {
  Scratch scratch("tool");
  fs::create_directories(scratch.dir / "photos");
  const std::vector<boardscenes::Shot> shots = boardscenes::shoot(shipped(), 12, 2, 31);
  const char* kinds[] = {".png", ".jpg", ".ppm", "-16.png", "-16.pgm"};
  for (std::size_t i = 0; i < shots.size(); ++i)
    savePhoto(shots[i].frame, scratch.path("photos/shot" + std::to_string(10 + i) + kinds[i % 5]));
  std::ofstream(scratch.path("photos/notes.txt")) << "not a photo";

  const std::string out = scratch.path("camera_para.dat");
  const fixture::ToolRun run = fixture::runTool("quorvel_calibrate", "--out " + out + " " + scratch.path("photos"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The table names each photo at the start of its row; the folder comes once, above it.
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::string name = "shot" + std::to_string(10 + i) + kinds[i % 5];
    EXPECT_NE(run.output.find("\n" + name + " "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(scratch.path("photos/" + name)), std::string::npos) << run.output;
  }
  const std::string folderLine = "photos in " + scratch.path("photos") + "/\n";
  EXPECT_EQ(run.output.find(folderLine), run.output.rfind(folderLine)) << run.output;
  EXPECT_NE(run.output.find(folderLine), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("notes.txt"), std::string::npos);
  EXPECT_NE(run.output.find("overall: 12 photos"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("wrote " + out + " (640 x 480)"), std::string::npos) << run.output;

  ARParam written;
  ASSERT_EQ(arParamLoad(out.c_str(), 1, &written), 0);
  EXPECT_EQ(written.xsize, 640);
  EXPECT_EQ(written.ysize, 480);
  EXPECT_EQ(written.mat[0][1], 0);
  EXPECT_EQ(written.mat[2][2], 1);
  const double gap = projectionGap(shipped(), written);
  std::printf(
      "[ figures  ] the tool on 12 photos (PNG, JPEG, PPM, 16-bit PNG and PGM): projection gap to the true file %.3f "
      "px\n",
      gap);
  EXPECT_LT(gap, 0.5);
}

// Photos from a stranger's folder: each broken one is named and left out, and
// the run goes on with the rest.
TEST(CalibrateTool, LeavesOutEachBrokenPhotoByNameAndCarriesOn) {
  Scratch scratch("broken");
  fs::create_directories(scratch.dir / "photos");
  const std::vector<boardscenes::Shot> shots = boardscenes::shoot(shipped(), 6, 2, 53);
  for (std::size_t i = 0; i < shots.size(); ++i)
    savePhoto(shots[i].frame, scratch.path("photos/shot" + std::to_string(i) + ".png"));
  const std::string corpus = QUORVEL_PHOTO_CORPUS;
  const char* broken[] = {"calib-header-only.pgm", "calib-jpeg-dht-overflow.jpg", "empty-idat.png", "zero-by-zero.pgm"};
  for (const char* name : broken) fs::copy_file(corpus + "/" + name, scratch.dir / "photos" / name);

  const std::string out = scratch.path("camera_para.dat");
  const fixture::ToolRun run = fixture::runTool("quorvel_calibrate", "--out " + out + " " + scratch.path("photos"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* name : broken)
    EXPECT_NE(run.output.find(std::string("warning: ") + scratch.path("photos/") + name + " is unreadable"),
              std::string::npos)
        << name << "\n"
        << run.output;
  EXPECT_NE(run.output.find("overall: 6 photos"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(out));
}

TEST(CalibrateTool, RefusesWithTheReasonAndWritesNothing) {
  Scratch scratch("refuse");
  fs::create_directories(scratch.dir / "one");
  // A good photo of the board, so that this folder is refused for the number of photos and not for
  // what they show.
  savePhoto(boardscenes::shoot(shipped(), 1, 2, 41)[0].frame, scratch.path("one/only.png"));
  std::ofstream(scratch.path("garbage.png")) << "not a png";
  const std::string out = scratch.path("camera_para.dat");
  struct Case {
    std::string args;
    int exitCode;
    const char* says;
  };
  // Exit code 1 is for input that gives no camera, 2 for a command line that is wrong in itself.
  // The empty arguments leave just --out, with no photo named.
  const Case cases[] = {
      {scratch.path("one"), 1, "no camera parameter file written: the board was found in 1 photo"},
      {scratch.path("one") + " " + scratch.path("garbage.png"), 1, "garbage.png is unreadable"},
      {scratch.path("missing"), 1, "missing: no such file or folder"},
      {"", 2, "name at least one photo"},
      {"--size 640x480 " + scratch.path("one"), 2, "unknown option --size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fixture::ToolRun run = fixture::runTool("quorvel_calibrate", "--out " + out + " " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    // Checked after each run, because all the cases share the output path and a later look could
    // not tell which one wrote it.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
