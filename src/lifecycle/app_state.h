// The lifecycle's own record: everything start-up, the control window, the frame
// tick and the shutdown share. Start-up zero-fills it before anything else, so every
// handle is null, every size 0 and the settings text empty until a step sets them.
#pragma once

#include "quorvel/win.h"
#include "settings/settings.h"

struct AppState {
  HWND controlWindow;   // owner of every reportError box; null until the dialog exists
  HWND documentWindow;  // Poser's document window, found once at start-up
  HWND videoOwner;      // hidden popup laid over the document window
  HWND cameraList;      // combobox 101 of the control window
  INT colourKey;        // 0xRRGGBB from the command line
  INT captureBytes;     // size of captureBuffer; 0 while no frame buffers exist
  BYTE* captureBuffer;  // the latest frame as the grabber delivers it
  BYTE* trackerBuffer;  // the same frame as 32-bit pixels for the tracker
  INT viewWidth;
  INT viewHeight;
  INT frameWidth;
  INT frameHeight;
  INT shutdownDone;  // shutdownAll's once-only flag
  INT frameTimer;    // the dialog's WM_CREATE started the frame timer
  TrackerSettings settings;
};

extern AppState appState;
