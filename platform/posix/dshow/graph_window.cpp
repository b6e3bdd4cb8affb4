// The graph's IVideoWindow: each call checks the scenario's fault of its name, then
// goes to the graph's video renderer. With no renderer in the graph the answer is
// E_NOINTERFACE, with one whose input is not connected VFW_E_NOT_CONNECTED; a failed
// call leaves its out-parameters empty.
#include "dshow/filter_graph.h"
#include "dshow/video_renderer.h"

namespace quorvel::dshow {

// Finds the window behind a forwarded call. The pointer handed back is borrowed: no reference is
// added, so the caller uses it at once and neither keeps nor releases it. On either failure it is
// null, and both macros below return the failure code as it stands, without calling fault.answer.
HRESULT FilterGraph::windowFor(IVideoWindow** window) const {
  *window = nullptr;
  VideoRenderer* renderer = videoRenderer();
  if (!renderer) return E_NOINTERFACE;
  // Having a renderer in the graph is not enough. After AddFilter alone, put_Left(10) stops here
  // and the renderer never sees the value; once its input is connected, the same call goes
  // through.
  if (!renderer->inputConnected()) return VFW_E_NOT_CONNECTED;
  *window = renderer;
  return S_OK;
}

namespace {

// Resets one out-parameter to the zero value of its type: 0 for a LONG or an OAHWND, null for a
// BSTR. A BSTR is only overwritten, not freed.
template <class T>
void empty(T* out) {
  // Callers may pass null, and a failure can be answered before the renderer has looked at the
  // pointers, so null is skipped here.
  if (out) *out = T{};
}

}  // namespace

// A call with no out-parameter.
#define QUORVEL_PASS_ON(method, parameters, arguments)                \
  HRESULT FilterGraph::method parameters {                            \
    const Fault fault("IVideoWindow::" #method);                      \
    if (fault.fails()) return fault.code();                           \
    IVideoWindow* window;                                             \
    if (const HRESULT hr = windowFor(&window); FAILED(hr)) return hr; \
    return fault.answer(window->method arguments);                    \
  }

// A call whose out-parameters are emptied whenever it fails.
#define QUORVEL_PASS_ON_OUT(method, parameters, arguments, ...)             \
  HRESULT FilterGraph::method parameters {                                  \
    const Fault fault("IVideoWindow::" #method);                            \
    auto fail = [&](HRESULT hr) {                                           \
      for (auto* out : {__VA_ARGS__}) empty(out);                           \
      return hr;                                                            \
    };                                                                      \
    if (fault.fails()) return fail(fault.code());                           \
    IVideoWindow* window;                                                   \
    if (const HRESULT hr = windowFor(&window); FAILED(hr)) return fail(hr); \
    const HRESULT hr = window->method arguments;                            \
    return FAILED(hr) ? fail(hr) : fault.answer(hr);                        \
  }

// Each line below defines one whole method. The parameter and argument lists stand in brackets so
// that their commas do not split the macro's arguments, and the method name also forms the fault's
// name, "IVideoWindow::put_Caption" for the first. In the second group, whatever follows the
// argument list names the out-parameters to empty; they must share one pointer type, as they go
// into a single braced list. With no renderer, get_Left sets *pLeft to 0 and returns
// E_NOINTERFACE. The first form passes even a failed result through fault.answer; the second does
// so with successful ones only.
QUORVEL_PASS_ON(put_Caption, (BSTR strCaption), (strCaption))
QUORVEL_PASS_ON(put_WindowStyle, (LONG WindowStyle), (WindowStyle))
QUORVEL_PASS_ON(put_WindowStyleEx, (LONG WindowStyleEx), (WindowStyleEx))
QUORVEL_PASS_ON(put_AutoShow, (LONG AutoShow), (AutoShow))
QUORVEL_PASS_ON(put_WindowState, (LONG WindowState), (WindowState))
QUORVEL_PASS_ON(put_BackgroundPalette, (LONG BackgroundPalette), (BackgroundPalette))
QUORVEL_PASS_ON(put_Visible, (LONG Visible), (Visible))
QUORVEL_PASS_ON(put_Left, (LONG Left), (Left))
QUORVEL_PASS_ON(put_Width, (LONG Width), (Width))
QUORVEL_PASS_ON(put_Top, (LONG Top), (Top))
QUORVEL_PASS_ON(put_Height, (LONG Height), (Height))
QUORVEL_PASS_ON(put_Owner, (OAHWND Owner), (Owner))
QUORVEL_PASS_ON(put_MessageDrain, (OAHWND Drain), (Drain))
QUORVEL_PASS_ON(put_BorderColor, (LONG Color), (Color))
QUORVEL_PASS_ON(put_FullScreenMode, (LONG FullScreenMode), (FullScreenMode))
QUORVEL_PASS_ON(SetWindowForeground, (LONG Focus), (Focus))
QUORVEL_PASS_ON(NotifyOwnerMessage, (OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam),
                (hwnd, uMsg, wParam, lParam))
QUORVEL_PASS_ON(SetWindowPosition, (LONG Left, LONG Top, LONG Width, LONG Height), (Left, Top, Width, Height))
QUORVEL_PASS_ON(HideCursor, (LONG hide), (hide))

QUORVEL_PASS_ON_OUT(get_Caption, (BSTR * strCaption), (strCaption), strCaption)
QUORVEL_PASS_ON_OUT(get_WindowStyle, (LONG * WindowStyle), (WindowStyle), WindowStyle)
QUORVEL_PASS_ON_OUT(get_WindowStyleEx, (LONG * WindowStyleEx), (WindowStyleEx), WindowStyleEx)
QUORVEL_PASS_ON_OUT(get_AutoShow, (LONG * AutoShow), (AutoShow), AutoShow)
QUORVEL_PASS_ON_OUT(get_WindowState, (LONG * WindowState), (WindowState), WindowState)
QUORVEL_PASS_ON_OUT(get_BackgroundPalette, (LONG * pBackgroundPalette), (pBackgroundPalette), pBackgroundPalette)
QUORVEL_PASS_ON_OUT(get_Visible, (LONG * pVisible), (pVisible), pVisible)
QUORVEL_PASS_ON_OUT(get_Left, (LONG * pLeft), (pLeft), pLeft)
QUORVEL_PASS_ON_OUT(get_Width, (LONG * pWidth), (pWidth), pWidth)
QUORVEL_PASS_ON_OUT(get_Top, (LONG * pTop), (pTop), pTop)
QUORVEL_PASS_ON_OUT(get_Height, (LONG * pHeight), (pHeight), pHeight)
QUORVEL_PASS_ON_OUT(get_Owner, (OAHWND * Owner), (Owner), Owner)
QUORVEL_PASS_ON_OUT(get_MessageDrain, (OAHWND * Drain), (Drain), Drain)
QUORVEL_PASS_ON_OUT(get_BorderColor, (LONG * Color), (Color), Color)
QUORVEL_PASS_ON_OUT(get_FullScreenMode, (LONG * FullScreenMode), (FullScreenMode), FullScreenMode)
QUORVEL_PASS_ON_OUT(GetWindowPosition, (LONG * pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight),
                    (pLeft, pTop, pWidth, pHeight), pLeft, pTop, pWidth, pHeight)
QUORVEL_PASS_ON_OUT(GetMinIdealImageSize, (LONG * pWidth, LONG* pHeight), (pWidth, pHeight), pWidth, pHeight)
QUORVEL_PASS_ON_OUT(GetMaxIdealImageSize, (LONG * pWidth, LONG* pHeight), (pWidth, pHeight), pWidth, pHeight)
QUORVEL_PASS_ON_OUT(GetRestorePosition, (LONG * pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight),
                    (pLeft, pTop, pWidth, pHeight), pLeft, pTop, pWidth, pHeight)
QUORVEL_PASS_ON_OUT(IsCursorHidden, (LONG * CursorHidden), (CursorHidden), CursorHidden)

#undef QUORVEL_PASS_ON
#undef QUORVEL_PASS_ON_OUT

}  // namespace quorvel::dshow
