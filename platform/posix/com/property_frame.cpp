// OleCreatePropertyFrame on a headless host: no pages are drawn, but the frame is as
// modal as the real one. It writes one line as it opens,
//   [Properties] Virtual Camera: Video Proc Amp, Camera Control
// (the object's name, then its pages; nothing after the colon when there are none),
// and then behaves exactly like a message box owned by hwndOwner: the owner is
// disabled, timers and the simulated user's actions go on being dispatched, and it
// closes as the scenario's boxes say, or on Escape or Enter.
#include <string>

#include "com/apartment.h"
#include "com/faults.h"
#include "com/guid_names.h"
#include "com/object.h"
#include "com/property_pages.h"
#include "com/trace.h"
#include "com/wide_text.h"
#include "quorvel/machine/driver.h"
#include "quorvel/posix/olectl.h"
#include "quorvel/win.h"

namespace {

using namespace quorvel::com;

std::string objectName(LPCOLESTR caption, IUnknown* object) {
  // A caption names the frame in place of its object, as the real frame's title does.
  if (caption) return utf8FromWide(caption);
  if (Object* o = objectOf(object)) return o->displayName();
  return "Object";
}

std::string pageList(ULONG count, const CLSID* pages) {
  std::string list;
  for (ULONG i = 0; i < count; ++i) {
    if (i) list += ", ";
    list += propertyPageName(pages[i]).value_or(guidString(pages[i]));
  }
  return list;
}

HRESULT showFrame(HWND owner, LPCOLESTR caption, ULONG objects, LPUNKNOWN* unknowns, ULONG pages, LPCLSID pageIds) {
  if (!unknowns || (pages > 0 && !pageIds)) return E_POINTER;
  if (objects == 0) return E_INVALIDARG;
  for (ULONG i = 0; i < objects; ++i)
    if (!unknowns[i]) return E_POINTER;
  if (owner && !IsWindow(owner)) return E_INVALIDARG;
  if (!threadInitialised()) return CO_E_NOTINITIALIZED;
  HRESULT injected = S_OK;
  const bool fault = injectedResult("OleCreatePropertyFrame", &injected);
  if (fault && FAILED(injected)) return injected;

  const std::string name = objectName(caption, unknowns[0]);
  const std::string list = pageList(pages, pageIds);
  const std::string text = name + ":" + (list.empty() ? "" : " " + list);
  const std::string title = name + " Properties";
  if (tracing()) trace("com properties open " + text);
  const int button = quorvel::ui::runModalBox(owner, "[Properties] " + text, title.c_str(), list.c_str(), MB_OKCANCEL);
  if (tracing()) trace(std::string("com properties closed ") + (button == IDCANCEL ? "Cancel" : "OK"));
  return fault ? injected : S_OK;
}

}  // namespace

HRESULT WINAPI OleCreatePropertyFrame(HWND hwndOwner, UINT, UINT, LPCOLESTR lpszCaption, ULONG cObjects,
                                      LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID, DWORD, LPVOID) {
  try {
    return showFrame(hwndOwner, lpszCaption, cObjects, ppUnk, cPages, pPageClsID);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
