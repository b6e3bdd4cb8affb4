// CoCreateInstance over the layer's classes. The table is written out here, not
// filled by static initialisers, which a static library would drop with the object
// files nobody else refers to.
#include <new>
#include <string>

#include "com/apartment.h"
#include "com/device_enumerator.h"
#include "com/faults.h"
#include "com/guid_names.h"
#include "com/object.h"
#include "com/trace.h"
#include "dshow/factories.h"
#include "quorvel/machine/system.h"
#include "quorvel/posix/devenum.h"

namespace {

using Factory = HRESULT (*)(REFIID, void**);

// Pairs a class name with the function that makes its objects. factoryFor compares names as exact
// text, so a new row must spell its name just as guidName returns it or it will never be found.
struct RegisteredClass {
  const char* name;  // as guid_names.cpp knows it
  Factory create;
};

const RegisteredClass classes[] = {
    {"CLSID_SystemDeviceEnum", quorvel::com::createSystemDeviceEnum},
    {"CLSID_FilterGraph", quorvel::dshow::createFilterGraph},
    {"CLSID_CaptureGraphBuilder2", quorvel::dshow::createCaptureGraphBuilder},
    {"CLSID_SampleGrabber", quorvel::dshow::createSampleGrabber},
    {"CLSID_NullRenderer", quorvel::dshow::createNullRenderer},
    {"CLSID_DVVideoEnc", quorvel::dshow::createDvEncoder},
    {"CLSID_DVVideoCodec", quorvel::dshow::createDvDecoder},
    {"CLSID_OverlayMixer", quorvel::dshow::createOverlayMixer},
};

// Goes from CLSID to name, then from name to factory. Null covers both a class the scenario takes
// away and one with no row here, so callers answer the two alike. A GUID that has no name arrives
// in its registry form, such as "{56A8...}", and matches no row.
Factory factoryFor(REFCLSID clsid) {
  const std::string name = quorvel::com::guidName(clsid);
  // A machine whose scenario lacks the class answers as Windows does for one never
  // registered.
  if (quorvel::machine::classMissing(name)) return nullptr;
  for (const RegisteredClass& c : classes)
    if (name == c.name) return c.create;
  return nullptr;
}

// The order of the checks decides which error wins when several apply: null ppv, thread not in an
// apartment, injected failure, unknown class or wrong context, then aggregation. An unknown class
// asked for with an outer object therefore gives REGDB_E_CLASSNOTREG, not CLASS_E_NOAGGREGATION.
// From the second step on, *ppv is already null.
HRESULT create(REFCLSID rclsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!quorvel::com::threadInitialised()) return CO_E_NOTINITIALIZED;
  HRESULT injected = S_OK;
  // Asked after the apartment check, so a call turned away there is not put to the fault lookup. A
  // success code is kept in injected until the object has been made.
  const bool fault = quorvel::com::injectedResult("CoCreateInstance:" + quorvel::com::guidName(rclsid), &injected);
  if (fault && FAILED(injected)) return injected;
  // Every class here is an in-process server; asked only for another kind, there is none.
  const Factory factory = factoryFor(rclsid);
  // The context is a bit mask: CLSCTX_ALL passes because it includes the in-process bit, while
  // CLSCTX_LOCAL_SERVER alone does not.
  if (!factory || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = E_UNEXPECTED;
  // Exceptions must not cross the COM boundary, and factories can throw: createSystemDeviceEnum,
  // for one, uses plain new.
  try {
    hr = factory(riid, ppv);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // A factory that fails may already have written to *ppv, so it is cleared again before
  // returning.
  if (FAILED(hr)) {
    *ppv = nullptr;
    return hr;
  }
  // An injected success such as S_FALSE replaces only a success; a factory's own failure has
  // already been returned above.
  return fault ? injected : hr;
}

// A class object hands out instances of its one class, as CoCreateInstance would.
class ClassFactory : public quorvel::com::Implements<IClassFactory> {
 public:
  ClassFactory(std::string name, Factory create)
      : Implements("ClassFactory"), name_(std::move(name)), create_(create) {}
  // Calls the stored factory directly, with the same exception handling and clearing of *ppv as
  // create. The apartment check and the fault lookup belong to classObject and are not repeated
  // for each instance.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      const HRESULT hr = create_(riid, ppv);
      if (FAILED(hr)) *ppv = nullptr;
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 protected:
  void* findInterface(REFIID iid) override {
    return IsEqualGUID(iid, IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
  }

 private:
  std::string name_;
  Factory create_;
};

HRESULT classObject(REFCLSID rclsid, DWORD context, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!quorvel::com::threadInitialised()) return CO_E_NOTINITIALIZED;
  HRESULT injected = S_OK;
  if (quorvel::com::injectedResult("CoGetClassObject:" + quorvel::com::guidName(rclsid), &injected) && FAILED(injected))
    return injected;
  const Factory factory = factoryFor(rclsid);
  if (!factory || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  ClassFactory* object = nullptr;
  try {
    object = new ClassFactory(quorvel::com::guidName(rclsid), factory);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The object starts with one reference. If the query succeeds the count goes 1, 2, then 1 after
  // Release, leaving the caller's; if it fails, Release takes it to 0 and the object is torn down.
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  const HRESULT hr = classObject(rclsid, dwClsContext, riid, ppv);
  if (quorvel::com::tracing())
    quorvel::com::trace("com CoGetClassObject " + quorvel::com::guidName(rclsid) + " " + quorvel::com::guidName(riid) +
                        " " + quorvel::com::hexResult(hr));
  return hr;
}

// create has many early returns; wrapping it here gives one trace line per call with the final
// result, rejected calls included.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  const HRESULT hr = create(rclsid, pUnkOuter, dwClsContext, riid, ppv);
  if (quorvel::com::tracing())
    quorvel::com::trace("com CoCreateInstance " + quorvel::com::guidName(rclsid) + " " + quorvel::com::guidName(riid) +
                        " " + quorvel::com::hexResult(hr));
  return hr;
}
