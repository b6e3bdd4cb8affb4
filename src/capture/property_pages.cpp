// "&Property..." and "&Output...": the standard OLE property frame over the pages the
// camera's filter and its first output pin list themselves.
#include "capture/property_pages.h"

#include "capture/capture_graph.h"
#include "capture/check_hr.h"
#include "capture/com_sites.h"
#include "capture/pins.h"

int showObjectPages(HWND owner, IUnknown* object, int querySite, int pagesSite) {
  ISpecifyPropertyPages* specify = nullptr;
  if (!checkHr(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), querySite))
    return 0;
  CAUUID pages;
  pages.cElems = 0;
  pages.pElems = nullptr;
  if (!checkHr(specify->GetPages(&pages), pagesSite)) {
    specify->Release();
    return 0;
  }
  // Modal to the owner: returns when the user closes the frame. The frame shows the
  // object itself, not the interface that listed its pages.
  OleCreatePropertyFrame(owner, 0, 0, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  specify->Release();
  return 1;
}

int showCapturePages(HWND owner) {
  IBaseFilter* filter = captureGraph.captureFilter;
  if (!filter) return 0;
  return showObjectPages(owner, filter, site::capturePagesQuery, site::capturePagesList);
}

int showOutputPages(HWND owner) {
  // The filter's first output pin in its own order, whichever branch it feeds.
  IPin* pin = findPin(captureGraph.captureFilter, PINDIR_OUTPUT);
  if (!pin) return 0;
  const int result = showObjectPages(owner, pin, site::outputPagesQuery, site::outputPagesList);
  pin->Release();
  return result;
}
