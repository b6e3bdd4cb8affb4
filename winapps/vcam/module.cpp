// The DLL's entry points: one class per configured camera, registered as a device of
// the video input category under the camera's name.
#include <dshow.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "camera_filter.h"
#include "dshow_kit.h"
#include "settings.h"

using namespace quorvel;

namespace {

// A message for whoever is watching: a console's standard error, the debugger.
void tell(const std::string& text) {
  std::fprintf(stderr, "quorvel_vcam: %s\n", text.c_str());
  std::fflush(stderr);
  OutputDebugStringA(("quorvel_vcam: " + text + "\n").c_str());
}

// A refusal of the system's, with its result, so regsvr32's failure always has a reason.
HRESULT tellFailure(const std::string& what, HRESULT hr) {
  char code[16];
  // Eight hex digits and the terminating null take nine of the sixteen bytes.
  std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
  tell(what + " (" + code + ")");
  return hr;
}

// The class factory's callback: it turns the class back into a camera index, and turns standard
// exceptions into E_FAIL so that they do not cross the COM boundary into the host.
HRESULT makeCamera(const CLSID& clsid, IUnknown** made) {
  const int index = vcam::cameraIndex(clsid);
  try {
    // Read afresh for every filter, so a changed file counts from the next graph on.
    const auto list = vcam::loadCameras();
    // Registration and the settings file can disagree. With three cameras registered and two now
    // listed, the third class gives index 2, which is not below 2, so the message names camera 3.
    if (index < 0 || index >= static_cast<int>(list.size())) {
      tell("camera " + std::to_string(index + 1) + " is not in " + vcam::settingsPath());
      return E_FAIL;
    }
    return vcam::createCamera(clsid, list[static_cast<std::size_t>(index)], made);
  } catch (const std::exception& e) {
    tell(e.what());
    return E_FAIL;
  }
}

template <typename T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Every device of ours, registered by any earlier settings file, goes.
void unregisterAll() {
  IFilterMapper2* mapper = nullptr;
  CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                   reinterpret_cast<void**>(&mapper));
  // Goes through every possible index, not the current list: after a cut from five cameras to two,
  // indices 2 to 4 must go as well. Without a mapper the class entries are still removed.
  for (int i = 0; i < vcam::maxCameras; ++i) {
    const CLSID clsid = vcam::cameraClass(i);
    if (mapper) mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, clsid);
    winapps::unregisterServer(clsid);
  }
  release(mapper);
}

// CoInitialize also succeeds with S_FALSE when the thread already has COM, and that call needs its
// CoUninitialize too. A failure, such as a different threading model, must not be balanced.
struct ComScope {
  HRESULT hr = CoInitialize(nullptr);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    vcam::setModule(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (vcam::cameraIndex(clsid) < 0) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new winapps::ClassFactory(clsid, makeCamera);
  const HRESULT hr = factory->QueryInterface(iid, out);
  // Drops the local reference. After a successful QueryInterface the caller's reference keeps the
  // factory alive.
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() { return winapps::moduleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  ComScope com;
  std::vector<cameras::CameraConfig> list;
  try {
    // Loaded before anything is unregistered, so a settings file that throws leaves the earlier
    // registration as it was.
    list = vcam::loadCameras();
  } catch (const std::exception& e) {
    tell(e.what());
    return SELFREG_E_CLASS;
  }
  unregisterAll();
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return tellFailure("cannot create the filter mapper", hr);
  const REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
  for (std::size_t i = 0; i < list.size() && SUCCEEDED(hr); ++i) {
    const CLSID clsid = vcam::cameraClass(static_cast<int>(i));
    const std::wstring name = winapps::widen(vcam::friendlyName(list[i], static_cast<int>(i)));
    hr = winapps::registerServer(clsid, name, vcam::module());
    if (FAILED(hr)) {
      tellFailure("cannot write camera " + std::to_string(i + 1) + "'s class into the registry", hr);
      break;
    }
    const bool yuy2 = list[i].info.format == cameras::PixelFormat::yuy2;
    REGFILTERPINS pin{};
    pin.strName = const_cast<LPWSTR>(L"Capture");
    pin.bOutput = TRUE;
    pin.clsConnectsToFilter = &CLSID_NULL;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &types[yuy2 ? 1 : 0];
    REGFILTER2 filter{};
    // Version 1 makes the mapper read the cPins and rgPins members of the union.
    filter.dwVersion = 1;
    // This merit keeps automatic graph building from picking the camera; applications find it by
    // listing the category.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins = 1;
    filter.rgPins = &pin;
    hr = mapper->RegisterFilter(clsid, name.c_str(), nullptr, &CLSID_VideoInputDeviceCategory, nullptr, &filter);
    if (FAILED(hr)) tellFailure("cannot register camera " + std::to_string(i + 1) + " in the video input category", hr);
  }
  release(mapper);
  // All or nothing: if the third camera fails, the first two are removed too, and hr still carries
  // the failure to the caller.
  if (FAILED(hr)) unregisterAll();
  return hr;
}

STDAPI DllUnregisterServer() {
  // unregisterAll creates a COM object, so COM must be up first.
  ComScope com;
  unregisterAll();
  return S_OK;
}
