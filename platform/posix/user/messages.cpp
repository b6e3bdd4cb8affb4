// Sending: a sent message calls the window procedure at once. When the sender's
// character set differs from the procedure's, the text the message carries is
// converted on the way in and out, as Windows does for its own messages.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "user/codepage.h"
#include "user/window_table.h"

using namespace quorvel::ui;

namespace {

bool carriesTextIn(UINT message) {
  switch (message) {
    case WM_SETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
      return true;
    default:
      return false;
  }
}

bool carriesChar(UINT message) { return message == WM_CHAR || message == WM_SYSCHAR; }

// A procedure is wide (a wide sender's text goes through unchanged) when it is the
// procedure of a wide class, whether or not the window has been subclassed since.
bool procedureIsWide(const Window* w, WNDPROC procedure) {
  return w && w->windowClass && w->windowClass->wide && procedure == w->windowClass->procedure;
}

LRESULT deliver(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool senderWide) {
  if (!procedure) return 0;
  Window* w = findWindow(window);
  const bool receiverWide = procedureIsWide(w, procedure);
  if (senderWide == receiverWide) return procedure(window, message, wParam, lParam);

  if (carriesTextIn(message) && lParam) {
    if (senderWide) {
      std::string text = wideToAnsi(reinterpret_cast<const wchar_t*>(lParam));
      return procedure(window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::wstring text = ansiToWide(reinterpret_cast<const char*>(lParam));
    return procedure(window, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (carriesChar(message)) {
    const WPARAM converted =
        senderWide ? static_cast<WPARAM>(static_cast<unsigned char>(wideToAnsi(static_cast<wchar_t>(wParam))))
                   : static_cast<WPARAM>(ansiToWide(static_cast<unsigned char>(wParam)));
    return procedure(window, message, converted, lParam);
  }
  if (message == WM_GETTEXT && lParam) {
    const std::size_t size = wParam;
    if (size == 0) return 0;
    if (senderWide) {
      std::vector<char> buffer(size + 1, '\0');
      procedure(window, message, size, reinterpret_cast<LPARAM>(buffer.data()));
      std::wstring text = ansiToWide(buffer.data());
      const std::size_t n = std::min(text.size(), size - 1);
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      std::copy_n(text.begin(), n, out);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    std::vector<wchar_t> buffer(size + 1, L'\0');
    procedure(window, message, size, reinterpret_cast<LPARAM>(buffer.data()));
    std::string text = wideToAnsi(buffer.data());
    const std::size_t n = std::min(text.size(), size - 1);
    auto* out = reinterpret_cast<char*>(lParam);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  if (message == CB_GETLBTEXT && lParam) {
    // No size travels with this one: the caller sized its buffer by CB_GETLBTEXTLEN,
    // and one byte per character keeps both forms the same length.
    const LRESULT length = procedure(window, CB_GETLBTEXTLEN, wParam, 0);
    if (length < 0) return length;
    if (senderWide) {
      std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
      procedure(window, message, wParam, reinterpret_cast<LPARAM>(buffer.data()));
      std::wstring text = ansiToWide(buffer.data());
      std::wcscpy(reinterpret_cast<wchar_t*>(lParam), text.c_str());
      return static_cast<LRESULT>(text.size());
    }
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    procedure(window, message, wParam, reinterpret_cast<LPARAM>(buffer.data()));
    std::string text = wideToAnsi(buffer.data());
    std::strcpy(reinterpret_cast<char*>(lParam), text.c_str());
    return static_cast<LRESULT>(text.size());
  }
  return procedure(window, message, wParam, lParam);
}

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool senderWide) {
  Window* w = windowOrError(window);
  if (!w) return 0;
  if (w->foreign) {
    // Another process answers the text messages from the caption the system keeps.
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(w->text.size());
    if (message == WM_GETTEXT && lParam && wParam > 0) {
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      if (senderWide) {
        std::wstring text = ansiToWide(w->text.c_str());
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy_n(text.begin(), n, out);
        out[n] = L'\0';
      } else {
        auto* out = reinterpret_cast<char*>(lParam);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
      }
      return static_cast<LRESULT>(n);
    }
    return 0;
  }
  return deliver(w->procedure, window, message, wParam, lParam, senderWide);
}

}  // namespace

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return send(window, message, wParam, lParam, false);
}

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return send(window, message, wParam, lParam, true);
}

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return deliver(procedure, window, message, wParam, lParam, false);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(window);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      // The window text is set here, so a procedure that keeps WM_NCCREATE to itself
      // starts without one, as on Windows.
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) w->text = create->lpszName;
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      auto* out = reinterpret_cast<char*>(lParam);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}
