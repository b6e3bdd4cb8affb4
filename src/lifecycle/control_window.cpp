#include "lifecycle/control_window.h"

#include "capture/camera_list.h"
#include "capture/property_pages.h"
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
      // Every selection rebuilds, the camera in use included.
      if (!switchCamera()) return endProgram(1);
      return 0;
    case IDC_PROPERTY:
      if (showCapturePages(appState.controlWindow)) return 0;
      break;
    case IDC_OUTPUT:
      if (showOutputPages(appState.controlWindow)) return 0;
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
      // every tick until then finds nothing to do. Start-up ends the program if it
      // failed: no frame would ever be tracked.
      appState.frameTimer = SetTimer(window, frameTimerId, frameTimerPeriodMs, frameTick) != 0;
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
