// DefDlgProcA: the dialog procedure first, then the dialog manager's defaults; and
// the calls that find a dialog's controls.
#include <cstring>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/hooks.h"
#include "user/focus.h"
#include "user/window_table.h"

using namespace quorvel::ui;

namespace {

// The pointer is kept as raw bytes in the window's extra area, so memcpy reads it whatever the
// alignment there. A window with fewer than DLGWINDOWEXTRA bytes has no such slot and gives null,
// and DefDlgProcA then goes straight to its defaults.
DLGPROC dialogProcedureOf(const Window& w) {
  if (w.extra.size() < DLGWINDOWEXTRA) return nullptr;
  DLGPROC procedure = nullptr;
  std::memcpy(&procedure, w.extra.data() + DWLP_DLGPROC, sizeof procedure);
  return procedure;
}

void setMessageResult(Window& w, LRESULT result) {
  if (w.extra.size() >= DLGWINDOWEXTRA) std::memcpy(w.extra.data() + DWLP_MSGRESULT, &result, sizeof result);
}

LRESULT messageResult(const Window& w) {
  LRESULT result = 0;
  if (w.extra.size() >= DLGWINDOWEXTRA) std::memcpy(&result, w.extra.data() + DWLP_MSGRESULT, sizeof result);
  return result;
}

// These return the dialog procedure's value itself rather than DWLP_MSGRESULT.
bool returnsDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return message >= 0x0132 && message <= 0x0138;  // the other WM_CTLCOLOR* messages
  }
}

}  // namespace

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(dialog);
  if (!w) return 0;
  if (DLGPROC procedure = dialogProcedureOf(*w)) {
    // Clears what an earlier message left, so a procedure that returns TRUE without setting
    // DWLP_MSGRESULT answers 0. A message sent to the same dialog from inside the procedure clears
    // it too, so the procedure must set its result after such calls.
    setMessageResult(*w, 0);
    const INT_PTR handled = procedure(dialog, message, wParam, lParam);
    // The procedure may have destroyed the dialog, so the pointer from before the call cannot be
    // used again.
    w = findWindow(dialog);
    if (!w) return handled;
    // Must come before the test of `handled`: a FALSE from WM_INITDIALOG has to reach the caller,
    // not fall through to the TRUE below.
    if (returnsDirectly(message)) return handled;
    if (handled) return messageResult(*w);
  }
  DialogData* data = w->dialog.get();
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;  // no dialog procedure: the first tab stop gets the focus
    case WM_CLOSE: {
      // Closing a dialog is its Cancel button; the dialog itself stays.
      HWND cancel = childWithId(dialog, IDCANCEL);
      // A disabled Cancel button blocks closing. A dialog without one still gets the command, with
      // a null lParam, so its procedure can act on it.
      if (cancel && !IsWindowEnabled(cancel))
        MessageBeep(0);
      else
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return data && data->defaultId ? MAKELONG(data->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (data) data->defaultId = static_cast<int>(wParam);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // With a nonzero low word in lParam, wParam is the control itself; otherwise wParam is a
      // direction, nonzero meaning backwards. If focusWithin answers the dialog, which is not its
      // own child, the search starts at the first control in that direction.
      HWND target =
          LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : nextTabStop(dialog, focusWithin(dialog), wParam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_SETFOCUS: {
      // A dialog given the focus hands it on to the control it remembers, or else to its first tab
      // stop. With neither, it keeps the focus itself.
      HWND target = data && IsWindow(data->focus) ? data->focus : nextTabStop(dialog, nullptr);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
    case WM_SHOWWINDOW:
    case WM_SETFONT:
    case WM_CHANGEUISTATE:
      return 0;
    default:
      return DefWindowProcA(dialog, message, wParam, lParam);
  }
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  long error = 0;
  if (quorvel::machine::injectFault("GetDlgItem", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  if (!windowOrError(dialog)) return nullptr;
  HWND control = childWithId(dialog, id);
  if (!control) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return control;
}

int WINAPI GetDlgCtrlID(HWND window) {
  Window* w = windowOrError(window);
  return w ? static_cast<int>(w->id) : 0;
}

// Looks the control up directly, so a fault injected for GetDlgItem does not reach this call, and
// an unknown dialog handle also reports ERROR_CONTROL_ID_NOT_FOUND.
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = childWithId(dialog, id);
  if (!control) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
  }
  return SendMessageA(control, message, wParam, lParam);
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }  // nobody hears it on a headless run
