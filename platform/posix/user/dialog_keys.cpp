// IsDialogMessageA: the dialog keys (Escape, Enter, Tab, mnemonics) and, for every
// other message of the dialog, translation and dispatch.
#include <cctype>

#include "quorvel/machine/driver.h"
#include "user/controls.h"
#include "user/focus.h"
#include "user/window_table.h"

using namespace quorvel::ui;

namespace {

LRESULT dialogCode(HWND control, MSG* message) {
  if (!control) return 0;
  return SendMessageA(control, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
}

void sendCommand(HWND dialog, int id, HWND control) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void escape(HWND dialog) {
  HWND cancel = childWithId(dialog, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return;
  }
  sendCommand(dialog, IDCANCEL, cancel);
}

void enter(HWND dialog, HWND focus) {
  // A push button with the focus is the default button for as long as it has it.
  if (focus && focus != dialog && isPushButton(focus) && IsWindowEnabled(focus)) {
    sendCommand(dialog, GetDlgCtrlID(focus), focus);
    return;
  }
  const LRESULT defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(defId) == DC_HASDEFID) {
    const int id = LOWORD(defId);
    HWND control = childWithId(dialog, id);
    if (!control || IsWindowEnabled(control))
      sendCommand(dialog, id, control);
    else
      MessageBeep(0);
    return;
  }
  sendCommand(dialog, IDOK, childWithId(dialog, IDOK));
}

// The letter after a single '&' in the text, folded to lower case; 0 when none.
int mnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;  // "&&" is a literal ampersand
      continue;
    }
    return std::tolower(static_cast<unsigned char>(text[i + 1]));
  }
  return 0;
}

bool mnemonic(HWND dialog, HWND focus, int character) {
  Window* d = findWindow(dialog);
  if (!d || character == 0) return false;
  const int wanted = std::tolower(character);
  const std::vector<HWND> order = d->children;
  const std::size_t n = order.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (order[i] == focus) start = i + 1;
  // The search starts after the focus control and wraps around.
  for (std::size_t k = 0; k < n; ++k) {
    HWND candidate = order[(start + k) % n];
    Window* c = findWindow(candidate);
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    const LRESULT code = SendMessageA(candidate, WM_GETDLGCODE, 0, 0);
    if (!(code & (DLGC_BUTTON | DLGC_STATIC | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
    if ((code & DLGC_STATIC) && (c->style & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
    if (mnemonicOf(c->text) != wanted) continue;
    if (code & DLGC_STATIC) {
      // A label or a group box hands the focus on to the control after it.
      if (HWND next = nextTabStop(dialog, candidate)) SetFocus(next);
    } else {
      SendMessageA(candidate, BM_CLICK, 0, 0);
    }
    return true;
  }
  return false;
}

}  // namespace

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message) {
  if (!message || !IsWindow(dialog)) return FALSE;
  if (message->hwnd != dialog && !isDescendant(dialog, message->hwnd)) return FALSE;

  HWND focus = focusWithin(dialog);
  switch (message->message) {
    case WM_KEYDOWN: {
      const LRESULT code = dialogCode(message->hwnd, message);
      if (code & DLGC_WANTMESSAGE) break;
      switch (message->wParam) {
        case VK_ESCAPE:
          escape(dialog);
          return TRUE;
        case VK_RETURN:
          enter(dialog, focus);
          return TRUE;
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = nextTabStop(dialog, focus)) SetFocus(next);
          return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
          // Moving within a group is not kept; a control that wants arrows gets them.
          if (code & DLGC_WANTARROWS) break;
          return TRUE;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = dialogCode(message->hwnd, message);
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (mnemonic(dialog, focus, static_cast<int>(message->wParam))) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // Alt with a letter always looks for the mnemonic.
      if (mnemonic(dialog, focus, static_cast<int>(message->wParam))) return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(message);
  DispatchMessageA(message);
  return TRUE;
}
