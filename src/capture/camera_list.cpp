// The camera list: DirectShow's video input devices, by name, in the enumerator's
// order, so an entry's position is the device's position.
#include "capture/camera_list.h"

#include "capture/capture_graph.h"
#include "capture/check_hr.h"
#include "capture/com_sites.h"
#include "capture/graph_guard.h"
#include "lifecycle/app_state.h"
#include "lifecycle/report_error.h"
#include "lifecycle/shutdown.h"
#include "tracking/tracker.h"

namespace {

// The device's friendly name into `name`, which the caller clears; 0 when the device
// has no readable name.
int readFriendlyName(IMoniker* moniker, VARIANT* name) {
  IPropertyBag* bag = nullptr;
  int named = 0;
  if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)) >= 0 && bag) {
    named = bag->Read(L"FriendlyName", name, nullptr) >= 0;
  }
  if (bag) bag->Release();
  return named;
}

}  // namespace

int listCameras(HWND combobox) {
  CaptureGraph& g = captureGraph;
  const HRESULT created = createInstance(CLSID_SystemDeviceEnum, IID_ICreateDevEnum, g.deviceEnum);
  if (!checkHr(created, site::deviceEnumCreate)) return 0;
  if (created == S_FALSE) {
    reportError("PC camera not found");
    return 0;
  }

  // S_FALSE here means an empty category, with no enumerator at all.
  g.cameraEnum = nullptr;
  const HRESULT listed = g.deviceEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &g.cameraEnum, 0);
  if (!checkHr(listed, site::cameraEnumCreate)) return 0;
  if (listed == S_FALSE || !g.cameraEnum) {
    reportError("PC camera not found");
    return 0;
  }

  VARIANT name;
  VariantInit(&name);
  int namedCount = 0;
  IMoniker* moniker = nullptr;
  while (g.cameraEnum->Next(1, &moniker, nullptr) == S_OK) {
    if (readFriendlyName(moniker, &name)) {
      SendMessageW(combobox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.bstrVal));
      ++namedCount;
      VariantClear(&name);
    } else {
      // A nameless device keeps its place, so the entries after it still match.
      SendMessageW(combobox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"???"));
    }
    moniker->Release();
    moniker = nullptr;
  }

  if (namedCount == 0) {
    reportError("available PC camera not found");
    return 0;
  }
  SendMessageW(combobox, CB_SETCURSEL, 0, 0);
  return 1;
}

int selectCamera(int index) {
  CaptureGraph& g = captureGraph;
  if (!g.cameraEnum || !g.graph) return 0;
  g.cameraEnum->Reset();
  if (index != 0 && g.cameraEnum->Skip(static_cast<ULONG>(index)) != S_OK) {
    showHr(static_cast<DWORD>(index), site::cameraSkip);
    reportError("PC camera not available");
    return 0;
  }

  IMoniker* moniker = nullptr;
  if (g.cameraEnum->Next(1, &moniker, nullptr) != S_OK || !moniker) {
    if (moniker) moniker->Release();
    reportError("PC camera not available");
    return 0;
  }

  g.captureFilter = nullptr;
  int result =
      checkHr(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&g.captureFilter)),
              site::cameraBind);
  if (result) result = checkHr(g.graph->AddFilter(g.captureFilter, L"Capture Filter"), site::cameraAdd);
  moniker->Release();
  return result;
}

int switchCamera() {
  // A selection made in a box that a build or teardown is showing waits for nothing:
  // it is dropped, and the graph being built stays the one in use.
  if (graphBusy()) return 1;

  freeFrameBuffers();
  teardownGraph();
  const int index = static_cast<int>(SendMessageA(appState.cameraList, CB_GETCURSEL, 0, 0));
  if (!buildGraph(appState.videoOwner, index, static_cast<DWORD>(appState.colourKey), 0, 0, appState.viewWidth,
                  appState.viewHeight, &appState.frameWidth, &appState.frameHeight))
    return 0;
  resetContinuity();
  sizeTracker(appState.frameWidth, appState.frameHeight);
  return 1;
}
