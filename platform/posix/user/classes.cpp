// Window classes, the predefined ones among them, and the icons and cursors a class
// names.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "quorvel/machine/hooks.h"
#include "resources/resource_data.h"
#include "user/controls.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Keeps the list of window classes and hands out handles for icons and cursors. Every lookup and
// registration first makes sure the predefined classes are in the list, so they take the first
// atoms and a program cannot claim their names. Classes are shared pointers, and a window points
// to its class, which is how unregistering finds out whether one is still in use. Icon and cursor
// handles are made on first request and remembered by key.
struct Classes {
  std::vector<std::shared_ptr<WindowClass>> list;
  ATOM nextAtom = 0xC000;  // where Windows starts its string atoms
};

Classes& classes() {
  static Classes c;
  return c;
}

// Does not look for duplicates; RegisterClassA does that before calling. Atoms count up from
// 0xC000, and removing a class does not turn the counter back.
std::shared_ptr<WindowClass> addClass(const char* name, WNDPROC procedure, int windowExtra, bool predefined,
                                      bool wide) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = classes().nextAtom++;
  c->procedure = procedure;
  c->windowExtra = windowExtra;
  c->predefined = predefined;
  c->wide = wide;
  classes().list.push_back(c);
  return c;
}

LRESULT CALLBACK dialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcA(window, message, wParam, lParam);
}

// Icons and cursors are handles to nothing we draw; each names one resource or one
// of the system's own pictures.
std::map<const void*, HICON>& iconHandles() {
  static std::map<const void*, HICON> handles;
  return handles;
}

HICON handleFor(const void* key) {
  auto& handles = iconHandles();
  auto it = handles.find(key);
  if (it != handles.end()) return it->second;
  // The number comes from the map's size: the first key gets 0x30000, the second 0x30004. This
  // stays unique only because entries are never removed.
  HICON handle = reinterpret_cast<HICON>(static_cast<ULONG_PTR>(0x30000 + 4 * handles.size()));
  handles.emplace(key, handle);
  return handle;
}

// Keys for the system's pictures, one per ordinal.
const void* systemPicture(bool cursor, WORD ordinal) {
  // The bytes are never read; only their addresses matter, as keys that differ for each picture
  // and between cursors and icons.
  static char cursors[16], icons[16];
  // Accepts ordinals 32512 to 32527, so 32513 uses index 1. Anything else has no key and the load
  // fails.
  if (ordinal < 32512 || ordinal >= 32512 + 16) return nullptr;
  return cursor ? &cursors[ordinal - 32512] : &icons[ordinal - 32512];
}

}  // namespace

std::shared_ptr<WindowClass> findClass(LPCSTR nameOrAtom) {
  registerPredefinedClasses();
  if (!nameOrAtom) return nullptr;
  const auto value = reinterpret_cast<ULONG_PTR>(nameOrAtom);
  // A value that fits in 16 bits is an atom, not a pointer, and must not be read as a string:
  // 0xC002 finds the Edit class.
  if ((value >> 16) == 0) {
    for (auto& c : classes().list)
      if (c->atom == value) return c;
    return nullptr;
  }
  for (auto& c : classes().list)
    if (strcasecmp(c->name.c_str(), nameOrAtom) == 0) return c;
  return nullptr;
}

void registerPredefinedClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  // The order fixes the atoms: Button gets 0xC000 and the dialog class, last of the five, 0xC004.
  addClass("Button", buttonProc, 0, true, false);
  addClass("Static", staticProc, 0, true, false);
  addClass("Edit", editProc, 0, true, false);
  addClass("ComboBox", comboBoxProc, 0, true, true);
  // The extra window bytes are the room Windows' dialog procedure expects in each dialog.
  addClass("#32770", dialogClassProc, DLGWINDOWEXTRA, true, false);
}

}  // namespace quorvel::ui

using namespace quorvel::ui;

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  registerPredefinedClasses();
  long error = 0;
  if (quorvel::machine::injectFault("RegisterClassA", &error)) {
    // An injected fault may name its own error; zero falls back to ERROR_NOT_ENOUGH_MEMORY.
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The order matters: null and atom values are ruled out before strlen reads the name. A name of
  // 255 characters passes, one of 256 does not.
  if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
      !windowClass->lpfnWndProc || windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0 ||
      std::strlen(windowClass->lpszClassName) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The lookup ignores case and includes the predefined classes, so registering "BUTTON" fails as
  // well.
  if (findClass(windowClass->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = addClass(windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->cbWndExtra, false, false);
  c->style = windowClass->style;
  c->classExtra = windowClass->cbClsExtra;
  c->instance = windowClass->hInstance;
  c->icon = windowClass->hIcon;
  c->cursor = windowClass->hCursor;
  c->background = windowClass->hbrBackground;
  return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  // Takes a name or an atom, as findClass does; the instance plays no part in the match.
  auto c = findClass(className);
  if (!c || c->predefined) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class still used by a window has to stay, since the window would otherwise belong to a class
  // that can no longer be looked up.
  for (HWND handle : allWindows())
    if (findWindow(handle)->windowClass == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  auto& list = classes().list;
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return TRUE;
}

int WINAPI GetClassNameA(HWND window, LPSTR buffer, int size) {
  Window* w = windowOrError(window);
  if (!w || !buffer || size <= 0) return 0;
  // A window without a class record falls back to the name stored in the window.
  const std::string& name = w->windowClass ? w->windowClass->name : w->className;
  // Leaves one byte for the terminator: "Button" with a size of 5 gives "Butt" and returns 4.
  const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// A null instance means the system's pictures, chosen by ordinal only; any other instance searches
// the program's own icon resources.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) {
    if (IS_INTRESOURCE(name))
      if (const void* key = systemPicture(false, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))))
        return handleFor(key);
  } else if (const quorvel::res::IconResource* icon = quorvel::res::findIcon(name)) {
    // The resource's address serves as the key, so loading the same resource record again returns
    // the same handle.
    return handleFor(icon);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Programs carry no cursors of their own here; the system's are all there is.
  if (!instance && IS_INTRESOURCE(name))
    if (const void* key = systemPicture(true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))))
      return handleFor(key);
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}
