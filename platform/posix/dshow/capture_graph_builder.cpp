// The capture graph builder: renders a camera's stream of one category through an
// optional middle filter to a sink, or to a new video renderer when there is none.
//
// A camera without a preview pin gets a Smart Tee for PIN_CATEGORY_PREVIEW, and the
// call answers VFW_S_NOPREVIEWPIN. When the capture pin already feeds something (the
// capture branch was rendered first), the tee goes in between: the capture pin then
// feeds the tee, and the tee's capture output feeds what the pin fed before, with the
// same media type. A later PIN_CATEGORY_CAPTURE uses the tee's capture output.
#include "dshow/factories.h"
#include "dshow/filter.h"
#include "dshow/filter_graph.h"
#include "dshow/filters.h"
#include "dshow/video_renderer.h"

namespace quorvel::dshow {
namespace {

Pin* firstFree(const Filter& filter, PIN_DIRECTION direction) {
  for (Pin* pin : filter.pins())
    if (pin->direction() == direction && !pin->connected()) return pin;
  return nullptr;
}

bool carries(const Pin& pin, const GUID* majorType) {
  if (!majorType) return true;
  for (const MediaType& t : pin.proposals())
    if (t.major == *majorType) return true;
  return false;
}

// The tee the pin feeds, if it feeds one.
Filter* teeBehind(const Pin& pin) {
  Filter* next = pin.connected() ? pin.peer()->filter() : nullptr;
  return next && next->classId() == CLSID_SmartTee ? next : nullptr;
}

Pin* teeOutput(const Filter& tee, REFGUID category) {
  for (Pin* pin : tee.pins())
    if (pin->direction() == PINDIR_OUTPUT && pin->category() == category && !pin->connected()) return pin;
  return nullptr;
}

class CaptureGraphBuilder final : public com::Implements<ICaptureGraphBuilder2> {
 public:
  CaptureGraphBuilder() : com::Implements<ICaptureGraphBuilder2>("Capture Graph Builder") {}

  HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* pfg) override {
    const Fault fault("ICaptureGraphBuilder2::SetFiltergraph");
    if (fault.fails()) return fault.code();
    if (!pfg) return E_POINTER;
    if (graph_) return E_UNEXPECTED;
    FilterGraph* graph = graphOf(pfg);
    if (!graph) return E_INVALIDARG;
    graph_ = addRef(graph);
    return fault.answer(S_OK);
  }

  HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** ppfg) override {
    if (!ppfg) return E_POINTER;
    *ppfg = addRef<IGraphBuilder>(ensureGraph());
    return S_OK;
  }

  // Capture files are not written on this host.
  HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** ppf,
                                              IFileSinkFilter** ppSink) override {
    if (ppf) *ppf = nullptr;
    if (ppSink) *ppSink = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                                          void** ppint) override {
    if (!ppint) return E_POINTER;
    *ppint = nullptr;
    Filter* filter = filterOf(pf);
    if (!filter) return pf ? E_NOINTERFACE : E_POINTER;
    if (!pCategory && SUCCEEDED(com::queryQuietly(static_cast<IBaseFilter*>(filter), riid, ppint))) return S_OK;
    for (Pin* pin : filter->pins()) {
      if (pCategory && pin->category() != *pCategory) continue;
      if (!carries(*pin, pType)) continue;
      if (SUCCEEDED(com::queryQuietly(static_cast<IPin*>(pin), riid, ppint))) return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                         IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) override {
    const Fault fault("ICaptureGraphBuilder2::RenderStream");
    if (fault.fails()) return fault.code();
    if (!pSource) return E_POINTER;
    return fault.answer(render(pCategory, pType, pSource, pfCompressor, pfRenderer));
  }

  // Stream control (start and stop times per pin) is not part of this host's graphs.
  HRESULT STDMETHODCALLTYPE ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                                          WORD, WORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR, unsigned long long) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                                    BOOL fUnconnected, int num, IPin** ppPin) override {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    Filter* filter = filterOf(pSource);
    if (!filter) return pSource ? E_INVALIDARG : E_POINTER;
    for (Pin* pin : filter->pins()) {
      if (pin->direction() != pindir || (fUnconnected && pin->connected())) continue;
      if (pCategory && pin->category() != *pCategory) continue;
      if (!carries(*pin, pType)) continue;
      if (num-- == 0) {
        *ppPin = addRef<IPin>(pin);
        return S_OK;
      }
    }
    return E_FAIL;
  }

 private:
  void* findInterface(REFIID iid) override {
    return iid == IID_ICaptureGraphBuilder2 ? static_cast<ICaptureGraphBuilder2*>(this) : nullptr;
  }
  void teardown() override { releaseAndClear(graph_); }

  // Without SetFiltergraph the builder has a graph of its own, which holds none of the
  // caller's filters.
  FilterGraph* ensureGraph() {
    if (!graph_) {
      IGraphBuilder* own = nullptr;
      if (SUCCEEDED(createFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&own)))) graph_ = graphOf(own);
    }
    return graph_;
  }

  HRESULT render(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* middleFilter,
                 IBaseFilter* sinkFilter) {
    FilterGraph* graph = ensureGraph();
    if (!graph) return E_UNEXPECTED;
    Pin* start = pinOf(source);
    Filter* sourceFilter = start ? start->filter() : filterOf(source);
    Filter* middle = filterOf(middleFilter);
    Filter* sink = filterOf(sinkFilter);
    if (!sourceFilter || (middleFilter && !middle) || (sinkFilter && !sink)) return E_INVALIDARG;
    if (!graph->contains(sourceFilter) || (middle && !graph->contains(middle)) || (sink && !graph->contains(sink)))
      return VFW_E_NOT_IN_GRAPH;

    std::lock_guard<std::recursive_mutex> lock(graph->streamLock());
    bool teePreview = false;
    if (!start) {
      const HRESULT hr = sourcePin(*graph, *sourceFilter, category, type, &start, &teePreview);
      if (FAILED(hr)) return hr;
    }
    const HRESULT done = teePreview ? VFW_S_NOPREVIEWPIN : S_OK;

    Pin* current = start;
    Pin* middleInput = nullptr;
    if (middle) {
      middleInput = firstFree(*middle, PINDIR_INPUT);
      if (!middleInput) return VFW_E_NOT_FOUND;
      const HRESULT hr = graph->connectPins(current, middleInput);
      if (FAILED(hr)) return hr;
      current = firstFree(*middle, PINDIR_OUTPUT);
      if (!current) {
        if (!sink) return done;
        middleInput->breakConnection();
        return VFW_E_NOT_FOUND;
      }
    }

    VideoRenderer* made = nullptr;
    if (!sink) {
      made = newVideoRenderer();
      if (FAILED(graph->addFilter(made, nullptr))) {
        made->Release();
        return E_FAIL;
      }
      sink = made;
    }
    Pin* sinkInput = firstFree(*sink, PINDIR_INPUT);
    HRESULT hr = sinkInput ? graph->connectPins(current, sinkInput) : VFW_E_NOT_FOUND;
    if (FAILED(hr)) {
      if (middleInput && middleInput->connected()) middleInput->breakConnection();
      if (made) graph->removeFilter(made);
    }
    if (made) made->Release();
    return FAILED(hr) ? hr : done;
  }

  // The source's output of that category and type that is still free; a tee's output
  // when the pin already feeds a tee; a new tee for a preview the camera lacks.
  HRESULT sourcePin(FilterGraph& graph, Filter& source, const GUID* category, const GUID* type, Pin** found,
                    bool* teePreview) {
    std::vector<Pin*> matching;
    for (Pin* pin : source.pins())
      if (pin->direction() == PINDIR_OUTPUT && (!category || pin->category() == *category) && carries(*pin, type))
        matching.push_back(pin);
    for (Pin* pin : matching)
      if (!pin->connected()) return *found = pin, S_OK;
    for (Pin* pin : matching)
      if (Filter* tee = teeBehind(*pin))
        if (Pin* out = teeOutput(*tee, pin->category())) return *found = out, S_OK;
    if (!matching.empty() || !category || *category != PIN_CATEGORY_PREVIEW) return VFW_E_NOT_FOUND;

    Pin* capture = nullptr;
    for (Pin* pin : source.pins())
      if (pin->direction() == PINDIR_OUTPUT && pin->category() == PIN_CATEGORY_CAPTURE && carries(*pin, type))
        capture = capture ? capture : pin;
    if (!capture) return VFW_E_NOT_FOUND;
    Filter* tee = teeBehind(*capture);
    if (!tee) {
      const HRESULT hr = insertTee(graph, *capture, &tee);
      if (FAILED(hr)) return hr;
    }
    Pin* preview = teeOutput(*tee, PIN_CATEGORY_PREVIEW);
    if (!preview) return VFW_E_NOT_FOUND;
    *teePreview = true;
    *found = preview;
    return S_OK;
  }

  HRESULT insertTee(FilterGraph& graph, Pin& capture, Filter** teeOut) {
    Filter* tee = newSmartTee();
    HRESULT hr = graph.addFilter(tee, nullptr);
    if (FAILED(hr)) {
      tee->Release();
      return hr;
    }
    Pin* teeInput = firstFree(*tee, PINDIR_INPUT);
    Pin* downstream = capture.peer();
    AM_MEDIA_TYPE oldType{};
    if (downstream) {
      downstream->AddRef();
      capture.connectionType().copyTo(&oldType);
      capture.breakConnection();
    }
    hr = capture.connectTo(teeInput, nullptr);
    if (SUCCEEDED(hr) && downstream) hr = teeOutput(*tee, PIN_CATEGORY_CAPTURE)->connectTo(downstream, &oldType);
    if (FAILED(hr)) {
      // Back to what was there before.
      graph.removeFilter(tee);
      if (downstream) capture.connectTo(downstream, &oldType);
    }
    if (downstream) {
      freeMediaType(oldType);
      downstream->Release();
    }
    tee->Release();
    if (FAILED(hr)) return hr;
    *teeOut = tee;
    return S_OK;
  }

  FilterGraph* graph_ = nullptr;
};

}  // namespace

HRESULT createCaptureGraphBuilder(REFIID iid, void** object) { return createObject<CaptureGraphBuilder>(iid, object); }

}  // namespace quorvel::dshow
