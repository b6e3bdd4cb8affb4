// Property pages: which pages an object offers, and the modal frame that shows them.
#pragma once

#include "quorvel/posix/objbase.h"

typedef DWORD LCID;

typedef struct tagCAUUID {
  ULONG cElems;
  GUID* pElems;
} CAUUID, *LPCAUUID;

inline constexpr IID IID_ISpecifyPropertyPages = {
    0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct ISpecifyPropertyPages : public IUnknown {
  // The caller's CAUUID arrives uninitialised; pElems comes back from CoTaskMemAlloc
  // and the caller frees it with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;
};

// Modal: returns once the frame has closed.
HRESULT WINAPI OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                                      LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid, DWORD dwReserved,
                                      LPVOID pvReserved);
