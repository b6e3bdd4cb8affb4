// What a program asks about windows, its own and other programs', and how it moves,
// shows and enables them.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/hooks.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Rectangles are in screen pixels, so a move has to shift every descendant by the same amount. A
// child handle that no longer resolves is skipped.
void offsetTree(Window& w, LONG dx, LONG dy) {
  w.rect.left += dx;
  w.rect.right += dx;
  w.rect.top += dy;
  w.rect.bottom += dy;
  for (HWND child : w.children)
    if (Window* c = findWindow(child)) offsetTree(*c, dx, dy);
}

// Children follow the top-left corner and ignore a change of size. Going from (10,10,110,60) to
// (30,10,90,60) shifts the whole tree by 20, which gives (30,10,130,60); then this window alone
// has its right edge set to 90.
void placeWindow(Window& w, const RECT& rect) {
  offsetTree(w, rect.left - w.rect.left, rect.top - w.rect.top);
  w.rect.right = rect.right;
  w.rect.bottom = rect.bottom;
}

// Case is folded for ASCII and Latin-1 letters alike, as the ANSI code page has them.
unsigned char fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // Upper and lower case lie 32 apart here too: 0xE9 becomes 0xC9. 0xF7 is the division sign and
  // 0xD7 the multiplication sign, which are not a pair of cases, so it stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

// `b` must not be null. Comparing lengths first also means a caption with an embedded zero byte
// matches nothing.
bool sameText(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Changes the record without sending WM_MOVE or WM_SIZE, which is why the program's own windows
// are refused here; they go through SetWindowPos.
bool moveForeignWindow(HWND window, const RECT& rect) {
  Window* w = findWindow(window);
  if (!w || !w->foreign) return false;
  placeWindow(*w, rect);
  return true;
}

}  // namespace quorvel::ui

using namespace quorvel::ui;

HWND WINAPI GetDesktopWindow(void) { return desktopWindow()->handle; }

BOOL WINAPI IsWindow(HWND window) {
  Window* w = findWindow(window);
  // The record outlives the start of destruction, so findWindow can still succeed while this
  // already answers FALSE.
  return w && !w->destroying ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND window) {
  // A child is visible only if each ancestor up to its top-level window is. The climb stops at the
  // first window without WS_CHILD, so the desktop is not consulted for a top-level window.
  for (Window* w = findWindow(window); w; w = (w->style & WS_CHILD) ? findWindow(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  // The loop also falls through for a handle that was not found, so a second lookup tells that
  // case from a visible window.
  return findWindow(window) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  Window* w = findWindow(window);
  // Looks at this window's own flag; takesInput is the check that includes the ancestors.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND parent, HWND window) { return isDescendant(parent, window) ? TRUE : FALSE; }

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  Window* w = windowOrError(window);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Both sides are booleans: already disabled and asked to disable, or enabled and asked to
  // enable. Then no WM_ENABLE is sent. The result is the earlier disabled state, not success.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Comes after the flag has changed, so the handler sees the new state. The handler may destroy
  // the window, so `w` is not used after this.
  if (!w->foreign) SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  Window* w = windowOrError(window);
  if (!w) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // Every command but SW_HIDE counts as showing; minimised and maximised are not told apart. As in
  // EnableWindow, the result is the earlier state.
  const bool show = command != SW_HIDE;
  if (show == wasVisible) return wasVisible ? TRUE : FALSE;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  if (!w->foreign) SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return wasVisible ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND window) {
  Window* w = windowOrError(window);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  // A top-level window's `parent` is the desktop, which is not reported: a popup answers with its
  // owner, and an overlapped window with null.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName) {
  Window* p = parent ? windowOrError(parent) : desktopWindow();
  if (!p) return nullptr;
  // Children are in Z-order, top first, so the topmost match wins. Passing each result back as
  // `after` walks through all the matches, because the search starts one past it.
  const std::vector<HWND> children = p->children;
  auto start = children.begin();
  if (after) {
    start = std::find(children.begin(), children.end(), after);
    if (start == children.end()) return nullptr;  // `after` must be one of the children
    ++start;
  }
  // A class may be given as an atom packed into the pointer, which must then not be read as a
  // string. A window without a `windowClass` record cannot match an atom, only a name.
  const bool byAtom = className && IS_INTRESOURCE(className);
  for (auto it = start; it != children.end(); ++it) {
    Window* c = findWindow(*it);
    if (!c) continue;
    if (className) {
      if (byAtom) {
        if (!c->windowClass || c->windowClass->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className)))
          continue;
      } else if (strcasecmp(c->className.c_str(), className) != 0) {
        continue;
      }
    }
    if (windowName && !sameText(c->text, windowName)) continue;
    return *it;
  }
  return nullptr;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size) {
  Window* w = windowOrError(window);
  if (!w || !buffer || size <= 0) return 0;
  // `size` counts the terminating zero: for "Camera" and a size of 5, four characters are copied,
  // "Came" is stored and 4 is returned.
  if (w->foreign) {
    // Another process's caption is read from what the system keeps; nothing is sent.
    const std::size_t n = std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  // The window procedure fills the buffer and may do so badly. Emptying it first covers a handler
  // that writes nothing, the forced zero at the end covers one that leaves out the terminator, and
  // the clamp keeps the returned length inside the buffer.
  buffer[0] = '\0';
  const LRESULT n = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
  buffer[size - 1] = '\0';
  return static_cast<int>(std::clamp<LRESULT>(n, 0, size - 1));
}

int WINAPI GetWindowTextLengthA(HWND window) {
  Window* w = windowOrError(window);
  if (!w) return 0;
  if (w->foreign) return static_cast<int>(w->text.size());
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  Window* w = windowOrError(window);
  if (!w) return FALSE;
  // Another process's caption is changed in the record. For the program's own window the procedure
  // handles WM_SETTEXT, and its answer is the result.
  if (w->foreign) {
    w->text = text ? text : "";
    return TRUE;
  }
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  long error = 0;
  // Tried before the handle is looked up, so a scenario can fail the call for a perfectly good
  // window. An error of 0 stands for the default code.
  if (quorvel::machine::injectFault("GetWindowRect", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Window* w = windowOrError(window);
  if (!w) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = w->rect;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  Window* w = windowOrError(window);
  if (!w || !rect) return FALSE;
  // A window 200 by 100 with edges of 3, 22, 3 and 3 has a client area of 194 by 75. A window
  // smaller than its frame gets 0, not a negative size.
  const LONG width = w->rect.right - w->rect.left - w->frame.left - w->frame.right;
  const LONG height = w->rect.bottom - w->rect.top - w->frame.top - w->frame.bottom;
  *rect = RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  long error = 0;
  if (quorvel::machine::injectFault("SetWindowPos", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return quorvel::ui::setWindowPosQuietly(window, insertAfter, x, y, width, height, flags);
}

BOOL quorvel::ui::setWindowPosQuietly(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* w = windowOrError(window);
  if (!w || w == desktopWindow()) return FALSE;
  // A child's position is in its parent's client pixels, a top-level window's on the screen.
  POINT origin{0, 0};
  Window* p = (w->style & WS_CHILD) ? findWindow(w->parent) : nullptr;
  if (p) origin = clientOrigin(*p);
  RECT rect = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    rect.right += origin.x + x - rect.left;
    rect.bottom += origin.y + y - rect.top;
    rect.left = origin.x + x;
    rect.top = origin.y + y;
  }
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(width, 0);
    rect.bottom = rect.top + std::max(height, 0);
  }
  const bool moved = rect.left != w->rect.left || rect.top != w->rect.top;
  const bool sized =
      rect.right - rect.left != w->rect.right - w->rect.left || rect.bottom - rect.top != w->rect.bottom - w->rect.top;
  placeWindow(*w, rect);

  if (!(flags & SWP_NOZORDER)) {
    // Topmost is a place in the Z-order that only this call gives and takes away.
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    Window* siblings = findWindow(w->parent);
    if (siblings && insertAfter != window) {
      std::lock_guard<std::mutex> lock(tableMutex());
      auto& list = siblings->children;
      list.erase(std::remove(list.begin(), list.end(), window), list.end());
      auto at = list.begin();
      if (insertAfter == HWND_BOTTOM)
        at = list.end();
      else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
        at = std::find(list.begin(), list.end(), insertAfter);
        at = at == list.end() ? list.begin() : at + 1;
      }
      list.insert(at, window);
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if (!w->foreign && findWindow(window)) {
    RECT client{};
    GetClientRect(window, &client);
    if (sized) SendMessageA(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    if (moved) {
      POINT c = clientOrigin(*w);
      SendMessageA(window, WM_MOVE, 0, MAKELPARAM(c.x - origin.x, c.y - origin.y));
    }
  }
  return TRUE;
}

namespace {

// The whole value must fit: 8 bytes at index 4 of an 8-byte area are refused, since 4 + 8 exceeds
// 8. On failure `out` is untouched, so callers set it to zero first. memcpy allows an unaligned
// index.
bool readExtra(const Window& w, int index, void* out, std::size_t size) {
  if (index < 0 || static_cast<std::size_t>(index) + size > w.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  std::memcpy(out, w.extra.data() + index, size);
  return true;
}

bool writeExtra(Window& w, int index, const void* in, std::size_t size) {
  if (index < 0 || static_cast<std::size_t>(index) + size > w.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  std::memcpy(w.extra.data() + index, in, size);
  return true;
}

// Leaves the error code to the caller when the index is unknown. The styles pass through LONG, so
// where LONG_PTR is wider a style with its top bit set, such as WS_POPUP, comes out negative.
bool windowLong(Window& w, int index, LONG_PTR* value) {
  switch (index) {
    case GWL_STYLE:
      *value = static_cast<LONG_PTR>(static_cast<LONG>(w.style));
      return true;
    case GWL_EXSTYLE:
      *value = static_cast<LONG_PTR>(static_cast<LONG>(w.exStyle));
      return true;
    case GWLP_ID:
      *value = w.id;
      return true;
    case GWLP_USERDATA:
      *value = w.userData;
      return true;
    case GWLP_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w.procedure);
      return true;
    case GWLP_HINSTANCE:
      *value = reinterpret_cast<LONG_PTR>(w.instance);
      return true;
    case GWLP_HWNDPARENT:
      *value = reinterpret_cast<LONG_PTR>((w.style & WS_CHILD) ? w.parent : w.owner);
      return true;
    default:
      return false;
  }
}

LONG_PTR setWindowLong(Window& w, int index, LONG_PTR value) {
  LONG_PTR previous = 0;
  // Must be read before the switch overwrites the field.
  windowLong(w, index, &previous);
  switch (index) {
    case GWL_STYLE:
      w.style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      // Topmost stays as SetWindowPos left it.
      w.exStyle = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w.exStyle & WS_EX_TOPMOST);
      break;
    case GWLP_ID:
      w.id = value;
      break;
    case GWLP_USERDATA:
      w.userData = value;
      break;
    case GWLP_WNDPROC:
      w.procedure = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w.instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      // A child's parent is left alone, because the parent's list of children has to agree with
      // it.
      if (!(w.style & WS_CHILD)) w.owner = reinterpret_cast<HWND>(value);
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return previous;
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  Window* w = windowOrError(window);
  if (!w) return 0;
  LONG_PTR value = 0;
  // Indexes from zero up address the window's extra bytes; the named fields have negative ones.
  if (index >= 0) {
    readExtra(*w, index, &value, sizeof value);
    return value;
  }
  if (!windowLong(*w, index, &value)) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  long error = 0;
  if (quorvel::machine::injectFault("SetWindowLongPtrA", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_ACCESS_DENIED);
    return 0;
  }
  return quorvel::ui::setWindowLongQuietly(window, index, value);
}

LONG_PTR quorvel::ui::setWindowLongQuietly(HWND window, int index, LONG_PTR value) {
  Window* w = windowOrError(window);
  // Another process's window can be read with GetWindowLongPtrA but not written.
  if (!w || w->foreign) return 0;
  if (index >= 0) {
    LONG_PTR previous = 0;
    // This checks the same range the write needs, so writeExtra cannot fail after it.
    if (!readExtra(*w, index, &previous, sizeof previous)) return 0;
    writeExtra(*w, index, &value, sizeof value);
    return previous;
  }
  return setWindowLong(*w, index, value);
}

LONG WINAPI GetWindowLongA(HWND window, int index) {
  Window* w = windowOrError(window);
  if (!w) return 0;
  if (index >= 0) {
    LONG value = 0;
    // Moves sizeof(LONG) bytes, so an index near the end can be valid here and out of range for
    // GetWindowLongPtrA.
    readExtra(*w, index, &value, sizeof value);
    return value;
  }
  LONG_PTR value = 0;
  if (!windowLong(*w, index, &value)) SetLastError(ERROR_INVALID_INDEX);
  return static_cast<LONG>(value);
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  Window* w = windowOrError(window);
  if (!w || w->foreign) return 0;
  if (index >= 0) {
    LONG previous = 0;
    if (!readExtra(*w, index, &previous, sizeof previous)) return 0;
    writeExtra(*w, index, &value, sizeof value);
    return previous;
  }
  return static_cast<LONG>(setWindowLong(*w, index, value));
}
