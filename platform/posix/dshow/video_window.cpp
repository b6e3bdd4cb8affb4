// The renderer's window as IVideoWindow describes it. Positions are in the owner's
// client coordinates once the window has an owner, on the screen before.
#include <cstdio>
#include <string>

#include "dshow/renderer_window.h"
#include "dshow/video_renderer.h"
#include "user/window_table.h"

// Palette messages the user layer has no use for itself.
#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#endif
#ifndef WM_PALETTEISCHANGING
#define WM_PALETTEISCHANGING 0x0310
#endif

namespace quorvel::dshow {
namespace {

// OAHWND is an integer as wide as a pointer, the form in which Automation passes window handles.
// The two helpers only reinterpret the bits and check nothing, so a stale handle passes through as
// it is.
HWND toWindow(OAHWND value) { return reinterpret_cast<HWND>(value); }
OAHWND fromWindow(HWND window) { return reinterpret_cast<OAHWND>(window); }

// Pads to at least eight digits, so 0x7E gives "0000007e"; NotifyOwnerMessage counts on that when
// it cuts off the first four. The buffer has room for the sixteen digits of a 64-bit long and the
// NUL.
std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%08lx", value);
  return text;
}

// OATRUE is -1, not 1, so a caller passing the C++ value 1 for true is turned down by each setter
// that asks here.
bool automationBoolean(LONG value) { return value == OATRUE || value == OAFALSE; }

// Styles a video window cannot take: IVideoWindow refuses them rather than show a
// window that is disabled, scrolled or minimised.
constexpr DWORD refusedStyles = WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL;

}  // namespace

// Shared by SetWindowPosition and the four single-coordinate setters, which pass SWP_NOSIZE or
// SWP_NOMOVE for the half they leave alone. SWP_NOZORDER makes the null insert-after handle
// meaningless, and SWP_NOACTIVATE keeps a move from taking the focus.
HRESULT VideoRenderer::placeWindow(LONG left, LONG top, LONG width, LONG height, UINT flags) {
  if (!window_) return E_UNEXPECTED;
  ui::setWindowPosQuietly(window_, nullptr, left, top, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

HRESULT VideoRenderer::put_Caption(BSTR strCaption) {
  if (!strCaption) return E_POINTER;
  SetWindowTextA(window_, narrow(strCaption).c_str());
  return S_OK;
}

HRESULT VideoRenderer::get_Caption(BSTR* strCaption) {
  if (!strCaption) return E_POINTER;
  // A caption of more than 255 bytes comes back cut, since the buffer also holds the NUL.
  char text[256] = {};
  GetWindowTextA(window_, text, sizeof text);
  const std::wstring wide(text, text + std::char_traits<char>::length(text));
  *strCaption = SysAllocString(wide.c_str());
  // The string is a fresh allocation that the caller owns and releases with SysFreeString.
  return *strCaption ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoRenderer::put_WindowStyle(LONG WindowStyle) {
  const DWORD style = static_cast<DWORD>(WindowStyle);
  // Checked before anything is written, so a refused style leaves the window exactly as it was.
  if (style & refusedStyles) return E_INVALIDARG;
  // Visibility stays with put_Visible.
  const DWORD visible = windowStyle(window_) & WS_VISIBLE;
  // WS_VISIBLE is taken from the window and not from the argument: a style with that bit set does
  // not show a hidden window, and one without it does not hide a visible one. The extended style
  // is handed back unchanged because setWindowStyles takes both.
  setWindowStyles(window_, (style & ~WS_VISIBLE) | visible, windowExStyle(window_));
  // Traces the style as the caller asked for it, its own WS_VISIBLE bit included, which can differ
  // from what was set.
  trace("video style " + hex(style));
  return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(LONG* WindowStyle) {
  if (!WindowStyle) return E_POINTER;
  *WindowStyle = static_cast<LONG>(windowStyle(window_));
  return S_OK;
}

HRESULT VideoRenderer::put_WindowStyleEx(LONG WindowStyleEx) {
  // The mirror of put_WindowStyle: the ordinary style is read and passed back so that only the
  // extended one changes. No bits are refused here.
  setWindowStyles(window_, windowStyle(window_), static_cast<DWORD>(WindowStyleEx));
  return S_OK;
}

HRESULT VideoRenderer::get_WindowStyleEx(LONG* WindowStyleEx) {
  if (!WindowStyleEx) return E_POINTER;
  *WindowStyleEx = static_cast<LONG>(windowExStyle(window_));
  return S_OK;
}

HRESULT VideoRenderer::put_AutoShow(LONG AutoShow) {
  if (!automationBoolean(AutoShow)) return E_INVALIDARG;
  // Only remembered; setting it neither shows nor hides the window.
  autoShow_ = AutoShow;
  return S_OK;
}

HRESULT VideoRenderer::get_AutoShow(LONG* AutoShow) {
  if (!AutoShow) return E_POINTER;
  *AutoShow = autoShow_;
  return S_OK;
}

HRESULT VideoRenderer::put_WindowState(LONG WindowState) {
  // WindowState is a ShowWindow command (SW_HIDE, SW_SHOW and so on) and is passed on unfiltered.
  ShowWindow(window_, WindowState);
  return S_OK;
}

HRESULT VideoRenderer::get_WindowState(LONG* WindowState) {
  // The state is derived from WS_VISIBLE alone, so it is either SW_SHOW or SW_HIDE, not the
  // command last put: after SW_SHOWNOACTIVATE a visible window reports SW_SHOW.
  if (!WindowState) return E_POINTER;
  *WindowState = (windowStyle(window_) & WS_VISIBLE) ? SW_SHOW : SW_HIDE;
  return S_OK;
}

HRESULT VideoRenderer::put_BackgroundPalette(LONG BackgroundPalette) {
  if (!automationBoolean(BackgroundPalette)) return E_INVALIDARG;
  backgroundPalette_ = BackgroundPalette;
  return S_OK;
}

HRESULT VideoRenderer::get_BackgroundPalette(LONG* pBackgroundPalette) {
  if (!pBackgroundPalette) return E_POINTER;
  *pBackgroundPalette = backgroundPalette_;
  return S_OK;
}

HRESULT VideoRenderer::put_Visible(LONG Visible) {
  if (!automationBoolean(Visible)) return E_INVALIDARG;
  // SW_SHOWNOACTIVATE lets the video appear without taking activation from the window the user is
  // working in.
  ShowWindow(window_, Visible == OATRUE ? SW_SHOWNOACTIVATE : SW_HIDE);
  trace(std::string("video visible ") + (Visible == OATRUE ? "1" : "0"));
  return S_OK;
}

HRESULT VideoRenderer::get_Visible(LONG* pVisible) {
  if (!pVisible) return E_POINTER;
  *pVisible = (windowStyle(window_) & WS_VISIBLE) ? OATRUE : OAFALSE;
  return S_OK;
}

HRESULT VideoRenderer::put_Left(LONG Left) {
  LONG l, t, w, h;
  // placeWindow wants all four values, so the current ones are read first. For a window at 10, 20
  // of 320 by 240, put_Left(50) places it at 50, 20; SWP_NOSIZE makes the size passed along
  // irrelevant.
  if (!windowPlacement(window_, &l, &t, &w, &h)) return E_UNEXPECTED;
  return placeWindow(Left, t, w, h, SWP_NOSIZE);
}

HRESULT VideoRenderer::get_Left(LONG* pLeft) {
  LONG t, w, h;
  // windowPlacement fills all four values at once; the caller's pointer takes the wanted one and
  // the locals swallow the rest. The pointer is tested first, so null gives E_POINTER whatever the
  // window's state.
  return pLeft ? (windowPlacement(window_, pLeft, &t, &w, &h) ? S_OK : E_UNEXPECTED) : E_POINTER;
}

HRESULT VideoRenderer::put_Width(LONG Width) {
  LONG l, t, w, h;
  if (!windowPlacement(window_, &l, &t, &w, &h)) return E_UNEXPECTED;
  // The counterpart of put_Left: SWP_NOMOVE keeps the corner fixed, so the window grows or shrinks
  // at its right edge.
  return placeWindow(l, t, Width, h, SWP_NOMOVE);
}

HRESULT VideoRenderer::get_Width(LONG* pWidth) {
  LONG l, t, h;
  return pWidth ? (windowPlacement(window_, &l, &t, pWidth, &h) ? S_OK : E_UNEXPECTED) : E_POINTER;
}

HRESULT VideoRenderer::put_Top(LONG Top) {
  LONG l, t, w, h;
  if (!windowPlacement(window_, &l, &t, &w, &h)) return E_UNEXPECTED;
  return placeWindow(l, Top, w, h, SWP_NOSIZE);
}

HRESULT VideoRenderer::get_Top(LONG* pTop) {
  LONG l, w, h;
  return pTop ? (windowPlacement(window_, &l, pTop, &w, &h) ? S_OK : E_UNEXPECTED) : E_POINTER;
}

HRESULT VideoRenderer::put_Height(LONG Height) {
  LONG l, t, w, h;
  if (!windowPlacement(window_, &l, &t, &w, &h)) return E_UNEXPECTED;
  return placeWindow(l, t, w, Height, SWP_NOMOVE);
}

HRESULT VideoRenderer::get_Height(LONG* pHeight) {
  LONG l, t, w;
  return pHeight ? (windowPlacement(window_, &l, &t, &w, pHeight) ? S_OK : E_UNEXPECTED) : E_POINTER;
}

HRESULT VideoRenderer::put_Owner(OAHWND Owner) {
  HWND owner = toWindow(Owner);
  // Null is a valid owner and means none; any other value must be a live window.
  if (owner && !IsWindow(owner)) return E_INVALIDARG;
  if (!reparentWindow(window_, owner)) return E_UNEXPECTED;
  // Recorded only once the reparenting has succeeded, so after a failure get_Owner still names the
  // previous owner.
  owner_ = owner;
  trace("video owner " + hex(static_cast<unsigned long>(Owner)));
  return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* Owner) {
  if (!Owner) return E_POINTER;
  *Owner = fromWindow(owner_);
  return S_OK;
}

// Mouse and keyboard messages would go to the drain; nothing on this host sends the
// renderer's window input, so the drain is only kept and reported.
HRESULT VideoRenderer::put_MessageDrain(OAHWND Drain) {
  // Stored without the IsWindow test that put_Owner makes; null clears the drain.
  messageDrain_ = toWindow(Drain);
  return S_OK;
}

HRESULT VideoRenderer::get_MessageDrain(OAHWND* Drain) {
  if (!Drain) return E_POINTER;
  *Drain = fromWindow(messageDrain_);
  return S_OK;
}

HRESULT VideoRenderer::get_BorderColor(LONG* Color) {
  if (!Color) return E_POINTER;
  *Color = borderColor_;
  return S_OK;
}

HRESULT VideoRenderer::put_BorderColor(LONG Color) {
  borderColor_ = Color;
  return S_OK;
}

HRESULT VideoRenderer::get_FullScreenMode(LONG* FullScreenMode) {
  if (!FullScreenMode) return E_POINTER;
  *FullScreenMode = OAFALSE;
  return S_OK;
}

// This renderer only ever plays in its window.
HRESULT VideoRenderer::put_FullScreenMode(LONG FullScreenMode) {
  if (!automationBoolean(FullScreenMode)) return E_INVALIDARG;
  // Asking for windowed mode succeeds because it is already the case; OATRUE gets E_NOTIMPL, and
  // get_FullScreenMode stays at OAFALSE throughout.
  return FullScreenMode == OAFALSE ? S_OK : E_NOTIMPL;
}

HRESULT VideoRenderer::SetWindowForeground(LONG Focus) {
  if (!automationBoolean(Focus)) return E_INVALIDARG;
  // HWND_TOP raises the window in the z-order, which is why placeWindow with its SWP_NOZORDER
  // cannot be used. The zero coordinates are ignored under SWP_NOMOVE and SWP_NOSIZE; only OATRUE
  // lets the window be activated as well.
  ui::setWindowPosQuietly(window_, HWND_TOP, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | (Focus == OATRUE ? 0 : SWP_NOACTIVATE));
  return S_OK;
}

// The messages a renderer wants from its owner: display and palette changes and the
// application's activation. Anything else is not the renderer's business.
HRESULT VideoRenderer::NotifyOwnerMessage(OAHWND, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) {
  switch (uMsg) {
    case WM_ACTIVATEAPP:
    case WM_DEVMODECHANGE:
    case WM_DISPLAYCHANGE:
    case WM_PALETTECHANGED:
    case WM_PALETTEISCHANGING:
    case WM_QUERYNEWPALETTE:
    case WM_SYSCOLORCHANGE:
      // SendMessageA returns after the window has handled the message, so the trace follows the
      // handling. Without a window the message is still traced and the call still succeeds.
      if (window_) SendMessageA(window_, static_cast<UINT>(uMsg), static_cast<WPARAM>(wParam), lParam);
      // Message numbers fit in four hex digits, so the leading zeros go: WM_DISPLAYCHANGE, 0x7E,
      // is traced as "007e".
      trace("video notify " + hex(static_cast<unsigned long>(uMsg)).substr(4));
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  // Flags of 0 let both the move and the resize take effect in one step.
  const HRESULT hr = placeWindow(Left, Top, Width, Height, 0);
  if (SUCCEEDED(hr))
    trace("video position " + std::to_string(Left) + " " + std::to_string(Top) + " " + std::to_string(Width) + " " +
          std::to_string(Height));
  return hr;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  // All four pointers are required, and they are tested before the first is written.
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  return windowPlacement(window_, pLeft, pTop, pWidth, pHeight) ? S_OK : E_UNEXPECTED;
}

// The renderer stretches to any size; the picture is at its best at its own.
HRESULT VideoRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  const Pin* input = firstPin(PINDIR_INPUT);
  // The height can be negative, as in a bitmap header whose rows run top down; callers get the
  // magnitude, so -240 is reported as 240.
  const LONG height = input->connectionType().height();
  *pWidth = input->connectionType().width();
  *pHeight = height < 0 ? -height : height;
  return S_OK;
}

HRESULT VideoRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) {
  // Minimum and maximum are the same, which tells the caller there is a single ideal size.
  return GetMinIdealImageSize(pWidth, pHeight);
}

// Never minimised or maximised, so the restored position is the current one.
HRESULT VideoRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}

HRESULT VideoRenderer::HideCursor(LONG hide) {
  if (!automationBoolean(hide)) return E_INVALIDARG;
  // Kept for IsCursorHidden to report; the call itself does not touch the cursor.
  cursorHidden_ = hide;
  return S_OK;
}

HRESULT VideoRenderer::IsCursorHidden(LONG* CursorHidden) {
  if (!CursorHidden) return E_POINTER;
  *CursorHidden = cursorHidden_;
  return S_OK;
}

}  // namespace quorvel::dshow
