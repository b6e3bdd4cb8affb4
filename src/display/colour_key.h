// The colour key under which the Overlay Mixer shows the video.
#pragma once

#include "quorvel/win.h"

int applyColorKey(DWORD colourKey);
