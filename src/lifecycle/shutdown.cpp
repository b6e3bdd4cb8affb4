#include "lifecycle/shutdown.h"

#include <cstdlib>

#include "capture/capture_graph.h"
#include "lifecycle/app_state.h"
#include "link/protocol.h"
#include "link/script_link.h"

void freeFrameBuffers() {
  if (appState.trackerBuffer) {
    std::free(appState.trackerBuffer);
    appState.trackerBuffer = nullptr;
  }
  if (appState.captureBuffer) {
    std::free(appState.captureBuffer);
    appState.captureBuffer = nullptr;
  }
  appState.captureBytes = 0;
}

void shutdownAll() {
  // Set before anything else: the boxes opened below run message loops in which a
  // tick or a command may call us again, and that call must find the flag set.
  if (appState.shutdownDone) return;
  appState.shutdownDone = 1;

  freeFrameBuffers();

  // The camera and the video stop before the script is told to quit.
  teardownGraph();
  closeGraph();

  sendText(quitLine);
  char answer[32];
  receiveReply(answer, 31);  // waits at most the link's receive time-out
  closeLink();
}
