#pragma once

#include "quorvel/win.h"
#include "resource.h"  // the control ids, shared with the dialog template

// The window procedure of the class "Quorvel" that DIALOG_MAIN names: starts the
// frame timer, carries out the user's commands, and ends the program.
LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
