/*
 * Searches the desktop's windows three levels down for the window the video has to cover, and
 * later lays the video owner over it again. The search leaves its result to the caller; fitView
 * works from the handle kept in appState and does not search anew.
 */
#include "hostwin/document_window.h"

#include <cstring>

#include "capture/capture_graph.h"
#include "lifecycle/app_state.h"
#include "lifecycle/report_error.h"

namespace {
constexpr const char poserFrameClass[] = "wxWindowClassNR";
}

int titleEquals(HWND window, const char* name) {
  char text[32];
  // The 31 counts the closing null. A window without text returns 0 here, so it matches no name,
  // not even an empty one.
  if (GetWindowTextA(window, text, 31) == 0) return 0;
  return std::strcmp(text, name) == 0 ? 1 : 0;
}

HWND findDocumentWindow() {
  HWND desktop = GetDesktopWindow();
  if (!desktop) return nullptr;

  for (HWND frame = FindWindowExA(desktop, nullptr, poserFrameClass, nullptr); frame;
       frame = FindWindowExA(desktop, frame, poserFrameClass, nullptr)) {
    for (HWND child = FindWindowExA(frame, nullptr, nullptr, nullptr); child;
         child = FindWindowExA(frame, child, nullptr, nullptr)) {
      // Both start afresh for each child, so a panel under one child never pairs with a splitter
      // under another.
      HWND candidate = nullptr;
      int splitterSeen = 0;
      for (HWND grandchild = FindWindowExA(child, nullptr, nullptr, nullptr); grandchild;
           grandchild = FindWindowExA(child, grandchild, nullptr, nullptr)) {
        if (titleEquals(grandchild, "panel"))
          candidate = grandchild;  // a later panel replaces an earlier one
        else if (titleEquals(grandchild, "puiwxsplitter"))
          splitterSeen = 1;
      }
      // The splitter marks Poser's document area: the search ends here even when no
      // panel stands beside it.
      if (splitterSeen) return candidate;
    }
  }
  return nullptr;
}

INT viewExtent(LONG from, LONG to) {
  constexpr long long largest = 2147483647;
  // Widened before subtracting, as an int would overflow: -2147483648 to 2147483647 gives
  // 4294967295, which is then pinned to 2147483647.
  const long long extent = static_cast<long long>(to) - from;
  if (extent > largest) return static_cast<INT>(largest);
  if (extent < -largest - 1) return static_cast<INT>(-largest - 1);
  return static_cast<INT>(extent);
}

int fitView() {
  RECT rect;
  if (!GetWindowRect(appState.documentWindow, &rect)) {
    reportError("can not get new pos & size of document window");
    return 0;
  }
  appState.viewWidth = viewExtent(rect.left, rect.right);
  appState.viewHeight = viewExtent(rect.top, rect.bottom);
  SetWindowPos(appState.videoOwner, nullptr, rect.left, rect.top, appState.viewWidth, appState.viewHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The video follows; whether it could is not Fit View's concern.
  repositionVideo(appState.videoOwner, 0, 0, appState.viewWidth, appState.viewHeight);
  return 1;
}
