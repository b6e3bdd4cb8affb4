// The software colour key: the video owner window becomes a click-through layered
// popup, and at the camera's pace the tool composes its picture from the latest frame
// and from what the screen shows under the popup (key_compose.h).
//
// What is under the popup must be read without the popup itself. The popup is left
// out of captures (display affinity, Windows 10 2004 on) and the screen is copied; if
// that is refused, the document window's own DC is copied, and where even that copy
// fails (Wine), the screen with the popup on it. Any of them may show the popup: the
// plain screen does, and so may the others: the first capture that reads back the
// picture we put there marks the source as seeing us, and from then on the key mask
// is taken only from a capture made while the popup is empty, once after each build
// and each Fit View, so the video never flickers between shown and not shown. Another
// source (a capture of Poser's top-level window) fits in as a third kind beside the
// two in soft_key.cpp.
#pragma once

#include "display/dib_surface.h"
#include "quorvel/win.h"

// How the capture source turned out; the tests and the benchmark look at it.
enum SoftKeySource { sourceNone = 0, sourceScreen = 1, sourceDocumentDc = 2, sourceScreenWithPopup = 3 };

struct SoftKey {
  int active;  // set up for the graph that is built now
  HWND popup;  // the video owner window
  HWND documentWindow;
  DWORD colourKey;  // 0xRRGGBB
  int styled;       // the popup's extended style is ours; previousExStyle goes back on it
  LONG previousExStyle;
  int affinitySet;
  SoftKeySource source;
  HDC screenDc;
  HDC sourceDc;          // the screen DC or the document window's
  int sourceTested;      // the one-pixel copy from the document window's DC was tried
  int originX, originY;  // where the popup's area starts in the source's pixels
  int seesPopup;         // the source reads back what we show
  int maskWanted;        // empty the popup and read the mask afresh on the next composition
  int showing;           // the popup shows `output`
  DibSurface under;      // the latest screen copy
  // The copy before `under`, so that a copy showing the same screen as the last one is
  // known; the two trade places at each copy.
  DibSurface spare;
  DibSurface output;  // the picture the popup shows
  int viewWidth, viewHeight;
  int frameWidth, frameHeight;
  BYTE* frame;      // the frame the picture shows
  BYTE* nextFrame;  // where the next one is read, to be compared with it
  LONG frameBytes;
  // [DISPLAY] video=tracked: the frames come from the frame tick, each once its pose
  // has gone out, instead of from the grabber; `trackedWaiting` says one is in
  // `nextFrame` and not yet shown.
  int showTracked;
  int trackedWaiting;
  int* columns;
  int* rows;
  UINT_PTR timer;
  unsigned compositions;  // pictures handed to the popup so far
  // The pace: a composition costs the UI thread `lastCost` microseconds, and the
  // timer makes none before `nextAllowed` (steady clock, microseconds), so that the
  // frame tick on the same thread keeps its pace on any view size.
  long long lastCost;
  long long nextAllowed;
  long long busyMicros;  // the UI thread's time in compositions so far
  unsigned unchanged;    // timer calls that found neither a new frame nor a changed screen
  unsigned paced;        // timer calls left out to keep to the pace
};

// The UI thread's share the compositions may take: after one that cost c, the next
// comes no sooner than (1 / share - 1) * c later.
constexpr int softKeyShareDivisor = 4;

extern SoftKey softKey;

// From buildGraph, once the frame size is known and before the graph runs. 1 or 0;
// a failure has shown its box and the caller's teardown releases what was made.
int startSoftKey(HWND owner, DWORD colourKey, int x, int y, int width, int height, int frameWidth, int frameHeight);
// Fit View: the popup has moved; the pictures take the new size.
int fitSoftKey(HWND owner, int x, int y, int width, int height);
// One composition, as the timer makes it when the pace allows. It composes nothing
// when neither the frame nor, where it reads one, the screen copy changed.
void composeSoftKey();
// From the frame tick once the pose of `frame` has gone out: with [DISPLAY]
// video=tracked it becomes the next picture's frame, composed now when the pace allows
// (else at the next timer call), so the video shows the instant Poser is told about.
// Does nothing otherwise, and never allocates after the first frame.
void showTrackedFrame(const BYTE* frame, LONG bytes);
void stopSoftKey();
