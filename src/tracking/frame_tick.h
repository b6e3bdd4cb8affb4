#pragma once

#include "quorvel/win.h"

// The 100 ms heartbeat: the timer procedure of the control window's timer 1.
void CALLBACK frameTick(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// Where a tick takes its frames from: in the program, the capture graph's grabber.
struct FrameSource {
  int (*queryBytes)(LONG* size);              // 0 while it holds no frame
  int (*copyFrame)(BYTE* buffer, LONG size);  // 0 when no frame could be copied
};

// One whole tick on frames from `source`: on the first frame after the buffers were
// freed, the size test and the two allocations; then copy, convert, track, one cam
// line out and its answer in. A fatal failure ends the program with exit code 1.
void runFrameTick(const FrameSource& source);
