#include "tracking/frame_tick.h"

#include "lifecycle/app_state.h"

void CALLBACK frameTick(HWND, UINT, UINT_PTR, DWORD) {
  // The timer keeps running until the process ends; after the shutdown a tick does nothing.
  if (appState.shutdownDone) return;

  // Seam for the capture and tracker work: query the grabber's frame size, allocate the
  // two buffers, copy and convert the latest frame, track the pose, send the cam line and
  // wait for its answer. Without a grabber there is no frame, and a tick ends here.
}
