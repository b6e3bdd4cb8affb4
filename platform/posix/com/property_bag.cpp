// A camera's property bag. The one property it holds is "FriendlyName". A camera whose
// name cannot be read answers as a device whose registry key lacks the value does:
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002, with the VARIANT untouched.
#include <cwctype>

#include "com/device_enumerator.h"
#include "com/faults.h"
#include "com/object.h"
#include "com/wide_text.h"

namespace quorvel::com {
namespace {

// Property names are registry value names, which ignore case.
bool sameName(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

class DevicePropertyBag final : public Implements<IPropertyBag> {
 public:
  explicit DevicePropertyBag(const Device& device) : Implements(device.name.value_or("")), name_(device.name) {}

  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR property, VARIANT* value, IErrorLog*) override {
    if (!property || !value) return E_POINTER;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IPropertyBag::Read", &injected);
    if (fault && FAILED(injected)) return injected;
    if (!sameName(property, L"FriendlyName") || !name_) return HRESULT_FROM_WIN32(2L);
    // The caller may leave the type to the bag or ask for the string it is; what the
    // VARIANT held on the way in is a type request, not something to free.
    if (value->vt != VT_EMPTY && value->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    const std::wstring wide = wideFromUtf8(*name_);
    BSTR text = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    if (!text) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return fault ? injected : S_OK;
  }

  // The device list is the scenario's, and the tool never writes to it.
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  void* findInterface(REFIID iid) override {
    return iid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
  }
  void teardown() override { name_.reset(); }

  std::optional<std::string> name_;
};

}  // namespace

IPropertyBag* newDevicePropertyBag(const Device& device) { return new DevicePropertyBag(device); }

}  // namespace quorvel::com
