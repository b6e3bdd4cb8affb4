// The filter graph manager on its own: names, the filter enumerator's rules while the
// graph changes, the run state, and what its IVideoWindow says with and without a
// renderer to pass calls to.
#include "dshow/filter.h"
#include "dshow/filter_graph.h"
#include "dshow/filters.h"
#include "dshow/sample_grabber.h"
#include "dshow/video_renderer.h"
#include "dshow_fixture.h"

namespace {

// Exercises a filter graph through its COM interfaces. The fixture creates the graph and keeps the
// creation reference of each filter that make() returns, and TearDown drops them. A test therefore
// releases only what a call hands it on top of that: enumerators, queried interfaces, filters
// found or enumerated, and the graph pointer in a FILTER_INFO. Filters pile up in one graph during
// a test, so later steps build on earlier ones. The last test leaves the fixture's graph idle and
// runs a whole ToolGraph with a camera instead.
class Graph : public DshowTest {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs, so graph may be null there.
  void SetUp() override {
    DshowTest::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, ToolGraph::context, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
  }
  void TearDown() override {
    for (IBaseFilter* f : made) f->Release();
    if (graph) graph->Release();
    DshowTest::TearDown();
  }

  // The pointer returned is borrowed: the one creation reference sits in made, and a test that
  // released it would make TearDown release it twice. The order in made is the order of creation,
  // which the tests rely on when they pick made[1].
  IBaseFilter* make(REFCLSID clsid) {
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, ToolGraph::context, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK);
    made.push_back(filter);
    return filter;
  }

  IGraphBuilder* graph = nullptr;
  std::vector<IBaseFilter*> made;
};

TEST_F(Graph, NamesStayUniqueAndSaySoWhenOneHadToChange) {
  struct Case {
    const wchar_t* asked;
    HRESULT result;
    const wchar_t* given;
  } cases[] = {
      {L"Grabber", S_OK, L"Grabber"},
      {L"Grabber", VFW_S_DUPLICATE_NAME, L"Grabber 0001"},
      {L"Grabber", VFW_S_DUPLICATE_NAME, L"Grabber 0002"},
      {nullptr, S_OK, L"Sample Grabber"},  // no name: the filter's own
      {L"", VFW_S_DUPLICATE_NAME, L"Sample Grabber 0001"},
  };
  // The rows depend on each other, because every filter stays in the graph. The third "Grabber"
  // finds both "Grabber" and "Grabber 0001" taken and so becomes "Grabber 0002".
  for (const Case& c : cases) {
    IBaseFilter* filter = make(CLSID_SampleGrabber);
    EXPECT_EQ(graph->AddFilter(filter, c.asked), c.result);
    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), c.given);
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph));
    // QueryFilterInfo adds a reference to the graph it reports, and the caller has to give it
    // back.
    info.pGraph->Release();
  }
  // The name is new, so only the filter's membership can be the reason for the refusal.
  EXPECT_EQ(graph->AddFilter(made.front(), L"Again"), E_INVALIDARG) << "a filter joins one graph once";
  EXPECT_EQ(graph->AddFilter(nullptr, L"x"), E_POINTER);
  IBaseFilter* found = nullptr;
  // The lookup goes by the name the graph gave, not the one asked for: the second filter asked for
  // "Grabber" and is found as "Grabber 0001".
  EXPECT_EQ(graph->FindFilterByName(L"Grabber 0001", &found), S_OK);
  EXPECT_EQ(found, made[1]);
  found->Release();
}

TEST_F(Graph, AnEnumeratorIsOutOfSyncOnceTheGraphChangesUntilReset) {
  // The order matters below: made[1], the filter removed later, is the null renderer.
  for (REFCLSID clsid : {CLSID_SampleGrabber, CLSID_NullRenderer, CLSID_OverlayMixer})
    ASSERT_EQ(graph->AddFilter(make(clsid), nullptr), S_OK);
  IEnumFilters* filters = nullptr;
  ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
  IBaseFilter* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(filters->Next(1, got, &fetched), S_OK);
  // Only the reference goes; the old pointer stays in got[0]. That is how the null check after the
  // next call shows that a failing Next clears its output.
  got[0]->Release();

  ASSERT_EQ(graph->RemoveFilter(made[1]), S_OK);
  EXPECT_EQ(filters->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(got[0], nullptr);
  EXPECT_EQ(filters->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(filters->Reset(), S_OK);
  // Reset takes up the changed graph and starts over, so the two remaining filters are both seen,
  // including the one already fetched before the removal.
  EXPECT_EQ(filters->Next(3, got, &fetched), S_FALSE) << "asked for three, two are left";
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
  // The last Next used up both filters, so there is nothing left to skip.
  EXPECT_EQ(filters->Skip(1), S_FALSE);
  EXPECT_EQ(filters->Next(2, got, nullptr), E_POINTER) << "more than one needs a count back";
  // The filter object is still alive through the reference in made; it is only no longer a member
  // of this graph.
  EXPECT_EQ(graph->RemoveFilter(made[1]), VFW_E_NOT_FOUND) << "already gone";
  filters->Release();
}

TEST_F(Graph, TheRemoveEverythingLoopNeedsResetAfterEachRemoval) {
  for (REFCLSID clsid : {CLSID_SampleGrabber, CLSID_NullRenderer, CLSID_DVVideoEnc, CLSID_DVVideoCodec})
    ASSERT_EQ(graph->AddFilter(make(clsid), nullptr), S_OK);
  // Both passes share one graph, and the order sets the expected counts: the pass without Reset
  // takes one of four filters, which leaves three for the pass with it.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with Reset" : "without Reset");
    IEnumFilters* filters = nullptr;
    ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
    IBaseFilter* filter = nullptr;
    int removed = 0;
    // Anything but S_OK ends the loop, so the end of the list and an enumerator out of sync look
    // the same here. The count may be null because only one filter is asked for.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
      graph->RemoveFilter(filter);
      ++removed;
      if (reset) filters->Reset();
      // This is the reference Next handed out. It is dropped after RemoveFilter, which still needs
      // the pointer.
      filter->Release();
    }
    filters->Release();
    // Without Reset the loop stops after the first removal; with it, the graph empties.
    EXPECT_EQ(removed, reset ? 3 : 1);
    EXPECT_TRUE(!reset || filterNames(graph).empty());
  }
}

TEST_F(Graph, TheVideoWindowAnswersForTheRendererOrSaysWhyItCannot) {
  IVideoWindow* window = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK)
      << "there even without a renderer";
  // Values other than zero make it visible that the first failing GetWindowPosition writes to all
  // four.
  LONG left = 7, top = 7, width = 7, height = 7;
  struct State {
    const char* what;
    HRESULT result;
  } states[] = {{"no renderer", E_NOINTERFACE}, {"renderer not connected", VFW_E_NOT_CONNECTED}};
  // The implementation behind the interface, needed because the renderer is added with the
  // internal addFilter.
  auto* internal = quorvel::dshow::graphOf(graph);
  // The order counts: the renderer added in the second round stays in the graph, so the round
  // without one has to come first. The window interface was fetched before either and must notice
  // the change.
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    if (s.result == VFW_E_NOT_CONNECTED) {
      auto* renderer = quorvel::dshow::newVideoRenderer();
      ASSERT_EQ(internal->addFilter(renderer, nullptr), S_OK);
      // Drops the creation reference; from here on the graph keeps the renderer alive.
      renderer->Release();
    }
    EXPECT_EQ(window->put_Owner(0), s.result);
    EXPECT_EQ(window->put_WindowStyle(WS_CHILD), s.result);
    EXPECT_EQ(window->SetWindowPosition(0, 0, 10, 10), s.result);
    EXPECT_EQ(window->NotifyOwnerMessage(0, WM_DISPLAYCHANGE, 0, 0), s.result);
    EXPECT_EQ(window->put_Visible(OAFALSE), s.result);
    EXPECT_EQ(window->GetWindowPosition(&left, &top, &width, &height), s.result);
    // The OR is zero only if all four values are.
    EXPECT_EQ(left | top | width | height, 0) << "a failed call leaves its out-parameters empty";
  }
  window->Release();
}

TEST_F(Graph, RunPausesAStoppedGraphFirstAndStopReturnsToStopped) {
  IBaseFilter* grabber = make(CLSID_SampleGrabber);
  ASSERT_EQ(graph->AddFilter(grabber, nullptr), S_OK);
  IMediaControl* control = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  traceHere();
  struct Step {
    HRESULT (IMediaControl::*call)();
    FILTER_STATE state;
  } steps[] = {{&IMediaControl::Run, State_Running},
               {&IMediaControl::Run, State_Running},
               {&IMediaControl::Pause, State_Paused},
               {&IMediaControl::Stop, State_Stopped},
               {&IMediaControl::Stop, State_Stopped}};
  for (const Step& s : steps) {
    EXPECT_EQ((control->*s.call)(), S_OK);
    // No filter state has the value -1, so a GetState that wrote nothing would be noticed.
    OAFilterState state = -1;
    // With a time-out of 0 the call does not wait, so S_OK means that the change of state is
    // already complete.
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, s.state);
    FILTER_STATE filterState;
    // The graph has to pass its state on to its filters, not just remember it.
    EXPECT_EQ(grabber->GetState(0, &filterState), S_OK);
    EXPECT_EQ(filterState, s.state);
  }
  // A second Run or Stop changes nothing and leaves no line.
  std::vector<std::string> lines;
  // Keeps the graph's own lines except those about added filters. Five calls leave three lines,
  // and the first Run shows up as "graph run" alone, with no "graph pause" before it.
  for (const std::string& line : traceLines())
    if (line.rfind("graph ", 0) == 0 && line.find("graph add") != 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"graph run", "graph pause", "graph stop"}));
  control->Release();
}

TEST_F(Graph, NoSampleReachesAFilterOnceRemovedFromARunningGraph) {
  useCameras("[" + camera(32, 24) + "]");
  ToolGraph tool;
  ASSERT_EQ(tool.open(), S_OK);
  HWND owner = ownerWindow();
  ASSERT_EQ(tool.build(owner, 0, 0, 32, 24), S_OK);
  // The grabber must have been receiving before the removal, or an unchanged count afterwards
  // would prove nothing.
  ASSERT_GT(waitForSample(tool.grabber), 0);
  auto* grabber = dynamic_cast<quorvel::dshow::SampleGrabber*>(quorvel::com::objectOf(tool.grabber));
  ASSERT_EQ(tool.graph->RemoveFilter(tool.grabberFilter), S_OK);
  // Read only once RemoveFilter has returned, so a sample that arrived during the removal is
  // already counted and any increase after this point is an error.
  const long long atRemoval = grabber->samplesReceived();
  // The preview branch goes on; by the time it has seen more frames, none of them may
  // have reached the grabber.
  const auto* renderer = quorvel::dshow::graphOf(tool.graph)->videoRenderer();
  const long long seen = renderer->framesReceived();
  // The deadline only keeps a stalled preview from hanging the test; normally three more frames
  // end the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (renderer->framesReceived() < seen + 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(renderer->framesReceived(), seen + 3);
  EXPECT_EQ(grabber->samplesReceived(), atRemoval);
  LONG size = 0;
  // A null buffer asks only for the size. The tool still holds the grabber's interface, so the
  // call is valid, but the removal has disconnected its pins.
  EXPECT_EQ(tool.grabber->GetCurrentBuffer(&size, nullptr), VFW_E_NOT_CONNECTED);
  tool.close();
  DestroyWindow(owner);
}

}  // namespace
