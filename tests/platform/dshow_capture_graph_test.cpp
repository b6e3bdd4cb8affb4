// The tool's capture graph, built and torn down the tool's way, on the kinds of camera
// a machine may hold: what RenderStream connects, what reaches the grabber, and that
// nothing is left behind.
#include <algorithm>

#include "dshow/filter.h"
#include "dshow/filter_graph.h"
#include "dshow/video_renderer.h"
#include "dshow_fixture.h"

namespace {

using quorvel::dshow::Filter;
using quorvel::dshow::filterOf;
using quorvel::dshow::Pin;

// "upstream filter -> downstream filter" for every connection of the graph.
std::vector<std::string> connections(IGraphBuilder* graph) {
  std::vector<std::string> lines;
  for (Filter* f : quorvel::dshow::graphOf(graph)->filters())
    for (Pin* pin : f->pins())
      if (pin->direction() == PINDIR_OUTPUT && pin->connected())
        lines.push_back(pin->label() + " -> " + pin->peer()->label() + " " + pin->connectionType().describe());
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CaptureGraph : public DshowTest {
 protected:
  void TearDown() override {
    tool.close();
    DshowTest::TearDown();
  }
  ToolGraph tool;
};

TEST_F(CaptureGraph, EachCameraKindGetsTheBranchesARealGraphWouldMake) {
  struct Case {
    const char* what;
    std::string camera;
    HRESULT preview;
    LONG frameWidth, frameHeight;
    std::vector<std::string> connections;
  } cases[] = {
      {"RGB24 with a preview pin",
       camera(640, 480),
       S_OK,
       640,
       480,
       {"\"Capture Filter\".\"Capture\" -> \"Sample Grabber\".\"Input\" RGB24 640x480",
        "\"Capture Filter\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" RGB24 640x480",
        "\"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 640x480",
        "\"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 640x480"}},
      // The tee goes between the capture pin and the grabber it already fed.
      {"no preview pin",
       camera(320, 240, R"("preview_pin": false)"),
       VFW_S_NOPREVIEWPIN,
       320,
       240,
       {"\"Capture Filter\".\"Capture\" -> \"Smart Tee\".\"Input\" RGB24 320x240",
        "\"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 320x240",
        "\"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 320x240",
        "\"Smart Tee\".\"Capture\" -> \"Sample Grabber\".\"Input\" RGB24 320x240",
        "\"Smart Tee\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" RGB24 320x240"}},
      // The grabber is held to RGB24: a converter goes in front of it, the mixer
      // takes the camera's own format.
      {"YUY2",
       camera(352, 288, R"("format": "YUY2")"),
       S_OK,
       352,
       288,
       {"\"Capture Filter\".\"Capture\" -> \"Color Space Converter\".\"Input\" YUY2 352x288",
        "\"Capture Filter\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" YUY2 352x288",
        "\"Color Space Converter\".\"XForm Out\" -> \"Sample Grabber\".\"Input\" RGB24 352x288",
        "\"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 352x288",
        "\"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 352x288"}},
      // The negative height reaches the grabber as it is; the tool then refuses it.
      {"top-down RGB24",
       camera(160, 120, R"("top_down": true)"),
       S_OK,
       160,
       -120,
       {"\"Capture Filter\".\"Capture\" -> \"Sample Grabber\".\"Input\" RGB24 160x-120",
        "\"Capture Filter\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" RGB24 160x-120",
        "\"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 160x120",
        "\"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 160x-120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useCameras("[" + c.camera + "]");
    HWND owner = ownerWindow();
    ASSERT_EQ(tool.open(), S_OK);
    ASSERT_EQ(tool.build(owner, 0, 0x123456, 320, 240), S_OK);
    EXPECT_EQ(tool.captureResult, S_OK);
    EXPECT_EQ(tool.previewResult, c.preview);
    EXPECT_EQ(tool.runResult, S_OK);
    EXPECT_EQ(tool.frameWidth, c.frameWidth);
    EXPECT_EQ(tool.frameHeight, c.frameHeight);
    EXPECT_EQ(connections(tool.graph), c.connections);
    // Rows padded to four bytes, whatever the camera delivered.
    const LONG stride = (3 * c.frameWidth + 3) & ~3;
    EXPECT_EQ(waitForSample(tool.grabber), stride * std::abs(c.frameHeight));
    tool.close();
    EXPECT_EQ(quorvel::com::liveObjects(), objects) << "objects left after the tool's teardown";
    DestroyWindow(owner);
  }
}

TEST_F(CaptureGraph, PreviewFirstAlsoGetsATeeAndCaptureUsesItsCaptureOutput) {
  useCameras("[" + camera(320, 240, R"("preview_pin": false)") + "]");
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.bindNextCamera(&tool.captureFilter), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, ToolGraph::context, IID_ICaptureGraphBuilder2,
                             reinterpret_cast<void**>(&tool.builder)),
            S_OK);
  ASSERT_EQ(tool.builder->SetFiltergraph(tool.graph), S_OK);
  ASSERT_EQ(tool.addBranchFilters(), S_OK);

  EXPECT_EQ(tool.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, tool.captureFilter, tool.overlayMixer,
                                       nullptr),
            VFW_S_NOPREVIEWPIN);
  EXPECT_EQ(tool.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, tool.captureFilter, tool.grabberFilter,
                                       tool.nullRenderer),
            S_OK);
  EXPECT_EQ(connections(tool.graph),
            (std::vector<std::string>{"\"Cam 320\".\"Capture\" -> \"Smart Tee\".\"Input\" RGB24 320x240",
                                      "\"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 320x240",
                                      "\"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 320x240",
                                      "\"Smart Tee\".\"Capture\" -> \"Sample Grabber\".\"Input\" RGB24 320x240",
                                      "\"Smart Tee\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" RGB24 320x240"}));
  // A third branch has nothing left to start from.
  EXPECT_EQ(tool.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, tool.captureFilter, nullptr, nullptr),
            VFW_E_NOT_FOUND);
}

TEST_F(CaptureGraph, ABuildOnAnotherCameraDeliversFramesOfItsSize) {
  useCameras("[" + camera(640, 480) + ", " + camera(320, 240, R"("format": "YUY2")") + "]");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 320, 240), S_OK);
  EXPECT_EQ(waitForSample(tool.grabber), 640 * 3 * 480);
  const std::size_t filtersBefore = filterNames(tool.graph).size();

  // The camera switch: the tool's teardown, then a new build in the same graph.
  tool.teardown();
  EXPECT_TRUE(filterNames(tool.graph).empty());
  ASSERT_EQ(tool.build(owner, 1, 0, 320, 240), S_OK);
  EXPECT_EQ(tool.frameWidth, 320);
  EXPECT_EQ(tool.frameHeight, 240);
  EXPECT_EQ(waitForSample(tool.grabber), 320 * 3 * 240);
  // This camera's YUY2 needs one converter more than the first one.
  EXPECT_EQ(filterNames(tool.graph).size(), filtersBefore + 1);
  DestroyWindow(owner);
}

TEST_F(CaptureGraph, TheVideoWindowBecomesABorderlessChildOfTheOwner) {
  useCameras("[" + camera(320, 240) + "]");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 300, 200), S_OK);
  HWND video = quorvel::dshow::graphOf(tool.graph)->videoRenderer()->window();
  ASSERT_TRUE(IsWindow(video));
  EXPECT_EQ(GetParent(video), owner);
  EXPECT_EQ(GetWindowLongA(video, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(WS_CHILD));
  RECT ownerRect{}, videoRect{};
  GetWindowRect(owner, &ownerRect);
  GetWindowRect(video, &videoRect);
  EXPECT_EQ(videoRect.left, ownerRect.left);
  EXPECT_EQ(videoRect.top, ownerRect.top);
  EXPECT_EQ(videoRect.right - videoRect.left, 300);
  EXPECT_EQ(videoRect.bottom - videoRect.top, 200);
  // The renderer shows its window as the graph starts to play (AutoShow).
  EXPECT_TRUE(GetWindowLongA(video, GWL_STYLE) & WS_VISIBLE);

  // Fit View: a new position in the owner's client coordinates, then the display change.
  EXPECT_EQ(tool.videoWindow->SetWindowPosition(10, 20, 100, 50), S_OK);
  EXPECT_EQ(tool.videoWindow->NotifyOwnerMessage(reinterpret_cast<OAHWND>(owner), WM_DISPLAYCHANGE, 0, 0), S_OK);
  LONG l = 0, t = 0, w = 0, h = 0;
  EXPECT_EQ(tool.videoWindow->GetWindowPosition(&l, &t, &w, &h), S_OK);
  EXPECT_EQ((std::vector<LONG>{l, t, w, h}), (std::vector<LONG>{10, 20, 100, 50}));
  GetWindowRect(video, &videoRect);
  EXPECT_EQ(videoRect.left, ownerRect.left + 10);
  EXPECT_EQ(videoRect.top, ownerRect.top + 20);

  tool.teardown();
  EXPECT_FALSE(IsWindow(video)) << "the window goes with its renderer";
  DestroyWindow(owner);
}

}  // namespace
