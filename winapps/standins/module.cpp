// The stand-ins' DLL: registers the three classes under their own class ids, which
// only a test prefix, where Wine has no such classes, may do.
#include <dshow.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "dshow_kit.h"
#include "standins.h"

using namespace quorvel;

namespace {

// Set once in DllMain at process attach; DllRegisterServer passes it on to registerServer.
HMODULE theModule = nullptr;

struct Entry {
  const CLSID* clsid;
  const wchar_t* name;
  winapps::ClassFactory::Maker make;
};

// The one list behind class lookup, registration and unregistration. Both DV ids share a maker,
// which is told the class id it is making.
const Entry entries[] = {
    {&CLSID_DVVideoEnc, L"DV Video Encoder", standins::createDvFilter},
    {&CLSID_DVVideoCodec, L"DV Video Decoder", standins::createDvFilter},
    {&CLSID_OverlayMixer, L"Overlay Mixer", standins::createOverlayMixer},
};

std::mutex logLock;

}  // namespace

void standins::record(const std::string& line) {
  // With the variable unset or empty, nothing is logged. Otherwise each line opens, appends and
  // closes the file under the lock, so lines from several threads stay whole and earlier ones are
  // kept.
  const char* path = std::getenv("QUORVEL_STANDINS_LOG");
  if (!path || !*path) return;
  std::lock_guard lock(logLock);
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    theModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const Entry& e : entries)
    if (clsid == *e.clsid) {
      auto* factory = new winapps::ClassFactory(clsid, e.make);
      const HRESULT hr = factory->QueryInterface(iid, out);
      // Drops the reference held since creation: after a successful QueryInterface the caller's
      // own keeps the factory alive.
      factory->Release();
      return hr;
    }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return winapps::moduleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  for (const Entry& e : entries) {
    const HRESULT hr = winapps::registerServer(*e.clsid, e.name, theModule);
    // The first failure ends the loop; entries registered before it stay, and DllUnregisterServer
    // walks the whole table whatever was registered.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  for (const Entry& e : entries) winapps::unregisterServer(*e.clsid);
  return S_OK;
}
