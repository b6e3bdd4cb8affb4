// The predefined control classes' window procedures, and what the dialog manager
// asks of them beyond messages.
#pragma once

#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Keeps its items as wide text: registered as a wide class.
LRESULT CALLBACK comboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages the simulated user sends a combobox through the input queue: choose entry
// wParam from the list; send notification wParam. They use values below WM_USER that
// no Windows message has.
constexpr UINT simSelectMessage = 0x03F0;
constexpr UINT simNotifyMessage = 0x03F1;

bool isPushButton(HWND window);

}  // namespace quorvel::ui
