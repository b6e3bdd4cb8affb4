// The entry point and the whole start-up, in the order the rest of the tool relies on.
#include <cstring>

#include "capture/camera_list.h"
#include "capture/capture_graph.h"
#include "hostwin/document_window.h"
#include "lifecycle/app_state.h"
#include "lifecycle/command_line.h"
#include "lifecycle/control_window.h"
#include "lifecycle/report_error.h"
#include "lifecycle/run_log.h"
#include "lifecycle/shutdown.h"
#include "link/script_link.h"
#include "settings/settings.h"
#include "tracking/tracker.h"

namespace {

constexpr ULONG scriptAddress = 0x7F000001;  // 127.0.0.1

// From the document window's rectangle to the video owner window, a failure first
// tells the script and closes the link, then shows its own box; the program then ends
// with 0 like a normal quit.
int failAfterShutdown(const char* text) {
  shutdownAll();
  reportError(text);
  return 0;
}

int registerControlClass(HINSTANCE instance) {
  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = controlWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, "ICON_MAIN");
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = "Quorvel";
  return RegisterClassA(&windowClass) != 0;
}

int runMessageLoop() {
  MSG message;
  int got;
  while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    if (IsDialogMessageA(appState.controlWindow, &message)) continue;
    DispatchMessageA(&message);
  }
  // GetMessageA fails only on a bad filter, which this loop never passes; were it to,
  // ending as a failure beats spinning on the error.
  if (got < 0) return 1;
  return static_cast<int>(message.wParam);
}

// The tracker, the graph and the camera list have shown their own box already.
int stopAfterBox() {
  shutdownAll();
  return 0;
}

// The whole start-up and then the message loop; WinMain's result.
int run(HINSTANCE instance, LPSTR commandLine);

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  std::memset(&appState, 0, sizeof appState);
  // First, so that even a box about the command line is in it.
  openRunLog();
  logLine("command line: %s", commandLine ? commandLine : "");
  const int result = run(instance, commandLine);
  logLine("exit %d", result);
  closeRunLog();
  return result;
}

namespace {

int run(HINSTANCE instance, LPSTR commandLine) {
  int port = 0;
  if (const char* problem = checkCommandLine(commandLine, &port, &appState.colourKey)) {
    reportError(problem);
    return 0;
  }

  appState.documentWindow = findDocumentWindow();
  if (!appState.documentWindow) {
    reportError("Poser not running");
    return 0;
  }

  if (!openLink(scriptAddress, static_cast<USHORT>(port))) {
    reportError("can not connect to Quorvel.py");
    return 0;
  }

  if (!readSettings()) {
    shutdownAll();
    return 0;
  }

  RECT view;
  if (!GetWindowRect(appState.documentWindow, &view))
    return failAfterShutdown("can not get pos & size of document window");
  appState.viewWidth = viewExtent(view.left, view.right);
  appState.viewHeight = viewExtent(view.top, view.bottom);

  if (!registerControlClass(instance)) return failAfterShutdown("can not regist window class");

  // WM_CREATE arrives inside this call and starts the frame timer.
  appState.controlWindow = CreateDialogParamA(instance, "DIALOG_MAIN", nullptr, nullptr, 0);
  if (!appState.controlWindow) return failAfterShutdown("can not create main window");
  if (!appState.frameTimer) return failAfterShutdown("can not set timer");

  appState.cameraList = GetDlgItem(appState.controlWindow, IDC_CAMERA_LIST);
  if (!appState.cameraList) return failAfterShutdown("can not access to combobox");

  appState.videoOwner = CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, view.left, view.top, appState.viewWidth,
                                        appState.viewHeight, nullptr, nullptr, instance, nullptr);
  if (!appState.videoOwner) return failAfterShutdown("can not create video window");

  // From here every step shows its own box; start-up adds none and ends with 0.
  if (!loadTracker(appState.settings.patternPath, appState.settings.markerWidth)) return stopAfterBox();
  chooseThreshold(appState.settings.threshold);
  if (!openGraph()) return stopAfterBox();
  if (!listCameras(appState.cameraList)) return stopAfterBox();
  if (!buildGraph(appState.videoOwner, 0, static_cast<DWORD>(appState.colourKey), 0, 0, appState.viewWidth,
                  appState.viewHeight, &appState.frameWidth, &appState.frameHeight))
    return stopAfterBox();
  sizeTracker(appState.frameWidth, appState.frameHeight);

  return runMessageLoop();
}

}  // namespace
