#include "lifecycle/control_window.h"

#include "hostwin/document_window.h"
#include "lifecycle/app_state.h"
#include "lifecycle/shutdown.h"
#include "tracking/frame_tick.h"

namespace {

constexpr UINT_PTR frameTimerId = 1;
constexpr UINT frameTimerPeriodMs = 100;

LRESULT endProgram(int exitCode) {
  shutdownAll();
  PostQuitMessage(exitCode);
  return 0;
}

LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int notification = HIWORD(wParam);
  switch (id) {
    case IDCANCEL:  // Escape, through IsDialogMessageA
    case IDC_QUIT:
      return endProgram(0);
    case IDC_CAMERA_LIST:
      if (notification != CBN_SELCHANGE) break;
      // Seam for the capture work: switchCamera() goes here, and when it returns 0
      // the program ends with endProgram(1). Until cameras exist a selection does nothing.
      return 0;
    case IDC_PROPERTY:
      // Seam for the capture work: 0 when showCapturePages(appState.controlWindow)
      // returns 1, else on to DefDlgProcA.
      break;
    case IDC_OUTPUT:
      // Seam for the capture work: the same with showOutputPages.
      break;
    case IDC_FIT_VIEW:
      if (!fitView()) return endProgram(1);
      return 0;
    default:
      break;
  }
  return DefDlgProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The timer starts before the camera list, the tracker and the graph exist;
      // every tick until then finds nothing to do.
      SetTimer(window, frameTimerId, frameTimerPeriodMs, frameTick);
      return 0;
    case WM_CLOSE:
    case WM_DESTROY:
      if (appState.shutdownDone) return 0;
      return endProgram(0);
    case WM_COMMAND:
      // Input queued before the shutdown, or clicked while one of its boxes was open,
      // must not reach released objects nor replace the quit code already posted.
      if (appState.shutdownDone) return 0;
      return onCommand(window, message, wParam, lParam);
    default:
      return DefDlgProcA(window, message, wParam, lParam);
  }
}
