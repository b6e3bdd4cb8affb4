/*
 * Holds one map from handle value to window record, together with the parent and child links
 * between records. The desktop's record is built with the map on first use and serves as the root
 * for top-level windows. insertWindow and eraseWindow lock tableMutex and then call findWindow, so
 * findWindow must not lock it itself. The remaining queries climb the parent links and stop at the
 * first window without WS_CHILD.
 */
#include "user/window_table.h"

#include <algorithm>
#include <map>

namespace quorvel::ui {
namespace {

// Handles start well above small integers, so a stray 0, 1 or -1 is never a window,
// and step by 2 as real window handles do.
constexpr ULONG_PTR desktopHandleValue = 0x10010;
constexpr ULONG_PTR handleStep = 2;

// The simulated screen; the desktop window covers it.
constexpr LONG screenWidth = 1920;
constexpr LONG screenHeight = 1080;

struct Tables {
  std::map<ULONG_PTR, std::unique_ptr<Window>> windows;
  ULONG_PTR nextHandle = desktopHandleValue + handleStep;
  Tables() {
    auto desktop = std::make_unique<Window>();
    desktop->handle = reinterpret_cast<HWND>(desktopHandleValue);
    desktop->className = "#32769";
    desktop->rect = RECT{0, 0, screenWidth, screenHeight};
    desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    // Being foreign, the desktop takes no input, and its caption is read from the record instead
    // of by a message.
    desktop->foreign = true;
    windows.emplace(desktopHandleValue, std::move(desktop));
  }
};

Tables& tables() {
  static Tables t;
  return t;
}

}  // namespace

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}

Window* findWindow(HWND handle) {
  if (!handle) return nullptr;
  auto& map = tables().windows;
  auto it = map.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == map.end() ? nullptr : it->second.get();
}

Window* windowOrError(HWND handle) {
  Window* window = findWindow(handle);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

Window* desktopWindow() { return findWindow(reinterpret_cast<HWND>(desktopHandleValue)); }

Window* insertWindow(std::unique_ptr<Window> window, HWND parent, bool atBottom) {
  std::lock_guard<std::mutex> lock(tableMutex());
  Tables& t = tables();
  window->handle = reinterpret_cast<HWND>(t.nextHandle);
  // Handles only go up: the first window gets 0x10012, the next 0x10014.
  t.nextHandle += handleStep;
  window->parent = parent;
  // Taken before the move empties `window`. The record itself stays put on the heap, so the
  // pointer holds until eraseWindow.
  Window* raw = window.get();
  t.windows.emplace(reinterpret_cast<ULONG_PTR>(raw->handle), std::move(window));
  if (Window* p = findWindow(parent)) {
    auto& list = p->children;
    list.insert(atBottom ? list.end() : list.begin(), raw->handle);
  }
  return raw;
}

void eraseWindow(HWND handle) {
  std::lock_guard<std::mutex> lock(tableMutex());
  Tables& t = tables();
  auto it = t.windows.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.windows.end()) return;
  if (Window* p = findWindow(it->second->parent)) {
    auto& list = p->children;
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  }
  // Handing the record out of the map before it dies keeps a destructor that looks
  // the table up (a control's data, say) from seeing itself half erased.
  std::unique_ptr<Window> dying = std::move(it->second);
  // `dying` was declared after `lock`, so it is destroyed first: the record's destructors run with
  // the mutex held and must not take it.
  t.windows.erase(it);
}

// Returns a copy in ascending handle order, without the desktop, so a caller may destroy windows
// while going through it.
std::vector<HWND> allWindows() {
  std::vector<HWND> list;
  for (auto& [value, window] : tables().windows)
    if (value != desktopHandleValue) list.push_back(window->handle);
  return list;
}

// A window is not its own descendant, and a top-level window is not one of the desktop's, because
// the climb ends where WS_CHILD does.
bool isDescendant(HWND ancestor, HWND window) {
  Window* w = findWindow(window);
  while (w && w->parent && (w->style & WS_CHILD)) {
    if (w->parent == ancestor) return true;
    w = findWindow(w->parent);
  }
  return false;
}

HWND topLevelOf(HWND window) {
  Window* w = findWindow(window);
  while (w && (w->style & WS_CHILD) && findWindow(w->parent)) w = findWindow(w->parent);
  return w ? w->handle : nullptr;
}

bool takesInput(HWND window) {
  Window* w = findWindow(window);
  if (!w || w->foreign) return false;
  for (; w; w = (w->style & WS_CHILD) ? findWindow(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return false;
  return true;
}

RECT frameFor(DWORD style, DWORD exStyle) {
  // Classic metrics: a 19-pixel caption, 3-pixel dialog frames, 4-pixel sizing frames.
  LONG edge = 0;
  // The widest edge wins. WS_CAPTION includes both WS_BORDER and WS_DLGFRAME, so a plain captioned
  // window gets an edge of 3 and a frame of {3, 22, 3, 3}.
  if (style & WS_THICKFRAME)
    edge = 4;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    edge = 3;
  else if (style & WS_BORDER)
    edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  // WS_CAPTION is two bits; testing for either alone would give a caption to a window that merely
  // has a border.
  const LONG caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
  return RECT{edge, edge + caption, edge, edge};
}

POINT clientOrigin(const Window& window) {
  return POINT{window.rect.left + window.frame.left, window.rect.top + window.frame.top};
}

}  // namespace quorvel::ui
