#include "tracking/frame_tick.h"

#include <cstdlib>

#include "capture/capture_graph.h"
#include "display/soft_key.h"
#include "lifecycle/app_state.h"
#include "lifecycle/report_error.h"
#include "lifecycle/run_log.h"
#include "lifecycle/shutdown.h"
#include "link/protocol.h"
#include "link/script_link.h"
#include "tracking/convert_frame.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"

namespace {

// The box comes after the shutdown, so the ticks its message loop dispatches find
// the program shut down and do nothing.
void endWithBox(const char* text) {
  shutdownAll();
  reportError(text);
  PostQuitMessage(1);
}

// The failing operation has shown its own box already.
void endQuietly() {
  shutdownAll();
  PostQuitMessage(1);
}

// The grabber's size must be exactly the packed 24-bit frame the tracker was sized
// for: padded rows (a width that is not a multiple of 4) or a bogus frame size fail.
int frameSizeMatches(LONG size) {
  const long long width = appState.frameWidth;
  const long long height = appState.frameHeight;
  // In 64 bits, so no product wraps around into a match; a size that is not
  // positive would leave the tick allocating afresh on every frame.
  if (width <= 0 || height <= 0 || size <= 0) return 0;
  return width * height * 3 == size;
}

int allocateFrameBuffers(const FrameSource& source) {
  LONG size = 0;
  if (!source.queryBytes(&size)) return 0;  // no frame yet; a later tick tries again
  if (!frameSizeMatches(size)) {
    endWithBox("illegal bufsize");
    return 0;
  }
  appState.captureBytes = size;
  appState.captureBuffer = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size)));
  if (!appState.captureBuffer) {
    endWithBox("can not allocate buffer for capture");
    return 0;
  }
  appState.trackerBuffer = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size) / 3 * 4));
  if (!appState.trackerBuffer) {
    endWithBox("can not allocate buffer for AR");
    return 0;
  }
  return 1;
}

}  // namespace

void runFrameTick(const FrameSource& source) {
  // The timer keeps running until the process ends; after the shutdown a tick does nothing.
  if (appState.shutdownDone) return;
  // A box shown inside a tick runs the thread's messages, the timer's among them. A
  // tick arriving meanwhile must not detect, send or show a box again on the same
  // frame: with a box open for as long as the user takes, every 100 ms would stack
  // another one on it, and the first tick would never get to end the program.
  static bool tickUnderWay = false;
  if (tickUnderWay) return;
  struct UnderWay {
    UnderWay() { tickUnderWay = true; }
    ~UnderWay() { tickUnderWay = false; }
  } underWay;
  if (appState.captureBytes == 0 && !allocateFrameBuffers(source)) return;

  if (!source.copyFrame(appState.captureBuffer, appState.captureBytes)) return;
  ++runCounts.ticks;
  logCountsWhenDue();
  convertFrame(appState.captureBuffer, appState.trackerBuffer, appState.frameWidth, appState.frameHeight);

  CameraPose pose;
  if (!trackPose(appState.trackerBuffer, &pose)) {
    endQuietly();
    return;
  }

  // The script gets exactly one well-formed line per tick: a pose that does not make
  // one (a value out of all proportion, or not a number) goes out as the fixed pose.
  char line[camLineCapacity];
  if (!formatCamLine(line, sizeof line, pose)) {
    treatAsUnseen(&pose);
    formatCamLine(line, sizeof line, pose);
  }

  if (!sendText(line)) {
    endQuietly();
    return;
  }
  ++runCounts.camLines;
  if (markerTracker.markerIndex >= 0) ++runCounts.seenLines;
  // The answer only paces us; its bytes are not looked at.
  if (!receiveReply(line, static_cast<int>(sizeof line) - 1)) {
    endQuietly();
    return;
  }
  // Poser has this frame's pose now; with video=tracked the video shows the same frame.
  showTrackedFrame(appState.captureBuffer, appState.captureBytes);
}

void CALLBACK frameTick(HWND, UINT, UINT_PTR, DWORD) {
  static const FrameSource grabber = {queryFrameBytes, copyCurrentFrame};
  runFrameTick(grabber);
}
