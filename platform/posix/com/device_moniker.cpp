// A camera's moniker: its storage is the property bag with the camera's name, its
// object the camera's capture filter.
#include "com/device_enumerator.h"
#include "com/faults.h"
#include "com/object.h"
#include "dshow/factories.h"

namespace quorvel::com {
namespace {

// Keeps its own copy of the Device, so it stays usable after the enumerator and its list are gone.
// Both Bind methods ignore the bind context and the left moniker.
class DeviceMoniker final : public Implements<IMoniker> {
 public:
  explicit DeviceMoniker(const Device& device) : Implements(device.name.value_or("")), device_(device) {}

  // The camera is picked by its index, not its name, so two cameras with the same name still bind
  // to different filters.
  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IMoniker::BindToObject", &injected);
    if (fault && FAILED(injected)) return injected;
    const HRESULT hr = dshow::createCaptureFilter(device_.index, iid, out);
    if (FAILED(hr)) {
      *out = nullptr;
      return hr;
    }
    return fault ? injected : hr;
  }

  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IMoniker::BindToStorage", &injected);
    if (fault && FAILED(injected)) return injected;
    IPropertyBag* bag = newDevicePropertyBag(device_);
    // The quiet query keeps this internal step out of the "QueryInterface:" faults. Releasing the
    // bag afterwards leaves the caller's reference on success and destroys the bag when the
    // interface is not supported.
    const HRESULT hr = queryQuietly(bag, iid, out);
    bag->Release();
    if (FAILED(hr)) return hr;
    return fault ? injected : hr;
  }

 private:
  void* findInterface(REFIID iid) override { return iid == IID_IMoniker ? static_cast<IMoniker*>(this) : nullptr; }
  // The destructor never runs, so the name's memory is let go here.
  void teardown() override { device_.name.reset(); }

  Device device_;
};

}  // namespace

IMoniker* newDeviceMoniker(const Device& device) { return new DeviceMoniker(device); }

}  // namespace quorvel::com
