// Which way the camera picture gets under Poser's view, chosen once before each graph
// is built. The classic path is the Overlay Mixer's hardware overlay under the colour
// key. It works only where the mixer is registered for this process and the desktop
// compositor can still give up the overlay, that is before Windows 8; everywhere else
// the software path lays the picture over the view in a layered window.
#pragma once

#include "quorvel/win.h"

enum KeyPath { classicKeyPath = 0, softKeyPath = 1 };

// Probes without a box: a mixer that cannot be created only means the other path.
KeyPath chooseKeyPath();
// Why chooseKeyPath chose `path` on this machine, in a few words for the log.
const char* keyPathReason(KeyPath path);

// 1 when the running Windows is at least major.minor.build; 0 also when the version
// cannot be read.
int windowsAtLeast(DWORD major, DWORD minor, DWORD build);
