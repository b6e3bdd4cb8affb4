// Making and ending windows, shared by CreateWindowExA, dialogs and boxes.
#pragma once

#include <memory>

#include "user/window_table.h"

namespace quorvel::ui {

struct CreateRequest {
  DWORD exStyle = 0;
  std::shared_ptr<WindowClass> windowClass;
  LPCSTR text = nullptr;
  DWORD style = 0;
  // Screen pixels for a top-level window, the parent's client pixels for a child.
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
  LONG_PTR id = 0;        // a child's control id
  HINSTANCE instance = nullptr;
  LPVOID param = nullptr;
  bool dialog = false;  // a dialog window: its dialog data exists from WM_NCCREATE on
};

// Creates the window, sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, then shows
// it when the style asks. Null (with the last error set) when creation fails.
HWND createWindow(const CreateRequest& request);

// The tool's dialog and the open boxes, which the simulation's input looks at.
void forgetWindow(HWND window);

}  // namespace quorvel::ui
