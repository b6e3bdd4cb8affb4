// The scenario's faults on the DirectShow calls the tool makes: a failure code makes
// the call do nothing and empty its out-parameters, a success code lets it do its
// work; and what the trace records of a whole build and teardown.
#include <cstring>

#include "dshow/filter_graph.h"
#include "dshow_fixture.h"

namespace {

class Faults : public DshowTest {
 protected:
  // Closing comes before the base teardown, whose leak check would otherwise count the graph's
  // objects. It also cleans up when a failed ASSERT leaves a test early; after a test's own
  // close() the pointers are null and nothing is released twice.
  void TearDown() override {
    tool.close();
    DshowTest::TearDown();
  }
  // Takes the text of a whole JSON array, brackets included. An entry without "nth" hits the first
  // call of that name, and one without "hr" returns E_FAIL.
  void useFaults(const std::string& faults) {
    loadScenario(R"({"cameras": [)" + camera(64, 48) + R"(], "faults": )" + faults + "}");
  }
  ToolGraph tool;
};

TEST_F(Faults, AFailedBuildStepIsTheNamedCallAndTheTeardownLeavesNothing) {
  // The results are what build() returns, which need not be the fault's own code. The first
  // EnumPins serves applyColorKey, whose result build() ignores, so only the second, in
  // readGrabberFrameSize, can stop the build: findPin gives null there and the step becomes
  // E_FAIL. Likewise the second AddFilter is the Sample Grabber's, and the second RenderStream is
  // the preview branch.
  struct Case {
    const char* fault;
    HRESULT result;
  } cases[] = {
      {R"({"call": "IGraphBuilder::AddFilter", "nth": 2, "hr": "0x80004005"})", E_FAIL},
      {R"({"call": "QueryInterface:IID_ISampleGrabber", "hr": "0x80004002"})", E_NOINTERFACE},
      {R"({"call": "ISampleGrabber::SetMediaType"})", E_FAIL},
      {R"({"call": "ISampleGrabber::SetBufferSamples", "hr": "0x8007000e"})", E_OUTOFMEMORY},
      {R"({"call": "ICaptureGraphBuilder2::SetFiltergraph"})", E_FAIL},
      {R"({"call": "ICaptureGraphBuilder2::RenderStream", "nth": 2, "hr": "0x80040217"})", VFW_E_CANNOT_CONNECT},
      {R"({"call": "IBaseFilter::EnumPins", "nth": 2})", E_FAIL},
      {R"({"call": "IPin::ConnectionMediaType"})", E_FAIL},
      {R"({"call": "IVideoWindow::put_Owner"})", E_FAIL},
      {R"({"call": "IVideoWindow::put_WindowStyle"})", E_FAIL},
      {R"({"call": "IVideoWindow::SetWindowPosition"})", E_FAIL},
      {R"({"call": "IMediaControl::Run", "hr": "0x80004005"})", E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    useFaults(std::string("[") + c.fault + "]");
    HWND owner = ownerWindow();
    ASSERT_EQ(tool.open(), S_OK);
    EXPECT_EQ(tool.build(owner, 0, 0, 64, 48), c.result);
    // A failed build leaves the later members null, and close() skips those. It also resets the
    // pointers, so the same tool can serve the next case.
    tool.close();
    // Counted inside the loop so that a leak is reported under the fault that caused it.
    EXPECT_EQ(quorvel::com::liveObjects(), objects);
    DestroyWindow(owner);
  }
}

TEST_F(Faults, AFailureEmptiesTheOutParameters) {
  // The build itself makes two EnumPins and two IEnumPins::Next calls and one
  // ConnectionMediaType; the faults hit the calls after those.
  useFaults(R"([{"call": "IBaseFilter::EnumPins", "nth": 3}, {"call": "IEnumPins::Next", "nth": 3},
                {"call": "IPin::ConnectionMediaType", "nth": 2}, {"call": "ISampleGrabber::GetCurrentBuffer"},
                {"call": "IVideoWindow::GetWindowPosition"}, {"call": "IEnumFilters::Next"},
                {"call": "IGraphBuilder::EnumFilters"},
                {"call": "ISpecifyPropertyPages::GetPages", "hr": "0x8000ffff"}])");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 64, 48), S_OK);
  ASSERT_GT(waitForSample(tool.grabber), 0);  // the first GetCurrentBuffer fails, the next ones not

  // A non-null marker, never dereferenced: only a call that writes the out-parameter can turn it
  // into nullptr.
  IEnumPins* pins = reinterpret_cast<IEnumPins*>(1);
  EXPECT_EQ(tool.captureFilter->EnumPins(&pins), E_FAIL);
  EXPECT_EQ(pins, nullptr);
  // The fault covers the third call alone, so the fourth gives the enumerator needed below.
  ASSERT_EQ(tool.captureFilter->EnumPins(&pins), S_OK);
  IPin* pin = reinterpret_cast<IPin*>(1);
  ULONG fetched = 9;
  EXPECT_EQ(pins->Next(1, &pin, &fetched), E_FAIL);
  EXPECT_EQ(pin, nullptr);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(pins->Next(1, &pin, &fetched), S_OK);
  pins->Release();

  AM_MEDIA_TYPE type;
  // Garbage in every byte, so the zeros checked below must come from the failing call.
  std::memset(&type, 0xCD, sizeof type);
  EXPECT_EQ(pin->ConnectionMediaType(&type), E_FAIL);
  EXPECT_EQ(type.pbFormat, nullptr);
  EXPECT_EQ(type.cbFormat, 0u);
  EXPECT_EQ(type.majortype, GUID_NULL);
  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(pin->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID list;
  std::memset(&list, 0xCD, sizeof list);
  EXPECT_EQ(pages->GetPages(&list), E_UNEXPECTED);
  EXPECT_EQ(list.cElems, 0u);
  EXPECT_EQ(list.pElems, nullptr);
  pages->Release();
  pin->Release();

  LONG l = 5, t = 5, w = 5, h = 5;
  EXPECT_EQ(tool.videoWindow->GetWindowPosition(&l, &t, &w, &h), E_FAIL);
  // The OR is zero only if all four were cleared; a single one left at 5 would show.
  EXPECT_EQ(l | t | w | h, 0);

  // The teardown's EnumFilters fails too: the filters stay in the graph, as they would.
  tool.teardown();
  // Six filters come from build() and the seventh is the Video Renderer that the preview
  // RenderStream added. The tool has dropped its own filter references by now, but keeps
  // tool.graph until close().
  EXPECT_EQ(quorvel::dshow::graphOf(tool.graph)->filters().size(), 7u) << "EnumFilters failed, nothing was removed";
  IEnumFilters* filters = nullptr;
  // The teardown used up the EnumFilters fault, so this call works. The Next fault is still
  // pending because the teardown never got an enumerator; once it is spent below, the close() in
  // TearDown can empty the graph.
  ASSERT_EQ(tool.graph->EnumFilters(&filters), S_OK);
  IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(filters->Next(1, &filter, &fetched), E_FAIL);
  EXPECT_EQ(filter, nullptr);
  filters->Release();
  DestroyWindow(owner);
}

TEST_F(Faults, ASuccessCodeLetsTheCallDoItsWork) {
  // Each code has its top bit clear, so FAILED() is false and build() carries on. RenderStream has
  // no "nth", so the capture branch gets S_FALSE.
  useFaults(R"([{"call": "IMediaControl::Run", "hr": "0x1"},
                {"call": "ICaptureGraphBuilder2::RenderStream", "hr": 1},
                {"call": "IGraphBuilder::AddFilter", "nth": 2, "hr": "0x0004022d"}])");
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  ASSERT_EQ(tool.build(owner, 0, 0, 64, 48), S_OK);
  EXPECT_EQ(tool.captureResult, S_FALSE);
  EXPECT_EQ(tool.runResult, S_FALSE);
  // Each call did its work: the grabber is in the graph and connected, the graph runs.
  EXPECT_EQ(tool.frameWidth, 64);
  // No filter state has the value -1, so State_Running must have been written by GetState.
  OAFilterState state = -1;
  tool.mediaControl->GetState(0, &state);
  EXPECT_EQ(state, State_Running);
  EXPECT_GT(waitForSample(tool.grabber), 0);
  DestroyWindow(owner);
}

TEST_F(Faults, TheTraceRecordsTheBuildAndTheTeardown) {
  useCameras("[" + camera(64, 48) + "]");
  traceHere();
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.open(), S_OK);
  // Three different bytes make the colour's byte order visible: 0x123456 is red 12, green 34, blue
  // 56, and a COLORREF keeps red lowest, hence 563412 in the trace.
  ASSERT_EQ(tool.build(owner, 0, 0x123456, 64, 48), S_OK);
  // Without this wait the teardown could come before the first-sample line, whose 9216 is 64 * 3 *
  // 48 bytes.
  ASSERT_GT(waitForSample(tool.grabber), 0);
  tool.teardown();
  // DirectShow's lines only, and not the connection search's tries.
  std::vector<std::string> lines;
  // rfind from position 0 is a starts-with test. No line can begin with two of the prefixes, so
  // none is added twice.
  for (const std::string& line : traceLines())
    for (const char* prefix : {"graph ", "grabber ", "video ", "overlay "})
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  char ownerText[24];
  std::snprintf(ownerText, sizeof ownerText, "%08lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(owner)));
  const std::vector<std::string> expected = {
      "graph add \"Capture Filter\" CaptureFilter",
      "graph add \"Sample Grabber\" SampleGrabber",
      "graph add \"Null Renderer\" NullRenderer",
      "graph add \"DV Video Encoder\" DvFilter",
      "graph add \"DV Video Decoder\" DvFilter",
      "graph add \"Overlay Mixer\" OverlayMixer",
      "grabber connected 64x48",
      "graph connect \"Capture Filter\".\"Capture\" -> \"Sample Grabber\".\"Input\" RGB24 64x48",
      "graph connect \"Sample Grabber\".\"Output\" -> \"Null Renderer\".\"In\" RGB24 64x48",
      "graph connect \"Capture Filter\".\"Preview\" -> \"Overlay Mixer\".\"Input0\" RGB24 64x48",
      "graph add \"Video Renderer\" VideoRenderer",
      "graph connect \"Overlay Mixer\".\"Output\" -> \"Video Renderer\".\"Input\" Overlay 64x48",
      "overlay colorkey type=3 index=0 low=563412 high=563412",
      std::string("video owner ") + ownerText,
      "video style 40000000",
      "video position 0 0 64 48",
      "graph run",
      "grabber first-sample 9216",
  };
  // Must stop the test when lines are missing, since begin() + expected.size() would then run past
  // the end.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  // The teardown: stop, hide, let go of the owner, then every filter leaves.
  const std::vector<std::string> rest(lines.begin() + expected.size(), lines.end());
  // Looks anywhere in the rest, so the order of the teardown's lines is not checked.
  auto has = [&](const std::string& line) { return std::find(rest.begin(), rest.end(), line) != rest.end(); };
  EXPECT_TRUE(has("graph stop"));
  EXPECT_TRUE(has("video visible 0"));
  EXPECT_TRUE(has("video owner 00000000"));
  for (const char* name : {"Capture Filter", "Sample Grabber", "Null Renderer", "DV Video Encoder", "DV Video Decoder",
                           "Overlay Mixer", "Video Renderer"})
    EXPECT_TRUE(has(std::string("graph remove \"") + name + "\"")) << name;
  // One summary line is required, but not its count, which depends on how long the graph ran.
  EXPECT_EQ(
      std::count_if(rest.begin(), rest.end(), [](const std::string& l) { return l.rfind("grabber samples ", 0) == 0; }),
      1);
  DestroyWindow(owner);
}

}  // namespace
