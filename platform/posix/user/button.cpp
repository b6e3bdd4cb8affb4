// The predefined BUTTON class: push buttons, group boxes and check boxes.
#include <strings.h>

#include "user/controls.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Implements the window procedures for the predefined Button, Static and Edit classes. A mouse
// release, BM_CLICK and the space key all lead to one click routine, which updates the check state
// and then notifies the parent or owner. That state is attached to the window at WM_NCCREATE,
// while the button's type is read from the style bits each time, so a BM_SETSTYLE takes effect at
// the next message. Edit text lives in the window record itself.
struct ButtonData : ControlData {
  WPARAM check = 0;  // BST_UNCHECKED
};

DWORD typeOf(HWND window) {
  Window* w = findWindow(window);
  // An unknown window yields 0, which is also the value of BS_PUSHBUTTON.
  return w ? (w->style & BS_TYPEMASK) : 0;
}

void click(HWND window) {
  Window* w = findWindow(window);
  if (!w || (w->style & WS_DISABLED)) return;
  const DWORD type = w->style & BS_TYPEMASK;
  if (type == BS_GROUPBOX) return;  // a frame, not something to press
  // Without button data only the check state is skipped; the notification is still sent.
  if (auto* data = dynamic_cast<ButtonData*>(w->control.get())) {
    if (type == BS_AUTOCHECKBOX) data->check = data->check ? 0 : 1;
    // Cycles 0, 1, 2 and back to 0.
    if (type == BS_AUTO3STATE) data->check = (data->check + 1) % 3;
    if (type == BS_AUTORADIOBUTTON) data->check = 1;
  }
  const HWND parent = (w->style & WS_CHILD) ? w->parent : w->owner;
  // Sent after the check state has changed, so a handler that asks BM_GETCHECK sees the new value.
  // The handler may destroy the window, so w must not be used after this call.
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), BN_CLICKED), reinterpret_cast<LPARAM>(window));
}

}  // namespace

bool isPushButton(HWND window) {
  Window* w = findWindow(window);
  if (!w || !w->windowClass || strcasecmp(w->windowClass->name.c_str(), "Button") != 0) return false;
  // Check boxes, radio buttons and group boxes share the class name, so the type has to be tested
  // too.
  const DWORD type = w->style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      if (Window* w = findWindow(window)) w->control = std::make_unique<ButtonData>();
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      switch (typeOf(window)) {
        case BS_PUSHBUTTON:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default:
          return DLGC_BUTTON;
      }
    case BM_CLICK:
    case WM_LBUTTONUP:
      click(window);
      return 0;
    case WM_LBUTTONDOWN:
      // Pressing a button gives it the focus; a group box never takes it.
      if (typeOf(window) != BS_GROUPBOX && IsWindowEnabled(window)) SetFocus(window);
      return 0;
    case WM_CHAR:
      if (wParam == ' ') click(window);
      return 0;
    case BM_GETCHECK:
      if (auto* data = controlData<ButtonData>(window)) return static_cast<LRESULT>(data->check);
      return 0;
    case BM_SETCHECK:
      if (auto* data = controlData<ButtonData>(window)) data->check = wParam;
      return 0;
    case BM_SETSTYLE:
      // Swaps the low 16 bits, where the button type lives, and keeps the window flags above them:
      // 0x50010000 with wParam 1 becomes 0x50010001.
      if (Window* w = findWindow(window)) w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE) return DLGC_STATIC;
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      return 0;
    case WM_CHAR:
      // Typing appends and Backspace takes back; there is no caret to move.
      if (Window* w = findWindow(window)) {
        if (wParam == 0x08) {
          // Calling pop_back on an empty string is undefined, so Backspace in an empty field does
          // nothing.
          if (!w->text.empty()) w->text.pop_back();
        } else if (wParam >= 0x20) {
          // Other control characters, such as 0x0D from Enter, fall below 0x20 and add nothing.
          w->text.push_back(static_cast<char>(wParam));
        }
      }
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace quorvel::ui
