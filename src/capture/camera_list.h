// The cameras DirectShow knows, listed by name in combobox 101, and the switch to
// the one the user picks.
#pragma once

#include "quorvel/win.h"

int listCameras(HWND combobox);
// Puts the device at `index` of the camera enumerator into the graph as "Capture Filter".
int selectCamera(int index);
// The combobox's selection changed: rebuild the graph on the selected camera.
int switchCamera();
