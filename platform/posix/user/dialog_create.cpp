// CreateDialogParamA from a template the build embedded from the program's .rc.
#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "quorvel/machine/hooks.h"
#include "resources/resource_data.h"
#include "user/create_window.h"
#include "user/dialog_units.h"
#include "user/focus.h"

namespace quorvel::ui {

int mulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
  // Rounds half away from zero, as Windows' MulDiv does.
  const long long rounded =
      ((product < 0) != (denominator < 0)) ? (product - half) / denominator : (product + half) / denominator;
  return static_cast<int>(rounded);
}

BaseUnits dialogBaseUnits(DWORD style, WORD pointSize) {
  // Without a font of its own a dialog measures in the system font, 8 by 16 pixels.
  // With one we take the 8-point dialog font's 6 by 13 and scale it by the point size;
  // no glyph is ever drawn, so the face does not matter.
  if (!(style & DS_SETFONT) || pointSize == 0) return BaseUnits{8, 16};
  return BaseUnits{mulDiv(6, pointSize, 8), mulDiv(13, pointSize, 8)};
}

HFONT dialogFont() { return reinterpret_cast<HFONT>(static_cast<ULONG_PTR>(0x40010)); }

}  // namespace quorvel::ui

using namespace quorvel::ui;

namespace {

const char* predefinedClassName(WORD atom) {
  switch (atom) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x83:
      return "ListBox";
    case 0x84:
      return "ScrollBar";
    case 0x85:
      return "ComboBox";
    default:
      return nullptr;
  }
}

HWND fail(HWND dialog, DWORD error) {
  if (dialog) DestroyWindow(dialog);
  SetLastError(error);
  return nullptr;
}

}  // namespace

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam) {
  long error = 0;
  if (quorvel::machine::injectFault("CreateDialogParamA", &error))
    return fail(nullptr, error ? static_cast<DWORD>(error) : ERROR_NOT_ENOUGH_MEMORY);
  const quorvel::res::DialogTemplate* tpl = quorvel::res::findDialog(templateName);
  if (!tpl) return fail(nullptr, ERROR_RESOURCE_NAME_NOT_FOUND);
  if (owner && !IsWindow(owner)) return fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);

  // A template's CLASS names a class the program registered; windres stores it
  // upper-cased, and class names match without regard to case anyway.
  std::shared_ptr<WindowClass> cls = findClass(tpl->className ? tpl->className : "#32770");
  if (!cls) return fail(nullptr, ERROR_CANNOT_FIND_WND_CLASS);
  // The dialog manager keeps its own data in the first DLGWINDOWEXTRA bytes.
  if (cls->windowExtra < DLGWINDOWEXTRA) return fail(nullptr, ERROR_INVALID_PARAMETER);

  const BaseUnits base = dialogBaseUnits(tpl->style, tpl->pointSize);
  DWORD exStyle = tpl->exStyle;
  if (tpl->style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  const DWORD style = tpl->style & ~WS_VISIBLE;  // shown after WM_INITDIALOG
  const RECT frame = frameFor(style, exStyle);
  const int width = mulDiv(tpl->cx, base.x, 4) + frame.left + frame.right;
  const int height = mulDiv(tpl->cy, base.y, 8) + frame.top + frame.bottom;
  int x = mulDiv(tpl->x, base.x, 4);
  int y = mulDiv(tpl->y, base.y, 8);
  if (!(style & WS_CHILD)) {
    Window* screen = desktopWindow();
    if (style & DS_CENTER) {
      x = (screen->rect.right - width) / 2;
      y = (screen->rect.bottom - height) / 2;
    } else if (Window* o = findWindow(owner); o && !(style & DS_ABSALIGN)) {
      // The template's position counts from the owner's client area.
      const POINT origin = clientOrigin(*o);
      x += origin.x;
      y += origin.y;
    }
  }

  CreateRequest request;
  request.exStyle = exStyle;
  request.windowClass = cls;
  request.text = tpl->caption ? tpl->caption : "";
  request.style = style;
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  request.parent = owner;
  request.instance = instance;
  request.dialog = true;
  // The dialog procedure is not installed yet: WM_NCCREATE and WM_CREATE reach the
  // class procedure alone, before any control exists.
  HWND dialog = createWindow(request);
  if (!dialog) return nullptr;
  Window* w = findWindow(dialog);
  if (!w->dialog) w->dialog = std::make_unique<DialogData>();
  w->dialog->fromTemplate = true;
  setWindowLongQuietly(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));

  for (int i = 0; i < tpl->itemCount; ++i) {
    const quorvel::res::DialogItem& item = tpl->items[i];
    const char* className = item.className ? item.className : predefinedClassName(item.classAtom);
    CreateRequest control;
    control.exStyle = item.exStyle;
    control.windowClass = className ? findClass(className) : nullptr;
    control.text = item.text;
    control.style = item.style | WS_CHILD;
    control.x = mulDiv(item.x, base.x, 4);
    control.y = mulDiv(item.y, base.y, 8);
    control.width = mulDiv(item.cx, base.x, 4);
    control.height = mulDiv(item.cy, base.y, 8);
    control.parent = dialog;
    control.id = item.id;
    control.instance = instance;
    if (!createWindow(control) && !(tpl->style & DS_NOFAILCREATE)) {
      const DWORD why = GetLastError();
      return fail(dialog, why ? why : ERROR_CANNOT_FIND_WND_CLASS);
    }
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && className && strcasecmp(className, "Button") == 0)
      findWindow(dialog)->dialog->defaultId = item.id;
    if (!IsWindow(dialog)) return fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);
  }

  if (tpl->style & DS_SETFONT) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont()), FALSE);
  HWND first = nextTabStop(dialog, nullptr);
  // WM_INITDIALOG is sent even without a dialog procedure: the class procedure of a
  // custom dialog class sees it first, and DefDlgProcA answers TRUE for it.
  const LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (!IsWindow(dialog)) return fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);
  if (setFocus && first) SetFocus(first);
  if (tpl->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
  if (!IsWindow(dialog)) return fail(nullptr, ERROR_INVALID_WINDOW_HANDLE);
  noteTemplateDialog(dialog);
  return dialog;
}
