// The video renderer's window in our user layer. The renderer makes and changes it
// directly through the layer's window records, not through the API the tool calls,
// so that none of this counts against the tool's own calls in a scenario's faults
// (RegisterClassA, CreateWindowExA, GetWindowRect, ...).
#pragma once

#include "quorvel/win.h"

namespace quorvel::dshow {

// A new hidden top-level window of the renderer's class "QuorvelVideoRenderer".
HWND createRendererWindow(int videoWidth, int videoHeight);
void destroyRendererWindow(HWND window);

// Makes `window` a child of `parent` (WS_CHILD added), or a top-level window again
// when `parent` is null (WS_CHILD removed). Its position keeps its numbers, now in the
// new parent's client coordinates, as SetParent does.
bool reparentWindow(HWND window, HWND parent);
// The whole style; the frame follows it.
void setWindowStyles(HWND window, DWORD style, DWORD exStyle);
DWORD windowStyle(HWND window);
DWORD windowExStyle(HWND window);
// The window's rectangle in its parent's client coordinates (screen coordinates for a
// top-level window): left, top, width, height.
bool windowPlacement(HWND window, LONG* left, LONG* top, LONG* width, LONG* height);
// A top-level window sized so that its client area is the video's size.
void fitClientArea(HWND window, int width, int height);

}  // namespace quorvel::dshow
