// The narrow set of user-interface operations the simulation drives: which window the
// user is looking at, input as the keyboard and mouse deliver it, and the windows of
// the other programs on the desktop. Nothing here consumes the scenario's faults.
#pragma once

#include <string>

#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

// The tool's dialog: the first window created from a dialog template, or null.
HWND toolDialog();
// The same handle for another thread, which must not look windows up itself; a post
// to it fails once the dialog has gone.
HWND toolDialogFromAnyThread();
// Where keys go: the box open on top, else the tool's dialog; null when neither is.
HWND activeWindow();
// The control of a dialog or box that has the focus (the window itself when none).
HWND focusWithin(HWND topLevel);
HWND childWithId(HWND parent, int id);
HWND firstChildOfClass(HWND parent, const char* className);
// True when the window and every ancestor are enabled.
bool acceptsInput(HWND window);

// Queues input for the window's thread, after posted messages. It is dropped when it
// is retrieved if the window no longer takes input by then.
void postInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages the simulated user sends a combobox through the input queue: choose entry
// wParam from the list; send notification wParam. They use values below WM_USER that
// no Windows message has.
constexpr UINT simSelectMessage = 0x03F0;
constexpr UINT simNotifyMessage = 0x03F1;

// Another process's windows: they answer the queries of FindWindowExA,
// GetWindowTextA and GetWindowRect, and nothing else.
HWND createForeignWindow(HWND parent, const std::string& className, const std::string& title, const RECT& rect);
// Moves and resizes; the window's descendants move with it.
bool moveForeignWindow(HWND window, const RECT& rect);
void destroyForeignWindow(HWND window);

// The modal box behind MessageBoxA, for the layer's other windows that are modal in
// the same way (the property frame): writes `line` to standard error and records it
// as a box line, disables the owner's top-level window, runs the nested loop over
// every message of the thread, and closes as the scenario's boxes say. `caption` and
// `text` are the box window's; `type` picks the buttons as for MessageBoxA. Returns
// the button that closed it.
int runModalBox(HWND owner, const std::string& line, LPCSTR caption, LPCSTR text, UINT type);

}  // namespace quorvel::ui
