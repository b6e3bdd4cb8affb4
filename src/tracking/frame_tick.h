#pragma once

#include "quorvel/win.h"

// The 100 ms heartbeat: the timer procedure of the control window's timer 1.
void CALLBACK frameTick(HWND window, UINT message, UINT_PTR timerId, DWORD time);
