// The tracker and the frame tick on frames rendered at known poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "lifecycle/app_state.h"
#include "lifecycle/shutdown.h"
#include "link/protocol.h"
#include "link/script_link.h"
#include "loopback_peer.h"
#include "render.h"
#include "settings/settings.h"
#include "tracking/frame_tick.h"
#include "tracking/pose_conversion.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"
#include "tracking_fixture.h"

namespace {

using namespace trackingtest;
namespace render = quorvel::render;

// The renderer and loadTracker must be given the same width: the estimated distance grows in
// proportion to it.
constexpr double markerWidth = 80.0;

// A marker drawn back from its pattern file: block 0 is the upright inner area.
render::Image markerFromPattern(const char* name) {
  std::ifstream in(dataDir() / "Data" / name);
  // 768 values are three colour planes of 16 x 16 cells. Reading stops there, so what follows in
  // the file is ignored.
  std::vector<int> values(768);
  for (int& v : values) in >> v;
  std::vector<std::uint8_t> cells(256);
  // The same cell lies 256 values apart in the three planes; their mean makes the marker grey.
  for (int i = 0; i < 256; ++i)
    cells[i] = static_cast<std::uint8_t>((values[i] + values[256 + i] + values[512 + i]) / 3);
  return render::makeMarker(cells, 16, 8);
}

// The file is read at the first call only, and the static image outlives every frame that takes it
// as the default argument.
const render::Image& quorvelMarker() {
  static const render::Image marker = markerFromPattern("patt.quorvel");
  return marker;
}

// Frames are rendered with the calibration file the tracker itself loads, scaled to the frame's
// size. A pose that comes out wrong then can't be blamed on two different cameras.
ARParam calibration(int width, int height) {
  ARParam loaded;
  EXPECT_EQ(arParamLoad((dataDir() / "Data/camera_para.dat").c_str(), 1, &loaded), 0);
  ARParam sized;
  arParamChangeSize(&loaded, width, height, &sized);
  return sized;
}

render::Frame renderedFrame(const double conv[3][4], int width = 640, int height = 480,
                            const render::Image& marker = quorvelMarker()) {
  render::Options look;
  look.blurSigma = 0.6;  // a webcam's softness
  render::Frame frame;
  EXPECT_TRUE(render::renderMarker(marker, markerWidth, conv, calibration(width, height), look, frame));
  return frame;
}

render::Frame blankFrame(int width = 640, int height = 480) {
  render::Frame frame;
  frame.width = width;
  frame.height = height;
  // Every byte is 200, an even light grey without a dark square to detect.
  frame.bgra.assign(static_cast<std::size_t>(width) * height * 4, 200);
  return frame;
}

// The pose the script should get for a marker-to-camera transform: the camera centre
// and axes in marker coordinates, with the angles taken from R = Rz(a) Ry(b) Rz(c - a).
CameraPose expectedPose(const double conv[3][4]) {
  double m[3][4];
  // The inverse of a rigid transform needs no general inversion: the rotation is transposed and
  // the translation becomes -R^T t. With no rotation and t = (40, -20, 500) the camera centre is
  // (-40, 20, -500).
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = conv[j][i];
    m[i][3] = -(conv[0][i] * conv[0][3] + conv[1][i] * conv[1][3] + conv[2][i] * conv[2][3]);
  }
  // For this product of rotations the third column is (cos a sin b, sin a sin b, cos b) and the
  // third row starts with -sin b cos(c - a), sin b sin(c - a). That gives b, then a, then c. When
  // sin b is zero, a camera looking straight along the marker's axis, a and c can no longer be
  // told apart, so views for this function must be tilted.
  const double b = std::acos(m[2][2]);
  const double a = std::atan2(m[1][2], m[0][2]);
  const double c = std::remainder(a + std::atan2(m[2][1], -m[2][0]), 2 * M_PI);
  const double scale = 43.0 / 900.0;
  const double deg = 180.0 / M_PI;
  return CameraPose{scale * m[0][3],      scale * m[1][3],      scale * m[2][3],
                    (a - M_PI / 2) * deg, (M_PI / 2 - b) * deg, (a - c - M_PI / 2) * deg};
}

// Each coordinate may be off by one percent of the camera's distance, not of its own value, which
// may be near zero. At a distance of 24 that allows 0.24 per axis.
void expectPoseNear(const CameraPose& actual, const CameraPose& expected) {
  const double range = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
  EXPECT_NEAR(actual.x, expected.x, 0.01 * range);
  EXPECT_NEAR(actual.y, expected.y, 0.01 * range);
  EXPECT_NEAR(actual.z, expected.z, 0.01 * range);
  // Angles are compared around the circle: c may come out a full turn away.
  EXPECT_NEAR(std::remainder(actual.angleA - expected.angleA, 360.0), 0.0, 1.0);
  // remainder() brings a difference into -180 to 180, so 359.5 counts as half a degree.
  EXPECT_NEAR(std::remainder(actual.angleB - expected.angleB, 360.0), 0.0, 1.0);
  EXPECT_NEAR(std::remainder(actual.angleC - expected.angleC, 360.0), 0.0, 1.0);
}

render::View viewAt(double distance, double tilt, double tiltAxis, double roll, double offsetX, double offsetY) {
  render::View v;
  v.distance = distance;
  v.tiltDeg = tilt;
  v.tiltAxisDeg = tiltAxis;
  v.rollDeg = roll;
  v.offsetX = offsetX;
  v.offsetY = offsetY;
  return v;
}

// Starts each test with our pattern loaded, the library sized for 640 x 480 and no marker
// lingering from an earlier test.
class TrackPoseTest : public TrackingTest {
 protected:
  void SetUp() override {
    // The base class comes first because it moves into the scratch directory: the files are
    // installed there and loadTracker finds them by relative path. Sizing has to follow loading,
    // as it works from the loaded calibration.
    TrackingTest::SetUp();
    installData(dir_);
    ASSERT_EQ(loadTracker("Data/patt.quorvel", markerWidth), 1);
    sizeTracker(640, 480);
    // The library reports a vanished marker for two more frames; earlier tests'
    // markers must be gone before this one starts.
    for (int i = 0; i < 3; ++i) track(blankFrame());
  }

  // The frame is taken by value so that trackPose gets a writable buffer while callers can keep a
  // const frame and pass it again. A result of 1 covers a frame without the marker as well; only a
  // failed detection gives 0.
  static CameraPose track(render::Frame frame) {
    CameraPose pose;
    EXPECT_EQ(trackPose(frame.bgra.data(), &pose), 1);
    return pose;
  }
  // Compares bits, so even a rounding difference counts as a change.
  static bool sameTransform(const double a[3][4], const double b[3][4]) {
    return std::memcmp(a, b, sizeof(double) * 12) == 0;
  }
};

TEST_F(TrackPoseTest, RenderedPosesComeOutAsTheirKnownPoseConverted) {
  const render::View views[] = {
      viewAt(500, 30, 0, 20, 40, -20),
      viewAt(350, 45, 60, -120, -30, 25),
      viewAt(800, 25, 130, 200, 0, 0),
      viewAt(600, 55, -40, 75, 60, 40),
  };
  for (const render::View& view : views) {
    SCOPED_TRACE(testing::Message() << "distance " << view.distance << " tilt " << view.tiltDeg << " roll "
                                    << view.rollDeg);
    // The views have nothing to do with each other, so each must get a full estimate rather than
    // one continued from the previous view's transform.
    resetContinuity();
    double conv[3][4];
    render::convFromView(view, conv);
    const CameraPose pose = track(renderedFrame(conv));
    // Shows that the pose belongs to a detected marker and is not the fixed one.
    EXPECT_GE(markerTracker.markerIndex, 0);
    expectPoseNear(pose, expectedPose(conv));
  }
}

// threshold=auto: a dim room where 100 sees nothing; a camera switch forgets the
// levels learnt, so the new camera starts from its own frame's histogram.
TEST_F(TrackPoseTest, AutoFindsTheMarkerInADimRoomAndASwitchStartsAfresh) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 40, -20), conv);
  render::Frame dim = renderedFrame(conv);
  for (std::size_t i = 0; i < dim.bgra.size(); ++i)
    if (i % 4 != 3) dim.bgra[i] = static_cast<std::uint8_t>(dim.bgra[i] * 0.35);
  track(dim);
  EXPECT_EQ(markerTracker.markerIndex, -1) << "at 100 the whole marker is dark";

  chooseThreshold(autoThreshold);
  struct Restore {
    ~Restore() { chooseThreshold(defaultThreshold); }
  } restore;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    expectPoseNear(track(dim), expectedPose(conv));
  }
  EXPECT_LT(arGetAutoThreshold(), 60) << "the dim marker's own middle";
  resetContinuity();
  track(dim);
  EXPECT_EQ(arGetAutoThreshold(), arGetFrameThreshold(dim.bgra.data()));
  EXPECT_GE(markerTracker.markerIndex, 0);
}

TEST_F(TrackPoseTest, SightingsContinueUntilTheMarkerIsGone) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 40, -20), conv);
  const render::Frame seen = renderedFrame(conv);

  // The first pass is a full estimate and the next two continue from the last transform; all three
  // must agree with the known pose.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    expectPoseNear(track(seen), expectedPose(conv));
    EXPECT_EQ(markerTracker.continuityFlag, 1);
  }

  // The library re-reports a vanished marker for two frames, with its last corners,
  // so the gap only shows on the third frame without it.
  track(blankFrame());
  track(blankFrame());
  EXPECT_EQ(markerTracker.continuityFlag, 1);
  double before[3][4];
  // Copied only now, since the two re-reported frames still count as sightings and may have
  // changed the transform.
  std::memcpy(before, markerTracker.lastTransform, sizeof before);
  const CameraPose unseen = track(blankFrame());
  EXPECT_EQ(std::memcmp(&unseen, &unseenPose, sizeof unseen), 0);
  EXPECT_EQ(markerTracker.markerIndex, -1);
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  EXPECT_TRUE(sameTransform(markerTracker.lastTransform, before)) << "kept through frames without the marker";

  // The gap cleared the flag, so the returning marker is estimated in full and the old transform
  // plays no part.
  expectPoseNear(track(seen), expectedPose(conv));
  EXPECT_EQ(markerTracker.continuityFlag, 1);
}

TEST_F(TrackPoseTest, AFailedDetectionShowsItsBoxAndChangesNothing) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 0, 0), conv);
  track(renderedFrame(conv));
  // After a sighting the index and the flag both differ from their unseen values, so a failure
  // that wrongly reset them would show below.
  const int index = markerTracker.markerIndex;
  double before[3][4];
  std::memcpy(before, markerTracker.lastTransform, sizeof before);

  // More separate dark spots than the labelling can number.
  render::Frame noise = blankFrame();
  // Single dark pixels two apart in both directions never touch, not even diagonally, so none
  // merge: 238 rows of 318 make 75684 separate spots.
  for (int y = 2; y < noise.height - 2; y += 2)
    for (int x = 2; x < noise.width - 2; x += 2) std::memset(&noise.bgra[(y * noise.width + x) * 4], 0, 3);
  CameraPose pose{1, 2, 3, 4, 5, 6};
  const CameraPose untouched = pose;
  // boxes() collects lines over time, so earlier ones are cleared before an exact comparison.
  quorvel::sim::clearBoxLines();
  EXPECT_EQ(trackPose(noise.bgra.data(), &pose), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] arDetectMarker()"});
  EXPECT_EQ(std::memcmp(&pose, &untouched, sizeof pose), 0);
  EXPECT_EQ(markerTracker.markerIndex, index);
  EXPECT_EQ(markerTracker.continuityFlag, 1);
  EXPECT_TRUE(sameTransform(markerTracker.lastTransform, before));
}

TEST_F(TrackPoseTest, AnotherPatternInViewIsNotTakenForOurs) {
  // The flag marker is loaded too, but only our pattern's id counts.
  const int flagId = arLoadPatt("Data/patt.flag");
  ASSERT_GE(flagId, 0);
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 0, 0), conv);
  render::Frame frame = renderedFrame(conv, 640, 480, markerFromPattern("patt.flag"));
  ARMarkerInfo* markers = nullptr;
  int count = 0;
  // Detects directly, with the tracker's own threshold of 100, to prove the premise. Without this
  // the test would also pass on a frame where nothing is recognised at all. The markers lie in the
  // library's own storage and are looked at before the next detection.
  ASSERT_EQ(arDetectMarker(frame.bgra.data(), 100, &markers, &count), 0);
  ASSERT_TRUE(std::any_of(markers, markers + count, [&](const ARMarkerInfo& m) {
    return m.id == flagId && m.cf > 0.8;
  })) << "the frame must really show the other pattern";
  const CameraPose pose = track(frame);
  EXPECT_EQ(std::memcmp(&pose, &unseenPose, sizeof pose), 0);
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  // The test loaded this pattern itself and markerTracker doesn't know its id, so the fixture's
  // reset would not free the slot.
  arFreePatt(flagId);
}

TEST_F(TrackPoseTest, AMirroredPrintOfOurMarkerIsNeverSeen) {
  // An iron-on print, or the marker seen through glass: left and right swapped.
  // Our own pattern must not accept it in any turn, near or far, face-on or
  // tilted; the marker printed the right way round is seen at every one of them.
  const render::Image& upright = quorvelMarker();
  render::Image mirrored = upright;
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x)
      mirrored.pixels[y * upright.width + x] = upright.pixels[y * upright.width + upright.width - 1 - x];
  int seen = 0, views = 0;
  for (double distance : {300.0, 600.0, 1100.0})
    for (double tilt : {0.0, 35.0})
      for (double roll : {0.0, 90.0, 180.0, 270.0, 33.0}) {
        double conv[3][4];
        render::convFromView(viewAt(distance, tilt, 20, roll, 10, -5), conv);
        ++views;
        const CameraPose pose = track(renderedFrame(conv, 640, 480, mirrored));
        EXPECT_EQ(std::memcmp(&pose, &unseenPose, sizeof pose), 0)
            << distance << " mm, tilt " << tilt << ", roll " << roll;
        for (int i = 0; i < 3; ++i) track(blankFrame());  // no history carried to the next view
        const CameraPose right = track(renderedFrame(conv));
        seen += std::memcmp(&right, &unseenPose, sizeof right) != 0;
        for (int i = 0; i < 3; ++i) track(blankFrame());
      }
  EXPECT_EQ(seen, views);
}

// ---- the frame tick, on frames handed over as the grabber hands them ---------------

struct TestGrabber {
  std::vector<BYTE> frame;  // bottom-up B, G, R rows
  // Kept apart from the frame, so a test can report a size without providing any pixels.
  LONG size = 0;
  // When false, both functions below return 0.
  bool holdsFrame = true;
  // Lets the size query succeed while the copy fails, the case of a frame lost between the two
  // calls.
  bool copyFails = false;
  // Both counters go up before any check, so refused calls are counted too.
  int queries = 0;
  int copies = 0;
};
// Global because the two functions in testSource are handed no object they could find their state
// in.
TestGrabber grabber;

// Without a frame *size is left as it was, so a caller must look at the result first.
int queryTestFrame(LONG* size) {
  ++grabber.queries;
  if (!grabber.holdsFrame) return 0;
  *size = grabber.size;
  return 1;
}

// Only the exact size reported is accepted; a tick that passed some other number would get no
// frame.
int copyTestFrame(BYTE* buffer, LONG size) {
  ++grabber.copies;
  if (!grabber.holdsFrame || grabber.copyFails || size != grabber.size) return 0;
  std::memcpy(buffer, grabber.frame.data(), static_cast<std::size_t>(size));
  return 1;
}

constexpr FrameSource testSource = {queryTestFrame, copyTestFrame};

// What the script gets for unseenPose. It is compared as text, so the minus sign of the third
// field counts: that field is the negated y, and y is zero.
const std::string fixedLine = "cam 0.000000 -30.000000 -0.000000 0.000000 -45.000000 0.000000\r\n";

// Adds to the loaded tracker a connected script peer and a grabber under the test's control, which
// is all that a tick needs to run from frame to sent line.
class FrameTickTest : public TrackPoseTest {
 protected:
  void SetUp() override {
    TrackPoseTest::SetUp();
    grabber = TestGrabber{};
    // A tick checks the reported byte count against this size, so it has to be set before the
    // first one.
    appState.frameWidth = 640;
    appState.frameHeight = 480;
    // One thread plays both ends: the connection is opened against the listening peer first and
    // accepted afterwards.
    ASSERT_EQ(openLink(0x7F000001, peer_.port()), 1);
    ASSERT_TRUE(peer_.accept());
  }
  void TearDown() override {
    // After a shutdown the buffers and the link are already released, so this is only for tests
    // that left the program running.
    if (!appState.shutdownDone) {
      freeFrameBuffers();
      closeLink();
    }
    postedQuitCode();  // nothing may be left for the next test
    TrackPoseTest::TearDown();
  }

  // Turns the four-byte pixels into three-byte ones, bottom row first, and reports their true
  // size: 640 x 480 x 3 = 921600 bytes.
  static void serve(const render::Frame& frame) {
    grabber.frame = render::toBottomUpBgr24(frame);
    grabber.size = static_cast<LONG>(grabber.frame.size());
  }
  // One tick, the script answering its line; returns what the script received.
  std::string tick() {
    // The answer is sent ahead of the tick. The tick waits for it on this same thread, so nobody
    // could send it later.
    peer_.sendText("ok\r\n");
    runFrameTick(testSource);
    return peer_.receiveAll(100);
  }
  // The exit code of a posted WM_QUIT, or -1 when none was posted.
  static int postedQuitCode() {
    MSG message;
    int code = -1;
    // Empties the whole queue and drops other messages, so a second call returns -1 unless another
    // quit was posted in between.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message == WM_QUIT) code = static_cast<int>(message.wParam);
    return code;
  }
  // Undoes the order of the line, x, z, -y, so the result can be compared with a pose directly.
  static CameraPose parseLine(const std::string& line) {
    CameraPose p{};
    double negY = 0;
    EXPECT_EQ(
        std::sscanf(line.c_str(), "cam %lf %lf %lf %lf %lf %lf", &p.x, &p.z, &negY, &p.angleA, &p.angleB, &p.angleC), 6)
        << line;
    p.y = -negY;
    return p;
  }

  LoopbackPeer peer_;
};

TEST_F(FrameTickTest, EachTickSendsTheMarkersPoseAndWaitsForTheAnswer) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 40, -20), conv);
  serve(renderedFrame(conv));

  const std::string first = tick();
  EXPECT_EQ(appState.captureBytes, 921600);
  // The addresses are kept to see that the second tick reuses both buffers.
  const BYTE* captureBuffer = appState.captureBuffer;
  const BYTE* trackerBuffer = appState.trackerBuffer;
  ASSERT_NE(captureBuffer, nullptr);
  ASSERT_NE(trackerBuffer, nullptr);
  ASSERT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
  expectPoseNear(parseLine(first), expectedPose(conv));

  const std::string second = tick();
  ASSERT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << second;
  expectPoseNear(parseLine(second), expectedPose(conv));
  EXPECT_EQ(grabber.queries, 1) << "the size is asked once per set of buffers";
  EXPECT_EQ(grabber.copies, 2);
  EXPECT_EQ(appState.captureBuffer, captureBuffer) << "no allocation in a ready tick";
  EXPECT_EQ(appState.trackerBuffer, trackerBuffer);

  // The library goes on reporting the vanished marker for two frames, so only the third tick's
  // line is compared with the fixed one.
  serve(blankFrame());
  tick();
  tick();
  EXPECT_EQ(tick(), fixedLine) << "with no marker in view every tick still sends a line";
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(postedQuitCode(), -1);
}

TEST_F(FrameTickTest, NoFrameOrNoCopyMeansNoLineAndNoBox) {
  serve(blankFrame());
  grabber.holdsFrame = false;
  // Called directly rather than through tick(): no line goes out, so an answer sent in advance
  // would stay unread and be taken for the reply to a later line.
  runFrameTick(testSource);
  EXPECT_EQ(appState.captureBytes, 0);
  EXPECT_EQ(appState.captureBuffer, nullptr);
  EXPECT_EQ(peer_.receiveAll(100), "");

  // The first tick that finds a frame allocates and runs the whole chain at once.
  grabber.holdsFrame = true;
  EXPECT_EQ(tick(), fixedLine);
  EXPECT_EQ(appState.captureBytes, 921600);

  grabber.copyFails = true;
  // The buffers exist by now, so this failure comes after the allocation. Again no answer is
  // queued, because no line is expected.
  runFrameTick(testSource);
  EXPECT_EQ(peer_.receiveAll(100), "");
  EXPECT_NE(appState.captureBuffer, nullptr) << "the buffers stay for the next tick";
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(postedQuitCode(), -1);
}

TEST_F(FrameTickTest, AfterTheShutdownATickDoesNothing) {
  serve(blankFrame());
  // The shutdown sends a quit line, and its answer has to be waiting already.
  peer_.sendText("bye\r\n");
  shutdownAll();
  EXPECT_EQ(peer_.receiveAll(100), "quit\r\n");
  runFrameTick(testSource);
  // The tick must stop before it asks for a size; going further would allocate buffers again after
  // the shutdown had freed them.
  EXPECT_EQ(grabber.queries, 0);
  EXPECT_EQ(appState.captureBuffer, nullptr);
}

// One tick that the box's own message loop runs, to see whether the shutdown came first.
void CALLBACK nestedTick(HWND, UINT, UINT_PTR timer, DWORD) {
  // Stopped first so that it fires once. If the nested tick opened a box of its own, that box's
  // loop would otherwise run the timer again.
  KillTimer(nullptr, timer);
  runFrameTick(testSource);
}

TEST_F(FrameTickTest, AFrameOfTheWrongSizeEndsTheProgramAfterTheShutdown) {
  // width and height are what the program believes, size is what the grabber reports; they must be
  // positive and size must equal width x height x 3. Some rows match by product alone: -640 x -480
  // x 3 is 921600, and 0 x 480 x 3 is 0. 65536 x 21846 x 3 is 4295098368, which leaves exactly
  // 131072 in 32 bits, so the check has to be made in a wider type.
  struct Case {
    const char* what;
    int width, height;
    LONG size;
  } cases[] = {
      {"rows padded to 4 bytes", 642, 480, 1928 * 480},
      {"a negative height", 640, -480, 921600},
      {"both negative", -640, -480, 921600},
      {"a product that wraps in 32 bits", 65536, 21846, 131072},
      {"an empty frame", 0, 480, 0},
      {"one byte short", 640, 480, 921599},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case runs on what SetUp prepared; each later one finds the program shut down by
    // the case before.
    if (appState.shutdownDone) {
      // A fresh program for every case.
      std::memset(&appState, 0, sizeof appState);
      // The link goes back to having no socket, and the peer lets go of its old connection, so
      // that the accept below takes the new one.
      scriptLink = ScriptLink{INVALID_SOCKET, 1};
      peer_.closeConnection();
      ASSERT_EQ(openLink(0x7F000001, peer_.port()), 1);
      ASSERT_TRUE(peer_.accept());
    }
    appState.frameWidth = c.width;
    appState.frameHeight = c.height;
    grabber = TestGrabber{};
    grabber.size = c.size;
    quorvel::sim::clearBoxLines();
    // The box closes itself after 40 ms, which leaves time for the 10 ms timer to fire inside its
    // message loop.
    loadScenario(R"({"boxes": {"dismiss_after_ms": 40}})");
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, nestedTick);

    peer_.sendText("bye\r\n");  // the answer to the quit line
    runFrameTick(testSource);
    KillTimer(nullptr, timer);  // in case the box closed before it was due

    // Exactly one box: the nested tick must not open a second. If the shutdown came only after the
    // box, that tick would query the grabber again and the count below would be 2.
    EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] illegal bufsize"});
    EXPECT_EQ(grabber.queries, 1) << "the ticks inside the box must find the program shut down";
    EXPECT_EQ(appState.shutdownDone, 1);
    EXPECT_EQ(appState.captureBuffer, nullptr);
    EXPECT_EQ(appState.captureBytes, 0);
    EXPECT_EQ(peer_.receiveAll(100), "quit\r\n");
    EXPECT_EQ(postedQuitCode(), 1);
  }
}

TEST_F(FrameTickTest, AFailedDetectionEndsTheProgramWithoutALine) {
  render::Frame noise = blankFrame();
  for (int y = 2; y < noise.height - 2; y += 2)
    for (int x = 2; x < noise.width - 2; x += 2) std::memset(&noise.bgra[(y * noise.width + x) * 4], 0, 3);
  serve(noise);
  // The quit line is the only one expected in this tick, so its answer is the only one queued.
  peer_.sendText("bye\r\n");
  runFrameTick(testSource);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] arDetectMarker()"});
  EXPECT_EQ(peer_.receiveAll(100), "quit\r\n");
  EXPECT_EQ(appState.shutdownDone, 1);
  EXPECT_EQ(postedQuitCode(), 1);
}

TEST_F(FrameTickTest, APoseWithoutAWellFormedLineGoesOutAsTheFixedPose) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 40, -20), conv);
  serve(renderedFrame(conv));

  // The settings' marker width is taken as written; an absurd one puts the camera
  // absurdly far away, beyond what the line can carry.
  markerTracker.markerWidth = 1e30;
  EXPECT_EQ(tick(), fixedLine);
  // The marker was detected, but its pose did not fit the line, so it is treated as unseen and
  // nothing continues from it.
  EXPECT_EQ(markerTracker.continuityFlag, 0) << "the next sighting is estimated afresh";
  EXPECT_EQ(markerTracker.markerIndex, -1);

  // With the proper width back, the very next tick must recover: the absurd estimate leaves no
  // trace in the pose.
  markerTracker.markerWidth = markerWidth;
  const std::string line = tick();
  expectPoseNear(parseLine(line), expectedPose(conv));
  EXPECT_EQ(markerTracker.continuityFlag, 1);

  // A transform that cannot be inverted gives no numbers at all.
  markerTracker.markerWidth = 0.0;
  // Clearing the last transform as well as the flag keeps the numbers of the earlier good sighting
  // from serving as a start for this one.
  std::memset(markerTracker.lastTransform, 0, sizeof markerTracker.lastTransform);
  resetContinuity();
  EXPECT_EQ(tick(), fixedLine);
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  // Dropping a pose is no failure of the program: no box is shown and it goes on running.
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(postedQuitCode(), -1);
}

TEST_F(FrameTickTest, ACameraOfAnotherSizeGetsBuffersAndTrackingOfItsSize) {
  double conv[3][4];
  render::convFromView(viewAt(500, 30, 0, 20, 40, -20), conv);
  serve(renderedFrame(conv));
  expectPoseNear(parseLine(tick()), expectedPose(conv));

  // What the camera switch does around its new graph.
  freeFrameBuffers();
  // The old buffers are gone, so the next tick asks for the size again, the second query counted
  // below, and checks it against these numbers.
  appState.frameWidth = 320;
  appState.frameHeight = 240;
  resetContinuity();
  sizeTracker(320, 240);
  // The same transform is rendered with the calibration scaled to the half size. The marker covers
  // fewer pixels but stands in the same place, so the expected pose doesn't change.
  serve(renderedFrame(conv, 320, 240));

  const std::string line = tick();
  EXPECT_EQ(appState.captureBytes, 320 * 240 * 3);
  EXPECT_EQ(grabber.queries, 2);
  expectPoseNear(parseLine(line), expectedPose(conv));
}

}  // namespace
