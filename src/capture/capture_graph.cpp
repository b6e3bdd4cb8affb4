#include "capture/capture_graph.h"

#include <cstring>

#include "capture/camera_list.h"
#include "capture/check_hr.h"
#include "capture/com_sites.h"
#include "capture/graph_guard.h"
#include "capture/pins.h"
#include "display/colour_key.h"
#include "display/key_path.h"
#include "display/soft_key.h"
#include "lifecycle/app_state.h"
#include "lifecycle/run_log.h"

CaptureGraph captureGraph;

namespace {

template <class Interface>
void releaseField(Interface*& field) {
  if (!field) return;
  Interface* held = field;
  field = nullptr;  // empty before the call: a box inside Release's caller never sees it
  held->Release();
}

// One filter of the graph: created into its field, then added under its name.
int addNamedFilter(REFCLSID classId, IBaseFilter*& field, const wchar_t* name, int createSite, int addSite) {
  if (!checkHr(createInstance(classId, IID_IBaseFilter, field), createSite)) return 0;
  return checkHr(captureGraph.graph->AddFilter(field, name), addSite);
}

int addSampleGrabber() {
  CaptureGraph& g = captureGraph;
  if (!addNamedFilter(CLSID_SampleGrabber, g.grabberFilter, L"Sample Grabber", site::grabberCreate, site::grabberAdd))
    return 0;
  g.grabber = nullptr;
  if (!checkHr(g.grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&g.grabber)),
               site::grabberQuery))
    return 0;

  // 24-bit RGB and nothing else fixed: the grabber takes any size and format block.
  AM_MEDIA_TYPE mediaType;
  std::memset(&mediaType, 0, sizeof mediaType);
  mediaType.majortype = MEDIATYPE_Video;
  mediaType.subtype = MEDIASUBTYPE_RGB24;
  if (!checkHr(g.grabber->SetMediaType(&mediaType), site::grabberMediaType)) return 0;
  if (!checkHr(g.grabber->SetOneShot(FALSE), site::grabberOneShot)) return 0;
  return checkHr(g.grabber->SetBufferSamples(TRUE), site::grabberBufferSamples);
}

int addNullRenderer() {
  return addNamedFilter(CLSID_NullRenderer, captureGraph.nullRenderer, L"Null Renderer", site::nullRendererCreate,
                        site::nullRendererAdd);
}

// Never connected by us: they are in the graph so that its connection search can
// use them when a camera delivers DV.
int addDvFilters() {
  if (!addNamedFilter(CLSID_DVVideoEnc, captureGraph.dvEncoder, L"DV Video Encoder", site::dvEncoderCreate,
                      site::dvEncoderAdd))
    return 0;
  return addNamedFilter(CLSID_DVVideoCodec, captureGraph.dvDecoder, L"DV Video Decoder", site::dvDecoderCreate,
                        site::dvDecoderAdd);
}

int addOverlayMixer() {
  return addNamedFilter(CLSID_OverlayMixer, captureGraph.overlayMixer, L"Overlay Mixer", site::overlayMixerCreate,
                        site::overlayMixerAdd);
}

int renderCaptureBranch() {
  CaptureGraph& g = captureGraph;
  return checkHr(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.captureFilter, g.grabberFilter,
                                         g.nullRenderer),
                 site::captureBranch);
}

int renderBranches() {
  CaptureGraph& g = captureGraph;
  if (!renderCaptureBranch()) return 0;
  // No sink: the builder puts its default video renderer behind the mixer, and that
  // renderer's window is the graph's only video window.
  return checkHr(
      g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g.captureFilter, g.overlayMixer, nullptr),
      site::previewBranch);
}

int showVideo(HWND owner, int x, int y, int width, int height) {
  CaptureGraph& g = captureGraph;
  g.videoWindow = nullptr;
  if (!checkHr(g.graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&g.videoWindow)),
               site::videoWindowQuery))
    return 0;
  if (!checkHr(g.videoWindow->put_Owner(reinterpret_cast<OAHWND>(owner)), site::videoWindowOwner)) return 0;
  if (!checkHr(g.videoWindow->put_WindowStyle(WS_CHILD), site::videoWindowStyle)) return 0;
  return checkHr(g.videoWindow->SetWindowPosition(x, y, width, height), site::videoWindowPosition);
}

int runGraph() {
  CaptureGraph& g = captureGraph;
  g.mediaControl = nullptr;
  if (!checkHr(g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.mediaControl)),
               site::mediaControlQuery))
    return 0;
  return checkHr(g.mediaControl->Run(), site::mediaControlRun);  // S_FALSE: still starting, which is fine
}

// Removing a filter puts the graph's enumerator out of step, so it starts over after
// every removal. A filter the graph refuses to let go stays where it is and the walk
// moves past it: starting over would meet it again and again, for ever. The filters
// left behind go with the graph when it is released.
void removeAllFilters() {
  IEnumFilters* filters = nullptr;
  if (!checkHr(captureGraph.graph->EnumFilters(&filters), site::filtersEnum)) return;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    if (SUCCEEDED(captureGraph.graph->RemoveFilter(filter))) filters->Reset();
    filter->Release();
    filter = nullptr;
  }
  filters->Release();
}

// For the log only, so nothing here shows a box or changes what the build does.
void logGraph(int deviceIndex, KeyPath path) {
  char name[256] = "";
  const LRESULT length = SendMessageA(appState.cameraList, CB_GETLBTEXTLEN, static_cast<WPARAM>(deviceIndex), 0);
  if (length >= 0 && length < static_cast<LRESULT>(sizeof name))
    SendMessageA(appState.cameraList, CB_GETLBTEXT, static_cast<WPARAM>(deviceIndex), reinterpret_cast<LPARAM>(name));
  logLine("graph: camera %d \"%s\", %s path: %s", deviceIndex, name, path == softKeyPath ? "software" : "classic",
          keyPathReason(path));
}

void logFormat(int frameWidth, int frameHeight) {
  AM_MEDIA_TYPE type;
  std::memset(&type, 0, sizeof type);
  REFERENCE_TIME interval = 0;
  if (captureGraph.grabber->GetConnectedMediaType(&type) >= 0) {
    if (type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER))
      interval = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    releaseMediaType(&type);
  }
  if (interval > 0)
    logLine("camera format: %dx%d RGB24, %.2f frames a second", frameWidth, frameHeight,
            1e7 / static_cast<double>(interval));
  else
    logLine("camera format: %dx%d RGB24, rate not given", frameWidth, frameHeight);
}

}  // namespace

int openGraph() {
  std::memset(&captureGraph, 0, sizeof captureGraph);
  CoInitialize(nullptr);
  return checkHr(createInstance(CLSID_FilterGraph, IID_IGraphBuilder, captureGraph.graph), site::graphCreate);
}

int buildGraph(HWND owner, int deviceIndex, DWORD colourKey, int x, int y, int width, int height, INT* frameWidth,
               INT* frameHeight) {
  CaptureGraph& g = captureGraph;
  if (!g.graph) return 0;
  const GraphGuard guard;
  if (!checkHr(createInstance(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, g.builder), site::builderCreate))
    return 0;
  if (!checkHr(g.builder->SetFiltergraph(g.graph), site::builderSetGraph)) return 0;
  // Decided afresh for every graph, before any of it exists.
  const KeyPath path = chooseKeyPath();
  if (runLogOpen()) logGraph(deviceIndex, path);
  if (!selectCamera(deviceIndex)) return 0;
  if (!addSampleGrabber()) return 0;
  if (!addNullRenderer()) return 0;
  if (!addDvFilters()) return 0;
  if (path == softKeyPath) {
    // No preview branch: the popup is composed from the grabber's frames, and the
    // graph has no renderer and so no video window.
    if (!renderCaptureBranch()) return 0;
    if (!readFilterFrameSize(g.grabberFilter, PINDIR_INPUT, frameWidth, frameHeight)) return 0;
    if (!startSoftKey(owner, colourKey, x, y, width, height, *frameWidth, *frameHeight)) return 0;
    if (runLogOpen()) logFormat(*frameWidth, *frameHeight);
    return runGraph();
  }
  if (!addOverlayMixer()) return 0;
  if (!renderBranches()) return 0;

  // A failed colour key shows its box and the build goes on. That box is the one place
  // where the build continues after a modal loop, and a command handled in it may have
  // torn the graph down: then there is nothing left to build on.
  applyColorKey(colourKey);
  if (guard.graphChanged()) return 0;

  if (!readFilterFrameSize(g.grabberFilter, PINDIR_INPUT, frameWidth, frameHeight)) return 0;
  if (!showVideo(owner, x, y, width, height)) return 0;
  if (runLogOpen()) logFormat(*frameWidth, *frameHeight);
  return runGraph();
}

int repositionVideo(HWND owner, int x, int y, int width, int height) {
  if (softKey.active) return fitSoftKey(owner, x, y, width, height);
  IVideoWindow* video = captureGraph.videoWindow;
  if (!video) return 0;
  if (!checkHr(video->SetWindowPosition(x, y, width, height), site::fitViewPosition)) return 0;
  // As if the owner had received WM_DISPLAYCHANGE and passed it on: the renderer
  // re-reads where its window now lies.
  return checkHr(video->NotifyOwnerMessage(reinterpret_cast<OAHWND>(owner), WM_DISPLAYCHANGE, 0, 0),
                 site::fitViewNotify);
}

int queryFrameBytes(LONG* size) {
  if (!captureGraph.grabber) return 0;
  return captureGraph.grabber->GetCurrentBuffer(size, nullptr) >= 0;
}

int copyCurrentFrame(BYTE* buffer, LONG size) {
  if (!captureGraph.grabber) return 0;
  LONG copied = size;  // the grabber writes back what it copied; nobody needs it
  return captureGraph.grabber->GetCurrentBuffer(&copied, reinterpret_cast<LONG*>(buffer)) >= 0;
}

void teardownGraph() {
  CaptureGraph& g = captureGraph;
  const GraphGuard guard;
  noteGraphTornDown();
  stopSoftKey();  // no composition may reach the grabber once it goes
  if (g.mediaControl) {
    IMediaControl* control = g.mediaControl;
    control->Stop();
    releaseField(g.mediaControl);
  }
  if (g.videoWindow) {
    IVideoWindow* video = g.videoWindow;
    video->put_Visible(OAFALSE);
    video->put_Owner(0);  // the window must not outlive its owner's interest in it
    releaseField(g.videoWindow);
  }
  releaseField(g.overlayMixer);
  releaseField(g.dvDecoder);
  releaseField(g.dvEncoder);
  releaseField(g.nullRenderer);
  releaseField(g.grabber);
  releaseField(g.grabberFilter);
  releaseField(g.captureFilter);
  if (g.graph) removeAllFilters();
  releaseField(g.builder);
}

void closeGraph() {
  noteGraphTornDown();
  releaseField(captureGraph.graph);
  // The camera list's enumerators are held to the end of the run; they go with COM.
  releaseField(captureGraph.cameraEnum);
  releaseField(captureGraph.deviceEnum);
  CoUninitialize();
}
