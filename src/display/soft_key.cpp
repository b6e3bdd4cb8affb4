#include "display/soft_key.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "capture/capture_graph.h"
#include "capture/check_hr.h"
#include "capture/com_sites.h"
#include "capture/pins.h"
#include "display/dib_surface.h"
#include "display/key_compose.h"
#include "display/key_path.h"
#include "lifecycle/app_state.h"
#include "lifecycle/run_log.h"

SoftKey softKey;

namespace {

// Every screen copy, and every new set of buffers, gets a number never given before,
// so that the key's runs found in one copy are used only while that copy lasts.
unsigned long long copiesMade = 0;
KeySpans keySpans;

constexpr UINT_PTR composeTimerId = 0x5B;
// The camera's pace, within reason: a frame interval the camera does not give leaves
// 30 frames a second; none is composed faster than 60 or slower than 10 a second.
constexpr UINT defaultFramePeriodMs = 33, fastestFramePeriodMs = 16, slowestFramePeriodMs = 100;

HRESULT lastErrorResult() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A Windows call that failed, shown like the COM sites.
int failAt(int site) {
  showHr(static_cast<DWORD>(lastErrorResult()), site);
  return 0;
}

// A picture of the popup's size, its fault shown at the key's own site.
int makeSurface(DibSurface& surface, int dcSite, int bitmapSite) {
  SoftKey& k = softKey;
  const DibSurfaceFault fault = makeDibSurface(k.screenDc, k.viewWidth, k.viewHeight, &surface);
  if (fault != dibSurfaceMade) return failAt(fault == dibSurfaceNoDc ? dcSite : bitmapSite);
  return 1;
}

void releaseSurfaces() {
  SoftKey& k = softKey;
  releaseDibSurface(&k.under);
  releaseDibSurface(&k.spare);
  releaseDibSurface(&k.output);
  std::free(k.columns);
  std::free(k.rows);
  k.columns = nullptr;
  k.rows = nullptr;
}

// The capture, the picture and the frame-to-view tables, for the popup's size now.
int makeSurfaces(int width, int height) {
  SoftKey& k = softKey;
  releaseSurfaces();
  ++copiesMade;
  k.viewWidth = width;
  k.viewHeight = height;
  k.showing = 0;
  if (width <= 0 || height <= 0) return 1;  // nothing to show until Fit View gives an area
  if (!makeSurface(k.under, site::underDc, site::underBitmap)) return 0;
  if (!makeSurface(k.output, site::outputDc, site::outputBitmap)) return 0;
  if (!makeSurface(k.spare, site::underDc, site::underBitmap)) return 0;
  k.columns = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(width)));
  k.rows = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(height)));
  if (!k.columns || !k.rows) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failAt(site::outputBitmap);
  }
  const KeyFrame frame{nullptr, k.frameWidth, k.frameHeight};
  fillKeyScale(frame, width, height, KeyScale{k.columns, k.rows});
  return 1;
}

// Where the popup's area begins in the source's pixels: on the screen, the popup's own
// place; in the document window's DC, its corner, since the popup lies exactly over it.
void placeSource(HWND owner, int x, int y) {
  SoftKey& k = softKey;
  k.originX = x;
  k.originY = y;
  RECT rect;
  if (k.source != sourceDocumentDc && GetWindowRect(owner, &rect)) {
    k.originX += rect.left;
    k.originY += rect.top;
  }
}

// A one-pixel copy tells whether the document window's DC can be read; it needs a
// surface to copy into, so a view without area at the build waits for the first
// surfaces (Fit View) to try it.
void testSource() {
  SoftKey& k = softKey;
  if (k.source != sourceDocumentDc || k.sourceTested || !k.under.dc) return;
  k.sourceTested = 1;
  ++copiesMade;
  if (BitBlt(k.under.dc, 0, 0, 1, 1, k.sourceDc, 0, 0, SRCCOPY)) return;
  ReleaseDC(k.documentWindow, k.sourceDc);
  k.source = sourceScreenWithPopup;
  k.sourceDc = k.screenDc;
  k.seesPopup = 1;
}

// Left out of captures where Windows can (10 2004 on: before, the same value blacks
// the window out, which would hide the key under it); else the document window's DC,
// if a copy from it works (Wine refuses copies from another program's window); else
// the screen with the popup on it, which the self-feeding rule then has to handle.
int openSource() {
  SoftKey& k = softKey;
  if (windowsAtLeast(10, 0, 19041) && SetWindowDisplayAffinity(k.popup, WDA_EXCLUDEFROMCAPTURE)) {
    k.affinitySet = 1;
    k.source = sourceScreen;
    k.sourceDc = k.screenDc;
    return 1;
  }
  SetLastError(0);
  k.sourceDc = GetDC(k.documentWindow);
  if (!k.sourceDc) return failAt(site::documentDc);
  k.source = sourceDocumentDc;
  testSource();
  return 1;
}

UINT framePeriodMs() {
  AM_MEDIA_TYPE type;
  std::memset(&type, 0, sizeof type);
  if (!checkHr(captureGraph.grabber->GetConnectedMediaType(&type), site::frameInterval)) return 0;
  REFERENCE_TIME interval = 0;
  if (type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER))
    interval = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
  releaseMediaType(&type);
  if (interval <= 0) return defaultFramePeriodMs;
  const long long ms = interval / 10000;
  if (ms < fastestFramePeriodMs) return fastestFramePeriodMs;
  if (ms > slowestFramePeriodMs) return slowestFramePeriodMs;
  return static_cast<UINT>(ms);
}

long long nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CALLBACK composeTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (nowMicros() < softKey.nextAllowed) {
    ++softKey.paced;
    return;
  }
  composeSoftKey();
}

// No more compositions for this graph; the tracking goes on.
void haltCompositions() {
  SoftKey& k = softKey;
  if (k.timer) KillTimer(k.popup, k.timer);
  k.timer = 0;
  k.active = 0;
}

// Stops the compositions for this graph before the box, so its loop adds none.
void stopComposing(int site) {
  haltCompositions();
  failAt(site);
}

int showPicture() {
  SoftKey& k = softKey;
  SIZE size{k.viewWidth, k.viewHeight};
  POINT from{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SetLastError(0);
  return UpdateLayeredWindow(k.popup, k.screenDc, nullptr, &size, k.output.dc, &from, 0, &blend, ULW_ALPHA);
}

// A source that shows the popup gives back, where we drew the camera, the camera's
// own pixels instead of the key. Most of them coming back unchanged is the sign. Every
// eighth row tells it as well as all of them would, at an eighth of the reading.
constexpr int ownPictureRowStep = 8;

int capturedOwnPicture(const DWORD* copy) {
  const SoftKey& k = softKey;
  long long drawn = 0, returned = 0;
  for (int y = 0; y < k.viewHeight; y += ownPictureRowStep) {
    const long long start = static_cast<long long>(y) * k.viewWidth;
    for (long long i = start; i < start + k.viewWidth; ++i) {
      if (!(k.output.pixels[i] >> 24)) continue;
      ++drawn;
      const DWORD seen = copy[i] & 0xFFFFFF;
      returned += seen == (k.output.pixels[i] & 0xFFFFFF) && !isKeyPixel(seen, k.colourKey);
    }
  }
  return drawn > 0 && returned * 2 > drawn;
}

// The copy just made becomes `under`; the one before it is kept as the spare.
void keepCopy() {
  SoftKey& k = softKey;
  std::swap(k.under, k.spare);
}

// The two frame buffers, once, for frames of `size` bytes. 1 when they are there.
int allocateFrames(LONG size) {
  SoftKey& k = softKey;
  if (k.frame) return size == k.frameBytes;
  const long long stride = (static_cast<long long>(k.frameWidth) * 3 + 3) & ~3LL;
  // The frame tick judges odd sizes with its own box; here they are simply not drawn.
  if (k.frameWidth <= 0 || k.frameHeight <= 0 || size < stride * k.frameHeight) return 0;
  k.frame = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(size), 1));
  k.nextFrame = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size)));
  if (!k.frame || !k.nextFrame) {
    std::free(k.frame);
    std::free(k.nextFrame);
    k.frame = k.nextFrame = nullptr;
    return 0;
  }
  k.frameBytes = size;
  return 1;
}

// The frame to show into `nextFrame`: 0 without a frame, 1 when it is the frame the
// picture shows (`frame`), 2 when it is a new one, which becomes `frame` only when a
// picture is made of it. A frame equal byte for byte would give the same picture; a
// camera's noise makes the comparison end within the first bytes of a new one. With
// video=tracked the frame tick has put it there; else it is the grabber's latest.
int readFrame() {
  SoftKey& k = softKey;
  if (k.showTracked) {
    if (!k.frame) return 0;  // no tracked frame yet
    if (!k.trackedWaiting) return 1;
    if (std::memcmp(k.nextFrame, k.frame, static_cast<std::size_t>(k.frameBytes))) return 2;
    k.trackedWaiting = 0;
    return 1;
  }
  if (!k.frame) {
    LONG size = 0;
    if (!queryFrameBytes(&size)) return 0;  // no sample yet
    if (!allocateFrames(size)) return 0;
    if (!copyCurrentFrame(k.nextFrame, k.frameBytes)) return 0;
    return 2;  // nothing was shown yet
  }
  if (!copyCurrentFrame(k.nextFrame, k.frameBytes)) return 0;
  return std::memcmp(k.nextFrame, k.frame, static_cast<std::size_t>(k.frameBytes)) ? 2 : 1;
}

void composeOnce();

}  // namespace

int startSoftKey(HWND owner, DWORD colourKey, int x, int y, int width, int height, int frameWidth, int frameHeight) {
  SoftKey& k = softKey;
  stopSoftKey();
  k.popup = owner;
  k.documentWindow = appState.documentWindow;
  k.colourKey = colourKey & 0xFFFFFF;
  k.frameWidth = frameWidth;
  k.frameHeight = frameHeight;
  k.maskWanted = 1;
  k.showTracked = appState.settings.videoTracked;

  // Click-through, never activated, above Poser's window however the user clicks it.
  SetLastError(0);
  const LONG_PTR previous = GetWindowLongPtrA(owner, GWL_EXSTYLE);
  SetLastError(0);
  if (!SetWindowLongPtrA(owner, GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW) &&
      GetLastError())
    return failAt(site::layeredStyle);
  k.previousExStyle = static_cast<LONG>(previous);
  k.styled = 1;
  k.active = 1;

  SetLastError(0);
  k.screenDc = GetDC(nullptr);
  if (!k.screenDc) return failAt(site::screenDc);
  if (!makeSurfaces(width, height)) return 0;
  if (!openSource()) return 0;
  static const char* const sourceNames[] = {"none", "the screen, the popup left out of captures",
                                            "the document window's own DC", "the screen with the popup on it"};
  logLine("software key: %dx%d view, source %s", width, height, sourceNames[k.source]);
  placeSource(owner, x, y);
  const UINT period = framePeriodMs();
  if (!period) return 0;
  SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetLastError(0);
  k.timer = SetTimer(owner, composeTimerId, period, composeTimer);
  if (!k.timer) return failAt(site::composeTimer);
  return 1;
}

int fitSoftKey(HWND owner, int x, int y, int width, int height) {
  SoftKey& k = softKey;
  if (!k.active) return 0;
  k.maskWanted = 1;
  if (width != k.viewWidth || height != k.viewHeight) {
    if (!makeSurfaces(width, height)) {
      // No pictures for the new size: the popup shows nothing more.
      haltCompositions();
      return 0;
    }
    testSource();  // the source may change here, and with it where the popup's area starts
    // At its new size the popup holds our last picture, or nothing of that size, and
    // a source that sees the popup copied that back (under Wine, no key at all after
    // a view without area): it is copied only after a composition has emptied it.
    if (k.seesPopup) k.showing = 1;
  }
  placeSource(owner, x, y);
  return 1;
}

void composeSoftKey() {
  SoftKey& k = softKey;
  if (!k.active || !k.output.pixels || !captureGraph.grabber) return;
  // A box of ours runs the timer too; one composition at a time.
  static int underWay = 0;
  if (underWay) return;
  struct UnderWay {
    UnderWay() { underWay = 1; }
    ~UnderWay() { underWay = 0; }
  } guard;
  const long long start = nowMicros();
  composeOnce();
  const long long end = nowMicros();
  k.lastCost = end - start;
  k.busyMicros += k.lastCost;
  runCounts.composeMicros += k.lastCost;
  k.nextAllowed = end + k.lastCost * (softKeyShareDivisor - 1);
}

namespace {

void composeOnce() {
  SoftKey& k = softKey;
  const int frameRead = readFrame();
  if (!frameRead) return;
  int changed = frameRead == 2 || !k.showing;

  const int wantCapture = !k.seesPopup || k.maskWanted;
  if (wantCapture) {
    if (k.seesPopup && k.showing) {
      // Empty the popup first, so the copy sees only what is under it. The copy waits
      // for the next composition: the screen need not show the empty popup at once
      // (under Wine it did not, and the copy still held the video).
      std::memset(k.output.pixels, 0, sizeof(DWORD) * static_cast<std::size_t>(k.viewWidth) * k.viewHeight);
      if (!showPicture()) return stopComposing(site::popupUpdate);
      k.showing = 0;
      return;
    }
    ++copiesMade;
    SetLastError(0);
    if (!BitBlt(k.spare.dc, 0, 0, k.viewWidth, k.viewHeight, k.sourceDc, k.originX, k.originY, SRCCOPY | CAPTUREBLT))
      return stopComposing(site::underCopy);
    const int maskWasWanted = k.maskWanted;
    k.maskWanted = 0;
    if (!k.seesPopup && k.showing && capturedOwnPicture(k.spare.pixels)) {
      // This copy is of our own picture; the next one is made with the popup empty.
      keepCopy();
      k.seesPopup = 1;
      k.maskWanted = 1;
      return;
    }
    changed = changed || maskWasWanted ||
              std::memcmp(k.spare.pixels, k.under.pixels,
                          sizeof(DWORD) * static_cast<std::size_t>(k.viewWidth) * k.viewHeight);
    keepCopy();
  }
  if (!changed) {
    ++k.unchanged;
    return;  // the popup already shows this very picture
  }
  if (frameRead == 2) {
    std::swap(k.frame, k.nextFrame);
    k.trackedWaiting = 0;
  }
  const KeyFrame frame{k.frame, k.frameWidth, k.frameHeight};
  // A source that sees the popup is copied only at the build and at Fit View: the
  // compositions between reuse the key's runs found in that copy.
  composeKeyedOnCopy(frame, KeyScale{k.columns, k.rows}, k.under.pixels, copiesMade, keySpans, k.output.pixels,
                     k.viewWidth, k.viewHeight, k.colourKey);
  if (!showPicture()) return stopComposing(site::popupUpdate);
  k.showing = 1;
  ++k.compositions;
  ++runCounts.compositions;
}

}  // namespace

void showTrackedFrame(const BYTE* frame, LONG bytes) {
  SoftKey& k = softKey;
  if (!k.active || !k.showTracked || !frame || bytes <= 0) return;
  if (!allocateFrames(bytes)) return;
  std::memcpy(k.nextFrame, frame, static_cast<std::size_t>(bytes));
  k.trackedWaiting = 1;
  if (nowMicros() >= k.nextAllowed) composeSoftKey();
}

void stopSoftKey() {
  SoftKey& k = softKey;
  if (k.timer) KillTimer(k.popup, k.timer);
  if (k.styled && IsWindow(k.popup)) {
    ShowWindow(k.popup, SW_HIDE);
    if (k.affinitySet) SetWindowDisplayAffinity(k.popup, WDA_NONE);
    SetWindowPos(k.popup, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongPtrA(k.popup, GWL_EXSTYLE, k.previousExStyle);
  }
  releaseSurfaces();
  if (k.sourceDc && k.sourceDc != k.screenDc) ReleaseDC(k.documentWindow, k.sourceDc);
  if (k.screenDc) ReleaseDC(nullptr, k.screenDc);
  std::free(k.frame);
  std::free(k.nextFrame);
  std::memset(&k, 0, sizeof k);
}
