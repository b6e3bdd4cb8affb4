/*
 * Creates and destroys windows as records in the window table, sending the program's window
 * procedures the messages that go with each stage. CreateWindowExA packs its arguments into a
 * request for createWindow, which fills in a record, inserts it, and only then starts sending
 * messages. DestroyWindow checks who may destroy the window before destroyTree takes it down with
 * its children and owned windows. Since a handler may destroy the window during a message, the
 * code looks handles up again afterwards. Foreign windows are records without a procedure and get
 * no messages here.
 */
#include "user/create_window.h"

#include <algorithm>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/hooks.h"
#include "user/focus.h"
#include "user/message_queue.h"

namespace quorvel::ui {
namespace {

// Where Windows would put a window given CW_USEDEFAULT, on our one screen.
constexpr int defaultX = 64, defaultY = 64, defaultWidth = 640, defaultHeight = 480;

// The destroying flag makes a second call for the same handle return at once, for example when a
// WM_DESTROY handler calls DestroyWindow again. The record must stay in the table until
// WM_NCDESTROY has been sent.
void destroyTree(HWND handle) {
  Window* w = findWindow(handle);
  if (!w || w->destroying) return;
  w->destroying = true;
  // Windows it owns go first, then the window itself, then its children; each gets
  // WM_NCDESTROY as the last message it ever sees.
  for (HWND other : allWindows())
    if (Window* o = findWindow(other); o && o->owner == handle && !(o->style & WS_CHILD)) destroyTree(other);
  if (Window* again = findWindow(handle)) again->style &= ~WS_VISIBLE;
  SendMessageA(handle, WM_DESTROY, 0, 0);
  if (Window* again = findWindow(handle)) {
    // A copy, so that changes to the window's own list during the loop cannot disturb it.
    std::vector<HWND> children = again->children;
    for (HWND child : children) destroyTree(child);
  }
  SendMessageA(handle, WM_NCDESTROY, 0, 0);
  killTimersOf(handle);
  forgetWindow(handle);
  eraseWindow(handle);
}

}  // namespace

HWND createWindow(const CreateRequest& request) {
  const std::shared_ptr<WindowClass>& cls = request.windowClass;
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  w->windowClass = cls;
  w->className = cls->name;
  w->style = request.style & ~WS_VISIBLE;  // shown once created, as Windows does
  w->exStyle = request.exStyle;
  w->procedure = cls->procedure;
  // A negative extra size counts as none.
  w->extra.assign(static_cast<std::size_t>(std::max(cls->windowExtra, 0)), 0);
  w->instance = request.instance;
  w->queue = currentQueue();
  // Must be in place before the insert, as WM_NCCREATE may already look for it.
  if (request.dialog) w->dialog = std::make_unique<DialogData>();

  HWND parent;
  int x = request.x, y = request.y, width = request.width, height = request.height;
  if (request.style & WS_CHILD) {
    Window* p = findWindow(request.parent);
    if (!p) {
      // A null parent and a handle that no longer names a window give different errors.
      SetLastError(request.parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    parent = p->handle;
    w->id = request.id;
    const POINT origin = clientOrigin(*p);
    // Rectangles are kept in screen pixels: a child at (10, 20) in a parent whose client area
    // starts at (100, 80) is stored at (110, 100).
    x += origin.x;
    y += origin.y;
  } else {
    if (request.parent) {
      if (!findWindow(request.parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // Ownership goes to a top-level window, even when the caller names a child.
      w->owner = topLevelOf(request.parent);
    }
    parent = desktopWindow()->handle;
    // An overlapped window always has a caption.
    if (!(request.style & WS_POPUP)) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
    // The x value alone decides for both coordinates, and the width for both sizes. Children get
    // no such defaults.
    if (x == CW_USEDEFAULT) x = defaultX, y = defaultY;
    if (width == CW_USEDEFAULT) width = defaultWidth, height = defaultHeight;
  }
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // Has to follow the caption change above, so that the frame includes it.
  w->frame = frameFor(w->style, w->exStyle);

  // Children join the bottom of their siblings, so controls keep the order they were
  // made in; a new top-level window comes out on top.
  const HWND handle = insertWindow(std::move(w), parent, (request.style & WS_CHILD) != 0)->handle;

  // The procedure sees the position and style as the caller gave them, but the size with defaults
  // filled in. The text is not stored here; it travels in lpszName.
  CREATESTRUCTA create{};
  create.lpCreateParams = request.param;
  create.hInstance = request.instance;
  create.hMenu = reinterpret_cast<HMENU>(request.id);
  create.hwndParent = request.parent;
  create.cx = width;
  create.cy = height;
  create.x = request.x;
  create.y = request.y;
  create.style = static_cast<LONG>(request.style);
  create.lpszName = request.text;
  create.lpszClass = cls->name.c_str();
  create.dwExStyle = request.exStyle;
  // A zero answer refuses the window, and so does a handler that destroyed it; destroyTree then
  // finds nothing and returns. The error is set last so that handlers run by the teardown cannot
  // replace it.
  if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) || !findWindow(handle)) {
    destroyTree(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Here only -1 refuses, unlike WM_NCCREATE, where zero does.
  if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || !findWindow(handle)) {
    destroyTree(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (Window* made = findWindow(handle)) {
    RECT client{};
    GetClientRect(handle, &client);
    SendMessageA(handle, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    const POINT origin = clientOrigin(*made);
    POINT relative = origin;
    // WM_MOVE reports a child's position relative to the parent's client area, which undoes the
    // conversion to screen pixels made above.
    if (Window* p = (made->style & WS_CHILD) ? findWindow(made->parent) : nullptr) {
      const POINT parentOrigin = clientOrigin(*p);
      relative.x -= parentOrigin.x;
      relative.y -= parentOrigin.y;
    }
    SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(relative.x, relative.y));
  }
  if ((request.style & WS_VISIBLE) && findWindow(handle)) ShowWindow(handle, SW_SHOW);
  return findWindow(handle) ? handle : nullptr;
}

// An unknown parent or the desktop yields a top-level window, anything else a child.
HWND createForeignWindow(HWND parent, const std::string& className, const std::string& title, const RECT& rect) {
  auto w = std::make_unique<Window>();
  w->className = className;
  w->text = title;
  w->rect = rect;
  w->foreign = true;
  Window* p = findWindow(parent);
  const bool child = p && p != desktopWindow();
  w->style = WS_VISIBLE | WS_CLIPSIBLINGS | (child ? WS_CHILD : WS_OVERLAPPEDWINDOW);
  // The scenario lists windows top first, so each joins below those before it.
  return insertWindow(std::move(w), child ? p->handle : desktopWindow()->handle, true)->handle;
}

// Removes children before their parent and passes over windows that are not foreign, as well as
// the desktop.
void destroyForeignWindow(HWND window) {
  Window* w = findWindow(window);
  if (!w || !w->foreign || w == desktopWindow()) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) destroyForeignWindow(child);
  eraseWindow(window);
}

}  // namespace quorvel::ui

using namespace quorvel::ui;

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  long error = 0;
  if (quorvel::machine::injectFault("CreateWindowExA", &error)) {
    // An injected fault without a code of its own reports ERROR_NOT_ENOUGH_MEMORY.
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  CreateRequest request;
  request.exStyle = exStyle;
  request.windowClass = findClass(className);
  request.text = windowName;
  request.style = style;
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  request.parent = parent;
  // The menu argument doubles as a child's control id.
  request.id = reinterpret_cast<LONG_PTR>(menu);
  request.instance = instance;
  request.param = param;
  return createWindow(request);
}

BOOL WINAPI DestroyWindow(HWND window) {
  Window* w = windowOrError(window);
  if (!w) return FALSE;
  // Only windows made on the caller's own queue may be destroyed. destroyTree does not repeat this
  // check for the children and owned windows it reaches.
  if (w->foreign || w->queue != currentQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  destroyTree(window);
  return TRUE;
}
