// The filter graph's run control and its video window, as the graph manager hands
// them out. On Windows both are automation (dispatch) interfaces; nothing on this host
// calls through dispatch, so here they derive from IUnknown and keep the SDK's own
// methods in the SDK's order.
#pragma once

#include "quorvel/posix/objbase.h"
#include "quorvel/posix/oleauto.h"

// Pointer-sized, so a window handle cast to an integer passes through without losing bits.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
typedef LONG OAFilterState;

#ifndef OATRUE
// Automation's true has all bits set, so compare with OATRUE or test for non-zero; a comparison
// with 1 fails.
#define OATRUE (-1)
#endif
#ifndef OAFALSE
#define OAFALSE (0)
#endif

// A forward declaration is enough, as the type appears below only behind pointers. Code that sees
// no more than this can pass such a pointer on but cannot call through it.
struct IDispatch;

// The declaration order fixes the slots of the virtual table. They follow IUnknown's three
// directly, without IDispatch's four, so callers and implementers must both be compiled against
// this header; an object with the Windows layout would not fit.
struct IMediaControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // A graph can change state asynchronously, so the caller gives a wait in milliseconds, and the
  // state comes back through `pfs`, apart from the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) = 0;
  // Takes a BSTR, whose length is stored in front of the text; a plain wide string literal lacks
  // that prefix.
  virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR strFilename) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

// Every number here is 32 bits wide, as on Windows, whatever a POSIX long is.
struct IVideoWindow : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Caption(BSTR strCaption) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Caption(BSTR* strCaption) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG WindowStyle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* WindowStyle) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG WindowStyleEx) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG* WindowStyleEx) = 0;
  // A flag carried in a LONG, to be given as OATRUE or OAFALSE, not as C++ true.
  virtual HRESULT STDMETHODCALLTYPE put_AutoShow(LONG AutoShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* AutoShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowState(LONG WindowState) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowState(LONG* WindowState) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG BackgroundPalette) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG* pBackgroundPalette) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Left(LONG Left) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Left(LONG* pLeft) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Width(LONG Width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Width(LONG* pWidth) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Top(LONG Top) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(LONG* pTop) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Height(LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Height(LONG* pHeight) = 0;
  // The handle travels as an integer, so callers cast their HWND to OAHWND. On Windows the owner
  // becomes the video window's parent, and should be reset to null before the graph is released.
  virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) = 0;
  // On Windows the drain window receives the mouse and keyboard messages that reach the video
  // window.
  virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND Drain) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* Drain) = 0;
  // The getter precedes the setter here and for FullScreenMode, unlike the pairs above. Keep it
  // so, because swapping them would swap their slots.
  virtual HRESULT STDMETHODCALLTYPE get_BorderColor(LONG* Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BorderColor(LONG Color) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* FullScreenMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG FullScreenMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG Focus) = 0;
  // Both message parameters are pointer-sized, since some window messages carry pointers in them.
  virtual HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) = 0;
  // Sets in one call what put_Left, put_Top, put_Width and put_Height set singly; the last two
  // arguments are extents, not a right and bottom edge.
  virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT STDMETHODCALLTYPE HideCursor(LONG HideCursor) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG* CursorHidden) = 0;
};

// The two identifiers differ only in the last digit of the first field, 1 against 4, so a slip
// there asks for the other interface.
inline constexpr IID IID_IMediaControl{0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IVideoWindow{0x56a868b4, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
