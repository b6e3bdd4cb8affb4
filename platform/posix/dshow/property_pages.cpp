/*
 * Turns the camera's list of page names into the CLSID array that GetPages hands out, which its
 * receiver frees with CoTaskMemFree.
 */
#include "dshow/property_pages.h"

#include "com/property_pages.h"

namespace quorvel::dshow {

HRESULT listPages(const std::vector<std::string>& pages, CAUUID* pPages) {
  const Fault fault("ISpecifyPropertyPages::GetPages");
  if (!pPages) return E_POINTER;
  // The caller's record arrives uninitialised; a failure leaves it empty.
  pPages->cElems = 0;
  pPages->pElems = nullptr;
  if (fault.fails()) return fault.code();
  if (!pages.empty()) {
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(pages.size() * sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < pages.size(); ++i) pPages->pElems[i] = com::propertyPageClsid(pages[i]);
    // Set last, so a failed allocation leaves a count of zero beside the null pointer.
    pPages->cElems = static_cast<ULONG>(pages.size());
  }
  return fault.answer(S_OK);
}

}  // namespace quorvel::dshow
