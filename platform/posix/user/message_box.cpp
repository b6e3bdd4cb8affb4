// MessageBoxA: a real modal box, whose loop the layer's other modal windows (the
// property frame) share. It writes its one line to standard error as it opens,
// disables its owner, and runs a nested loop that dispatches every message of
// the thread (timers, posts, the simulated user's input) until it is closed: by the
// user, or by the scenario's dismissal time as if OK were clicked.
#include <cstdio>
#include <string>
#include <vector>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/hooks.h"
#include "user/create_window.h"
#include "user/focus.h"
#include "user/message_queue.h"

using namespace quorvel::ui;

namespace {

struct BoxState {
  std::vector<int> buttons;
  int result = 0;
  bool done = false;
};

std::vector<int> buttonsFor(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

const char* buttonText(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    case IDNO:
      return "&No";
    default:
      return "";
  }
}

INT_PTR CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(box, DWLP_USER));
  if (!state) return FALSE;
  const int id = LOWORD(wParam);
  for (int button : state->buttons)
    if (button == id) {
      state->result = id;
      state->done = true;
      return TRUE;
    }
  // Escape or the close button on a box without Cancel: its only button answers.
  if (id == IDCANCEL && state->buttons.size() == 1) {
    state->result = state->buttons.front();
    state->done = true;
  }
  return TRUE;
}

// One line per box, whatever the text holds.
std::string boxLine(LPCSTR text, LPCSTR caption) {
  std::string line = "[";
  line += caption ? caption : "Error";
  line += "] ";
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      if (line.empty() || line.back() != ' ') line.push_back(' ');
      if (*p == '\r' && p[1] == '\n') ++p;
    } else {
      line.push_back(*p);
    }
  }
  return line;
}

HWND makeBox(HWND owner, LPCSTR text, LPCSTR caption, BoxState& state) {
  constexpr int width = 320, height = 130;
  Window* screen = desktopWindow();
  int x = (screen->rect.right - width) / 2, y = (screen->rect.bottom - height) / 2;
  if (Window* o = findWindow(owner)) {
    x = (o->rect.left + o->rect.right - width) / 2;
    y = (o->rect.top + o->rect.bottom - height) / 2;
  }
  CreateRequest request;
  request.windowClass = findClass("#32770");
  request.text = caption ? caption : "Error";
  request.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  request.exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  request.parent = owner;
  request.dialog = true;
  HWND box = createWindow(request);
  if (!box) return nullptr;
  setWindowLongQuietly(box, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  setWindowLongQuietly(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&boxProc));

  CreateRequest label;
  label.windowClass = findClass("Static");
  label.text = text ? text : "";
  label.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  label.x = 16;
  label.y = 16;
  label.width = width - 32;
  label.height = 40;
  label.parent = box;
  label.id = 0xFFFF;
  createWindow(label);

  const int count = static_cast<int>(state.buttons.size());
  for (int k = 0; k < count; ++k) {
    CreateRequest button;
    button.windowClass = findClass("Button");
    button.text = buttonText(state.buttons[k]);
    button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (k == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    button.x = width - 16 - (count - k) * 88;
    button.y = height - 60;
    button.width = 80;
    button.height = 24;
    button.parent = box;
    button.id = state.buttons[k];
    createWindow(button);
  }
  if (Window* w = findWindow(box)) w->dialog->defaultId = state.buttons.front();
  return box;
}

}  // namespace

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return runModalBox(owner, boxLine(text, caption), caption, text, type);
}

int quorvel::ui::runModalBox(HWND owner, const std::string& line, LPCSTR caption, LPCSTR text, UINT type) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  quorvel::machine::recordBoxLine(line);

  BoxState state;
  state.buttons = buttonsFor(type);
  const HWND ownerTop = owner ? topLevelOf(owner) : nullptr;
  // The owner takes no input while its box is open; a box opened inside another box
  // finds it disabled already and leaves it so when it closes.
  const bool disabledOwner = ownerTop && IsWindowEnabled(ownerTop);
  if (disabledOwner) EnableWindow(ownerTop, FALSE);
  const HWND previousFocus = GetFocus();

  const HWND box = makeBox(ownerTop, text, caption, state);
  if (!box) {
    if (disabledOwner && IsWindow(ownerTop)) EnableWindow(ownerTop, TRUE);
    return 0;
  }
  pushBox(box);
  ShowWindow(box, SW_SHOWNORMAL);
  if (HWND first = childWithId(box, state.buttons.front())) SetFocus(first);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(quorvel::machine::boxDismissAfterMs());
  bool draining = false, quit = false;
  Clock::time_point drainStart{};
  int quitCode = 0;
  for (;;) {
    if (state.done || !IsWindow(box)) break;
    const Clock::time_point now = Clock::now();
    if (!draining && now >= deadline) {
      // Time is up, but what is ready already still runs once: due timers, due actions
      // and what has been posted, even when the box was to close at once.
      draining = true;
      drainStart = now;
    }
    Retrieval how;
    if (draining) how.timersNotFiredSince = drainStart;
    MSG message;
    const int got = getMessageUntil(&message, draining ? drainStart : deadline, how);
    if (got == 0) {
      quit = true;
      quitCode = static_cast<int>(message.wParam);
      break;
    }
    if (got == -2) {
      if (draining) {
        state.result = state.buttons.front();  // dismissed as if OK were clicked
        break;
      }
      continue;
    }
    if (!IsDialogMessageA(box, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  if (disabledOwner && IsWindow(ownerTop)) EnableWindow(ownerTop, TRUE);
  popBox(box);
  if (IsWindow(box)) DestroyWindow(box);
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  // A modal loop that meets WM_QUIT ends and leaves it for the loop outside.
  if (quit) PostQuitMessage(quitCode);
  return state.result ? state.result : state.buttons.front();
}
