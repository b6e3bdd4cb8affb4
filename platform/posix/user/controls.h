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

bool isPushButton(HWND window);

}  // namespace quorvel::ui
