// The capture graph builder's failures, and the property pages a capture filter and
// its pins offer.
#include <cstring>

#include "com/property_pages.h"
#include "dshow/filter_graph.h"
#include "dshow_fixture.h"

namespace {

// The tests work on the filters a ToolGraph holds. addToolFilters() brings it to the point just
// before rendering, and renderCapture() then tries the capture branch, so each test decides for
// itself when, or whether, the builder is given the graph.
class Builder : public DshowTest {
 protected:
  void TearDown() override {
    // The tool lets go of its objects before the base compares the live counts. TearDown also runs
    // after a failed ASSERT, so a test that stops halfway is cleaned up too.
    tool.close();
    DshowTest::TearDown();
  }

  // The tool's filters in the tool's graph, nothing rendered yet.
  void addToolFilters() {
    // The order matters: the camera is bound after open(), and the grabber's interface can be
    // asked for only once addBranchFilters() has made the grabber filter. The builder comes last
    // and is not told about the graph.
    ASSERT_EQ(tool.open(), S_OK);
    ASSERT_EQ(tool.bindNextCamera(&tool.captureFilter), S_OK);
    ASSERT_EQ(tool.addBranchFilters(), S_OK);
    ASSERT_EQ(tool.grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&tool.grabber)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, ToolGraph::context, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&tool.builder)),
              S_OK);
  }

  HRESULT renderCapture(const GUID* type = &MEDIATYPE_Video) {
    // The stream runs from the camera through the grabber to the null renderer. A caller can pass
    // another major type to ask for a pin the camera does not have.
    return tool.builder->RenderStream(&PIN_CATEGORY_CAPTURE, type, tool.captureFilter, tool.grabberFilter,
                                      tool.nullRenderer);
  }

  ToolGraph tool;
};

TEST_F(Builder, WithoutSetFiltergraphTheCallersFiltersAreNotInItsGraph) {
  useCameras("[" + camera(64, 48) + "]");
  addToolFilters();
  EXPECT_EQ(renderCapture(), VFW_E_NOT_IN_GRAPH);
  IGraphBuilder* own = nullptr;
  ASSERT_EQ(tool.builder->GetFiltergraph(&own), S_OK);
  EXPECT_NE(own, tool.graph) << "the builder made a graph of its own";
  // GetFiltergraph hands out a reference of the caller's own, which has to be given back.
  own->Release();
  // The failed RenderStream above already made the builder take a graph, so setting the tool's
  // graph now comes too late.
  EXPECT_EQ(tool.builder->SetFiltergraph(tool.graph), E_UNEXPECTED) << "it has one already";
}

TEST_F(Builder, AConnectionNothingCanMakeFailsAndLeavesTheGraphAsItWas) {
  useCameras("[" + camera(64, 48, R"("format": "YUY2")") + "]");
  addToolFilters();
  ASSERT_EQ(tool.builder->SetFiltergraph(tool.graph), S_OK);
  // The names are recorded before the first attempt. Comparing them after each failure shows
  // whether a filter added during the attempt was taken out again.
  const std::vector<std::wstring> before = filterNames(tool.graph);
  struct Case {
    const char* what;
    // The two failures differ in kind. In the first a matching pin exists but no connection to
    // RGB32 can be made; in the second the search for a starting pin already finds nothing.
    GUID grabberSubtype;
    const GUID* type;
    HRESULT result;
  } cases[] = {
      // No filter here makes RGB32 from YUY2.
      {"no converter to the grabber's type", MEDIASUBTYPE_RGB32, &MEDIATYPE_Video, VFW_E_CANNOT_CONNECT},
      {"no pin of that major type", MEDIASUBTYPE_RGB24, &MEDIATYPE_Interleaved, VFW_E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the major type and subtype are filled in and the rest stays zero, so the grabber is not
    // tied to a frame size.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = c.grabberSubtype;
    ASSERT_EQ(tool.grabber->SetMediaType(&wanted), S_OK);
    EXPECT_EQ(renderCapture(c.type), c.result);
    EXPECT_EQ(filterNames(tool.graph), before) << "no converter or renderer stays behind";
    // findPin returns a reference that is released below. The failed ConnectedTo hands out no
    // peer, so there is nothing to release for that.
    IPin* capture = ToolGraph::findPin(tool.captureFilter, PINDIR_OUTPUT);
    IPin* peer = nullptr;
    EXPECT_EQ(capture->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    capture->Release();
  }
  // The type given to SetMediaType counts at the next connection, not before.
  AM_MEDIA_TYPE rgb24{};
  rgb24.majortype = MEDIATYPE_Video;
  rgb24.subtype = MEDIASUBTYPE_RGB24;
  ASSERT_EQ(tool.grabber->SetMediaType(&rgb24), S_OK);
  // The same camera, filters and builder now succeed with RGB24, so the two failures did not spoil
  // the graph for later attempts.
  EXPECT_EQ(renderCapture(), S_OK);
  EXPECT_EQ(tool.builder->RenderStream(nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(Builder, PagesAreOfferedExactlyAsTheCameraListsThem) {
  struct Case {
    // An empty list and null mean different things: with [] the object has the interface and
    // reports zero pages, with null it does not have the interface at all.
    const char* pages;  // the camera's filter_pages and pin_pages
    bool offered;
    std::vector<std::string> names;
  } cases[] = {
      {R"("filter_pages": ["Video Proc Amp", "Camera Control"], "pin_pages": ["Stream Format"])",
       true,
       {"Video Proc Amp", "Camera Control"}},
      {R"("filter_pages": [], "pin_pages": [])", true, {}},
      {R"("filter_pages": null, "pin_pages": null)", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    useCameras("[" + camera(64, 48, c.pages) + "]");
    ASSERT_EQ(tool.open(), S_OK);
    ASSERT_EQ(tool.bindNextCamera(&tool.captureFilter), S_OK);
    IPin* pin = ToolGraph::findPin(tool.captureFilter, PINDIR_OUTPUT);
    for (IUnknown* object : {static_cast<IUnknown*>(tool.captureFilter), static_cast<IUnknown*>(pin)}) {
      ISpecifyPropertyPages* pages = nullptr;
      const HRESULT hr = object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
      EXPECT_EQ(hr, c.offered ? S_OK : E_NOINTERFACE);
      // A refused query leaves the pointer null, so there is no list to read and no reference to
      // release.
      if (!pages) continue;
      CAUUID list;
      std::memset(&list, 0xCD, sizeof list);  // the caller's record comes uninitialised
      ASSERT_EQ(pages->GetPages(&list), S_OK);
      // The filter must report the row's names. The pin must report "Stream Format" in the row
      // that lists pages, and nothing in the row with empty lists.
      const std::vector<std::string> expected =
          object == tool.captureFilter ? c.names
                                       : (c.names.empty() ? c.names : std::vector<std::string>{"Stream Format"});
      ASSERT_EQ(list.cElems, expected.size());
      for (ULONG i = 0; i < list.cElems; ++i) EXPECT_EQ(list.pElems[i], quorvel::com::propertyPageClsid(expected[i]));
      // GetPages allocates the array and the caller frees it. Since the record was filled with
      // 0xCD, an empty list must also set the pointer to something that can be freed.
      CoTaskMemFree(list.pElems);
      pages->Release();
    }
    pin->Release();
    // Each case opens the tool afresh on its own camera, so the tool is closed before the next set
    // is installed.
    tool.close();
  }
}

TEST_F(Builder, ThePropertyFrameNamesTheCameraAndThePin) {
  useCameras(R"([{"name": "Desk Cam", "filter_pages": ["Video Proc Amp"], "pin_pages": ["Stream Format"]},
                 {"name": null, "filter_pages": [], "pin_pages": null}])");
  ASSERT_EQ(tool.open(), S_OK);
  std::vector<std::string> expected = {"[Properties] Desk Cam: Video Proc Amp", "[Properties] Capture: Stream Format",
                                       "[Properties] ???:"};
  // bindNextCamera moves on to the next camera by itself; the index only makes the loop run twice.
  for (ULONG index : {0u, 1u}) {
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(tool.bindNextCamera(&filter), S_OK);
    IPin* pin = ToolGraph::findPin(filter, PINDIR_OUTPUT);
    for (IUnknown* object : {static_cast<IUnknown*>(filter), static_cast<IUnknown*>(pin)}) {
      ISpecifyPropertyPages* pages = nullptr;
      if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)))) continue;
      CAUUID list{};
      ASSERT_EQ(pages->GetPages(&list), S_OK);
      // No caption is passed, so each line begins with the object's own name: the camera's for the
      // filter, "Capture" for the pin.
      EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, &object, list.cElems, list.pElems, 0, 0, nullptr),
                S_OK);
      CoTaskMemFree(list.pElems);
      pages->Release();
    }
    pin->Release();
    // This reference is held in a local variable and not in the tool, so tool.close() would not
    // release it.
    filter->Release();
    (void)index;
  }
  EXPECT_EQ(quorvel::sim::boxLines(), expected);
}

}  // namespace
