// The user interface's own records: window classes and windows, looked up by handle.
//
// Only the thread that runs the user interface changes these tables. It reads them
// without a lock; another thread (the signal thread posting WM_CLOSE) looks up under
// `tableMutex`, which every change takes too, so it never sees a table half changed. A handle is never reused, so a
// handle to a window that has gone simply fails to look up.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorvel/posix/winbase.h"
#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

struct ThreadQueue;

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool predefined = false;
  // Our own controls keep their text as wide characters; text-carrying messages sent
  // with the other character set are converted on the way in and out.
  bool wide = false;
};

// What a control or a dialog keeps beyond the common window fields.
struct ControlData {
  virtual ~ControlData() = default;
};

struct DialogData {
  HWND focus = nullptr;  // the control that has (or last had) the focus
  int defaultId = IDOK;
  bool fromTemplate = false;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;  // null for another process's window
  std::string className;                     // as created, for another process's window
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};            // the whole window, in screen pixels
  RECT frame{};           // widths of the non-client edges: left, top (caption included), right, bottom
  HWND parent = nullptr;  // the desktop for a top-level window
  HWND owner = nullptr;
  std::vector<HWND> children;  // top of the Z-order first
  LONG_PTR id = 0;
  WNDPROC procedure = nullptr;
  std::vector<unsigned char> extra;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  bool foreign = false;  // belongs to another process of the scenario's desktop
  bool destroying = false;
  std::shared_ptr<ThreadQueue> queue;
  std::unique_ptr<DialogData> dialog;
  std::unique_ptr<ControlData> control;
};

// The lock every change to the tables takes (see above).
std::mutex& tableMutex();

Window* findWindow(HWND handle);
// Looks the window up and, when it has gone, sets ERROR_INVALID_WINDOW_HANDLE.
Window* windowOrError(HWND handle);
Window* desktopWindow();

// A new window record, linked under `parent` at the top of its Z-order (at the end
// when `atBottom`). The caller fills the rest; nothing is sent.
Window* insertWindow(std::unique_ptr<Window> window, HWND parent, bool atBottom);
// Unlinks and frees one window record; its children must be gone already.
void eraseWindow(HWND handle);

std::vector<HWND> allWindows();

bool isDescendant(HWND ancestor, HWND window);
HWND topLevelOf(HWND window);
// True when the window and every ancestor are enabled: only then does it take input.
bool takesInput(HWND window);

// Window classes: atoms and names match without regard to case.
std::shared_ptr<WindowClass> findClass(LPCSTR nameOrAtom);
void registerPredefinedClasses();

// SetWindowLongPtrA without the scenario's faults, for the layer's own dialogs and
// boxes, whose calls the tool does not count among its own.
LONG_PTR setWindowLongQuietly(HWND window, int index, LONG_PTR value);
// SetWindowPos without the scenario's faults, for the layer's own moves (a layered
// window placed by UpdateLayeredWindow, the renderer's windows).
BOOL setWindowPosQuietly(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// Screen position of the client area's top-left corner.
POINT clientOrigin(const Window& window);
// The edges a frame of this style gets, in pixels.
RECT frameFor(DWORD style, DWORD exStyle);

template <typename T>
T* controlData(HWND handle) {
  Window* window = findWindow(handle);
  return window ? dynamic_cast<T*>(window->control.get()) : nullptr;
}

}  // namespace quorvel::ui
