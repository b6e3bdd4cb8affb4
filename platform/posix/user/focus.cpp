/*
 * Tracks which window has the keyboard, which boxes are open and which template dialog came first,
 * and checks most stored handles against the window table before handing them out. SetFocus moves
 * the keyboard, tells both windows by message and notes the control in its top-level dialog;
 * focusWithin reads that note later. forgetWindow clears a window from all of this state, so it
 * has to run when a window goes away.
 */
#include "user/focus.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <vector>

#include "quorvel/machine/driver.h"
#include "user/create_window.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Read by the signal thread as well, hence atomic.
std::atomic<HWND> theToolDialog{nullptr};
// The last entry is the top box.
std::vector<HWND> openBoxes;
HWND keyboardFocus = nullptr;

bool canFocus(HWND handle) {
  Window* w = findWindow(handle);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

}  // namespace

// The exchange succeeds only while no dialog is noted, so later dialogs change nothing until
// forgetWindow clears the first.
void noteTemplateDialog(HWND dialog) {
  HWND none = nullptr;
  theToolDialog.compare_exchange_strong(none, dialog);
}

void pushBox(HWND box) { openBoxes.push_back(box); }

// Removes the box wherever it stands, and does nothing for a window that is not in the list, which
// lets forgetWindow call it for any window.
void popBox(HWND box) { openBoxes.erase(std::remove(openBoxes.begin(), openBoxes.end(), box), openBoxes.end()); }

void forgetWindow(HWND window) {
  // A failed exchange overwrites its first argument, so a copy is passed and `window` stays intact
  // for the steps below.
  HWND expected = window;
  theToolDialog.compare_exchange_strong(expected, nullptr);
  popBox(window);
  if (keyboardFocus == window) keyboardFocus = nullptr;
  for (HWND other : allWindows())
    if (Window* w = findWindow(other); w && w->dialog && w->dialog->focus == window) w->dialog->focus = nullptr;
}

HWND nextTabStop(HWND dialog, HWND from, bool backwards) {
  Window* d = findWindow(dialog);
  if (!d) return nullptr;
  std::vector<HWND> order = d->children;
  if (backwards) std::reverse(order.begin(), order.end());
  const auto n = order.size();
  std::size_t start = 0;
  if (auto it = std::find(order.begin(), order.end(), from); it != order.end())
    start = static_cast<std::size_t>(it - order.begin()) + 1;
  // With children A, B, C and `from` = B, start is 2 and the order tried is C, A, B. `from` comes
  // last, so it is returned when it is the only tab stop. Backwards, the reversed list gives A, C,
  // B.
  for (std::size_t k = 0; k < n; ++k) {
    HWND candidate = order[(start + k) % n];
    Window* c = findWindow(candidate);
    if (c && (c->style & WS_TABSTOP) && canFocus(candidate)) return candidate;
  }
  return nullptr;
}

HWND toolDialog() {
  HWND dialog = theToolDialog.load();
  return findWindow(dialog) ? dialog : nullptr;
}

// Reads only the atomic and skips the table lookup that toolDialog makes, so the caller cannot
// assume the window still exists.
HWND toolDialogFromAnyThread() { return theToolDialog.load(); }

HWND activeWindow() {
  for (auto it = openBoxes.rbegin(); it != openBoxes.rend(); ++it)
    if (findWindow(*it)) return *it;
  return toolDialog();
}

// The control the dialog remembers wins over the real keyboard focus, which may be in another
// window. The top-level window itself is the last resort, so null means that it does not exist.
HWND focusWithin(HWND topLevel) {
  Window* w = findWindow(topLevel);
  if (!w) return nullptr;
  if (w->dialog && findWindow(w->dialog->focus)) return w->dialog->focus;
  if (keyboardFocus && (keyboardFocus == topLevel || isDescendant(topLevel, keyboardFocus))) return keyboardFocus;
  return topLevel;
}

// Searches direct children only; when ids repeat, the first in child order wins.
HWND childWithId(HWND parent, int id) {
  Window* p = findWindow(parent);
  if (!p) return nullptr;
  for (HWND child : p->children)
    if (Window* c = findWindow(child); c && static_cast<int>(c->id) == id) return child;
  return nullptr;
}

HWND firstChildOfClass(HWND parent, const char* className) {
  Window* p = findWindow(parent);
  if (!p) return nullptr;
  for (HWND child : p->children)
    if (Window* c = findWindow(child); c && strcasecmp(c->className.c_str(), className) == 0) return child;
  return nullptr;
}

bool acceptsInput(HWND window) { return takesInput(window); }

}  // namespace quorvel::ui

using namespace quorvel::ui;

HWND WINAPI GetFocus(void) { return findWindow(keyboardFocus) ? keyboardFocus : nullptr; }

HWND WINAPI SetFocus(HWND window) {
  HWND previous = GetFocus();
  if (window) {
    Window* w = windowOrError(window);
    if (!w || w->foreign) return nullptr;
  }
  if (previous == window) return previous;
  // Set before any message goes out, so a handler that calls GetFocus or SetFocus already sees the
  // new state.
  keyboardFocus = window;
  if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // The WM_KILLFOCUS handler may have destroyed the window, hence the second lookup. A dialog is
  // not noted as its own control, or its WM_SETFOCUS default would choose itself.
  if (window && findWindow(window)) {
    // The dialog remembers its focused control, to give the focus back after a box.
    if (Window* top = findWindow(topLevelOf(window)); top && top->dialog && top->handle != window)
      top->dialog->focus = window;
    SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}
