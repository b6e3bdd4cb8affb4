// The capture graph in-process, on the layer's DirectShow and virtual cameras: what
// the build reads back, what the teardown leaves, and what the camera list holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/camera_list.h"
#include "capture/capture_graph.h"
#include "capture/check_hr.h"
#include "com/object.h"
#include "graph_filters.h"
#include "tool_fixture.h"
#include "tracking/tracker.h"

namespace {

// Writes one camera as a JSON object for a scenario. The name null is the one that goes in without
// quotes, so camera("null") describes a device with no name at all. extra is pasted in after a
// comma, so it must be complete members such as "width": 320, with no comma at either end.
std::string camera(const std::string& name, const std::string& extra = "") {
  const std::string quotedName = name == "null" ? "null" : "\"" + name + "\"";
  return "{\"name\": " + quotedName + ", \"first_frame_ms\": 3600000, \"scene\": {\"motion\": \"none\"}" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

// Joins camera entries into a whole scenario; their order is the index that build() takes. faults
// is a JSON array pasted in as text: an entry names a call to fail, and nth says which call of it.
// Without nth the first one fails.
std::string cameras(const std::vector<std::string>& list, const std::string& faults = "[]") {
  std::string json = "{\"cameras\": [";
  for (std::size_t i = 0; i < list.size(); ++i) json += (i ? ", " : "") + list[i];
  return json + "], \"faults\": " + faults + "}";
}

// Gives each test a combo box and a video owner of its own, and checks afterwards that the graph
// has released every COM object it made.
class CaptureGraphTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // Taken before any graph is opened, and compared with rather than zero, so objects that were
    // alive beforehand do not count as leaks.
    liveAtStart = quorvel::com::liveObjects();
    appState.cameraList =
        CreateWindowExA(0, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    appState.videoOwner =
        CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The graph must be gone before the objects are counted, and before its owner window is
    // destroyed, as the video window is a child of that owner. Some tests have already called both
    // functions by then, so a repeated call has to be harmless.
    teardownGraph();
    closeGraph();
    EXPECT_EQ(quorvel::com::liveObjects(), liveAtStart) << "COM objects outlived the graph";
    DestroyWindow(appState.videoOwner);
    DestroyWindow(appState.cameraList);
    ToolTest::TearDown();
  }

  // The view handed over is the whole 800 by 600 owner; the frame size comes back separately, in
  // appState.
  int build(int index = 0) {
    return buildGraph(appState.videoOwner, index, 0x123456, 0, 0, 800, 600, &appState.frameWidth,
                      &appState.frameHeight);
  }

  // The && skips the listing when opening fails and reduces the result to 0 or 1.
  int openAndList() { return openGraph() && listCameras(appState.cameraList); }

  // Reads the rows back in index order. CB_GETLBTEXT is told no buffer size, so the names in a
  // scenario must stay below 256 characters. A count of CB_ERR, which is -1, gives an empty list.
  std::vector<std::string> entries() {
    std::vector<std::string> texts;
    const auto count = SendMessageA(appState.cameraList, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[256] = {};
      SendMessageA(appState.cameraList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.emplace_back(text);
    }
    return texts;
  }

  static std::vector<std::string> filterNames() { return graphFilterNames(); }

  long liveAtStart = 0;
};

// Success means the top bit is clear, not equality with S_OK: S_FALSE and 0x0004027E pass without
// a box. A failure shows its code in lower-case hex and its site in decimal, so 0x8000FFFF at site
// 7 reads "[NG] 8000ffff @ 7".
TEST_F(CaptureGraphTest, CheckHrPassesEverySuccessAndShowsFailuresWithTheirSite) {
  struct Case {
    HRESULT result;
    int site;
    int passed;
    const char* box;  // null: none
  } cases[] = {
      {S_OK, 661, 1, nullptr},
      {S_FALSE, 661, 1, nullptr},
      {static_cast<HRESULT>(0x0004027E), 630, 1, nullptr},  // no preview pin, a Smart Tee took over
      {static_cast<HRESULT>(0x80004002), 472, 0, "[NG] 80004002 @ 472"},
      {static_cast<HRESULT>(0x8000FFFF), 7, 0, "[NG] 8000ffff @ 7"},
  };
  for (const Case& c : cases) {
    quorvel::sim::clearBoxLines();
    EXPECT_EQ(checkHr(c.result, c.site), c.passed) << c.site;
    EXPECT_EQ(boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.site;
  }
}

TEST_F(CaptureGraphTest, NamelessDevicesKeepTheirPlaceInTheList) {
  struct Case {
    const char* what;
    std::string scenario;
    int listed;
    std::vector<std::string> entries;
    std::vector<std::string> boxes;
  } cases[] = {
      {"first unnamed", cameras({camera("null"), camera("Side Camera")}), 1, {"???", "Side Camera"}, {}},
      {"only unnamed",
       cameras({camera("null"), camera("null")}),
       0,
       {"???", "???"},
       {"[Quorvel] available PC camera not found"}},
      {"property bag of the first cannot be bound",
       cameras({camera("Front"), camera("Side")}, R"([{"call": "IMoniker::BindToStorage"}])"),
       1,
       {"???", "Side"},
       {}},
      {"no camera", cameras({}), 0, {}, {"[Quorvel] PC camera not found"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendMessageA(appState.cameraList, CB_RESETCONTENT, 0, 0);
    loadScenario(c.scenario);
    quorvel::sim::clearBoxLines();
    // Opening succeeds even with no camera present; it is the listing that then returns 0.
    ASSERT_TRUE(openGraph());
    EXPECT_EQ(listCameras(appState.cameraList), c.listed);
    EXPECT_EQ(entries(), c.entries);
    EXPECT_EQ(boxes(), c.boxes);
    if (c.listed) {
      EXPECT_EQ(SendMessageA(appState.cameraList, CB_GETCURSEL, 0, 0), 0);
    }
    // Closing here lets the next case open a fresh graph, and pins a leak to the case that caused
    // it.
    teardownGraph();
    closeGraph();
    EXPECT_EQ(quorvel::com::liveObjects(), liveAtStart);
  }
}

// The two cameras differ in size, so a value left over from the first build would show in the
// second: 640 by 480 for the entry that names no size, then 320 by 240.
TEST_F(CaptureGraphTest, TeardownEmptiesTheGraphAndTheNextBuildStartsFromNothing) {
  loadScenario(cameras({camera("Front"), camera("Side", "\"width\": 320, \"height\": 240")}));
  ASSERT_TRUE(openAndList());
  ASSERT_TRUE(build(0));
  EXPECT_EQ(appState.frameWidth, 640);
  EXPECT_EQ(appState.frameHeight, 480);
  const std::vector<std::string> ours = {"Capture Filter",   "Sample Grabber",   "Null Renderer",
                                         "DV Video Encoder", "DV Video Decoder", "Overlay Mixer"};
  std::vector<std::string> names = filterNames();
  for (const std::string& name : ours) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_GT(names.size(), ours.size()) << "the preview branch has no renderer of its own";

  teardownGraph();
  EXPECT_TRUE(filterNames().empty());
  // The builder goes with each teardown, while the graph and the camera enumerator stay until
  // closeGraph. That is why build(1) below works without another openGraph.
  EXPECT_EQ(captureGraph.builder, nullptr);
  EXPECT_NE(captureGraph.graph, nullptr);
  EXPECT_NE(captureGraph.cameraEnum, nullptr);

  ASSERT_TRUE(build(1));
  EXPECT_EQ(appState.frameWidth, 320);
  EXPECT_EQ(appState.frameHeight, 240);
}

// Five AddFilter calls succeed and the sixth fails, so the build has to give up with a partly
// filled graph. With the fixture's own call, three teardowns follow; a second release of anything
// would upset the object count compared at the end.
TEST_F(CaptureGraphTest, AFailedBuildIsTornDownOnceWhateverTheTeardownsThatFollow) {
  loadScenario(cameras({camera("Front")}, R"([{"call": "IGraphBuilder::AddFilter", "nth": 6}])"));
  ASSERT_TRUE(openAndList());
  EXPECT_EQ(build(0), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[NG] 80004005 @ 546"});
  teardownGraph();
  teardownGraph();  // the shutdown after a failed switch: nothing is released twice
}

TEST_F(CaptureGraphTest, ShutdownBeforeTheGraphWasOpened) {
  teardownGraph();
  closeGraph();
  EXPECT_TRUE(boxes().empty());
}

// The size reported is that of the frames, not of the 800 by 600 view. The height carries the row
// order in its sign, so a top-down picture gives -480, which anyone computing a buffer size must
// allow for. The odd width stays 161 although a row of 161 * 3 = 483 bytes is padded to 484 in a
// DIB.
TEST_F(CaptureGraphTest, FrameSizeIsWhatTheGrabberAgreedOn) {
  struct Case {
    const char* what;
    std::string camera;
    INT width;
    INT height;
  } cases[] = {
      {"RGB24 bottom-up", camera("A", "\"width\": 320, \"height\": 240"), 320, 240},
      {"RGB24 top-down keeps its sign", camera("A", "\"top_down\": true"), 640, -480},
      {"YUY2 through a converter", camera("A", "\"format\": \"YUY2\", \"width\": 352, \"height\": 288"), 352, 288},
      {"no preview pin: a Smart Tee", camera("A", "\"preview_pin\": false"), 640, 480},
      {"odd width", camera("A", "\"width\": 161, \"height\": 120"), 161, 120},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadScenario(cameras({c.camera}));
    SendMessageA(appState.cameraList, CB_RESETCONTENT, 0, 0);
    ASSERT_TRUE(openAndList());
    EXPECT_EQ(build(0), 1);
    // The camera without a preview pin must stay quiet too, although its build meets a success
    // code other than S_OK.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(appState.frameWidth, c.width);
    EXPECT_EQ(appState.frameHeight, c.height);
    teardownGraph();
    closeGraph();
    quorvel::sim::clearBoxLines();
  }
}

TEST_F(CaptureGraphTest, VideoCoversTheOwnerAndFollowsFitView) {
  loadScenario(cameras({camera("Front")}));
  ASSERT_TRUE(openAndList());
  ASSERT_TRUE(build(0));
  HWND video = FindWindowExA(appState.videoOwner, nullptr, nullptr, nullptr);
  ASSERT_NE(video, nullptr) << "the renderer's window is not the owner's child";
  // The mask keeps the three bits of interest, so equality demands the child style and rules out a
  // caption or a border.
  EXPECT_EQ(GetWindowLongA(video, GWL_STYLE) & (WS_CHILD | WS_CAPTION | WS_BORDER), WS_CHILD);
  RECT rect;
  ASSERT_TRUE(GetClientRect(video, &rect));
  EXPECT_EQ(rect.right - rect.left, 800);
  EXPECT_EQ(rect.bottom - rect.top, 600);

  // The owner itself keeps its size here, so 640 by 400 can come from the arguments alone.
  EXPECT_EQ(repositionVideo(appState.videoOwner, 0, 0, 640, 400), 1);
  ASSERT_TRUE(GetClientRect(video, &rect));
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_EQ(rect.bottom - rect.top, 400);

  teardownGraph();
  EXPECT_EQ(FindWindowExA(appState.videoOwner, nullptr, nullptr, nullptr), nullptr)
      << "the video window outlived the graph";
  EXPECT_EQ(repositionVideo(appState.videoOwner, 0, 0, 640, 400), 0) << "no video window, yet a call";
}

TEST_F(CaptureGraphTest, SwitchRebuildsOnTheSelectionAndStartsTheTrackerAfresh) {
  loadScenario(cameras({camera("Front"), camera("Side", "\"width\": 320, \"height\": 240")}));
  ASSERT_TRUE(openAndList());
  ASSERT_TRUE(build(0));
  // From here to the view size the test sets up what a running session would hold, so that the
  // switch has something to reset. The two buffers are handed over: switchCamera leaves null in
  // their place and nothing here frees them.
  ASSERT_EQ(arParamLoad(QUORVEL_DATA_DIR "/Data/camera_para.dat", 1, &markerTracker.cameraParams), 0);
  markerTracker.continuityFlag = 1;
  appState.captureBytes = 640 * 480 * 3;
  appState.captureBuffer = static_cast<BYTE*>(std::malloc(640 * 480 * 3));
  appState.trackerBuffer = static_cast<BYTE*>(std::malloc(640 * 480 * 4));
  // build() passed 800 by 600 directly, whereas switchCamera takes no arguments, so the view size
  // has to be in appState.
  appState.viewWidth = 800;
  appState.viewHeight = 600;

  // CB_SETCURSEL sends no selection notice to a parent window, so the switch is called by hand.
  SendMessageA(appState.cameraList, CB_SETCURSEL, 1, 0);
  ASSERT_EQ(switchCamera(), 1);
  EXPECT_EQ(appState.captureBytes, 0);
  EXPECT_EQ(appState.captureBuffer, nullptr);
  EXPECT_EQ(appState.trackerBuffer, nullptr);
  EXPECT_EQ(appState.frameWidth, 320);
  EXPECT_EQ(appState.frameHeight, 240);
  EXPECT_EQ(markerTracker.continuityFlag, 0) << "the next sighting would continue from the other camera";
  EXPECT_EQ(arImXsize, 320);
  EXPECT_EQ(arImYsize, 240);

  // Back to the first: the active calibration is the loaded one, not a rescaled copy.
  SendMessageA(appState.cameraList, CB_SETCURSEL, 0, 0);
  ASSERT_EQ(switchCamera(), 1);
  EXPECT_EQ(arParam.xsize, markerTracker.cameraParams.xsize);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(arParam.mat[i][j], markerTracker.cameraParams.mat[i][j]);
}

// The first Run belongs to build(0) and the second to the switch, which therefore fails while
// rebuilding. The continuity flag may be cleared only once a rebuild has succeeded; cleared
// earlier, it would be 0 here.
TEST_F(CaptureGraphTest, AFailedSwitchLeavesTheTrackerAsItWas) {
  loadScenario(cameras({camera("Front"), camera("Side")}, R"([{"call": "IMediaControl::Run", "nth": 2}])"));
  ASSERT_TRUE(openAndList());
  ASSERT_TRUE(build(0));
  markerTracker.continuityFlag = 1;
  SendMessageA(appState.cameraList, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(switchCamera(), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[NG] 80004005 @ 661"});
  EXPECT_EQ(markerTracker.continuityFlag, 1);
}

}  // namespace
