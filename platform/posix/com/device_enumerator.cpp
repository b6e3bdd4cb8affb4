// ICreateDevEnum: the video input category holds the scenario's cameras in device
// order; every other category, and an empty one, answers S_FALSE with no enumerator,
// which is why callers test for S_OK.
#include "com/device_enumerator.h"

#include "com/faults.h"
#include "com/object.h"
#include "quorvel/machine/cameras.h"

namespace quorvel::com {
namespace {

DeviceList scenarioCameras() {
  auto devices = std::make_shared<std::vector<Device>>();
  const std::size_t count = cameras::cameraCount();
  for (std::size_t i = 0; i < count; ++i) devices->push_back({i, cameras::cameraInfo(i).name});
  return devices;
}

class SystemDeviceEnum final : public Implements<ICreateDevEnum> {
 public:
  SystemDeviceEnum() : Implements("System Device Enumerator") {}

  HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("ICreateDevEnum::CreateClassEnumerator", &injected);
    if (fault && FAILED(injected)) return injected;
    if (category != CLSID_VideoInputDeviceCategory) return S_FALSE;
    DeviceList devices = scenarioCameras();
    if (devices->empty()) return S_FALSE;
    *out = newMonikerEnum(std::move(devices), 0);
    return fault ? injected : S_OK;
  }

 private:
  void* findInterface(REFIID iid) override {
    return iid == IID_ICreateDevEnum ? static_cast<ICreateDevEnum*>(this) : nullptr;
  }
};

}  // namespace

HRESULT createSystemDeviceEnum(REFIID iid, void** object) {
  auto* e = new SystemDeviceEnum;
  const HRESULT hr = e->queryInterfaceQuietly(iid, object);
  e->Release();
  return hr;
}

}  // namespace quorvel::com
