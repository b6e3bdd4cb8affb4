// The user, played by a program: starts the tool on a desktop of its own, watches the
// tool's windows, closes each message box and carries out a list of steps on the
// control dialog.
//
//   robot.exe --desktop <name> [--poser <poser_standin.exe> <layout> <RRGGBB>]
//             [--box-ms <ms>] [--timeout <s>] [<step>...] -- <tool.exe> [<arguments>...]
//
// The tool is started the way the script in Poser starts it: one CreateProcess with
// the command line "<tool> <arguments>" in the current directory.  Every process of a
// run lives on the named desktop, so runs side by side neither see each other's
// Poser windows nor each other's boxes.
//
// Reports, each line flushed as it happens:
//   stderr  "[<caption>] <text>" for every box of the tool as it opens, the same line
//           our POSIX layer writes, and "robot: ..." for the driver's own trouble:
//           "robot: retry <n> of <m>: ..." for a start the system refused and that is
//           tried again, and "robot: the run did not start: ..." when the desktop,
//           the Poser stand-in or the tool could not be had at all (exit code 125;
//           the tool never ran, so the run may simply be made again);
//   stdout  "box <n> owner=<class of the owner or none> dialog=<enabled|disabled|none>",
//           "dialog", "control <id> <class> <text>", "combo <count> <selection>",
//           "item <i> <text>", "escape <box|dialog>", "ignored <step>: ..." and finally
//           "exit <code>".
// The robot's exit code is the tool's.
//
// Boxes are closed with their OK button <box-ms> ms after they open, unless "hold"
// is in force.  Steps, run in order:
//   dialog            wait until the control dialog shows
//   controls          list the dialog's controls
//   combo             list the camera combobox's entries and its selection
//   windows           list the tool's top-level windows: "window <class> <l> <t> <r> <b>
//                     <visible>" (the hidden video owner lies over the document window)
//   click <id>        click a button of the dialog
//   select <i>        pick entry i of the camera combobox
//   escape            press Escape in the window in front: the latest open box, else the
//                     dialog
//   close             the caption's close button
//   wait-boxes <n>    wait until n boxes have opened in all
//   hold / release    stop / resume closing boxes (release also closes the open ones)
//   sleep <ms>
//   move <id> <l> <t> <r> <b>   move a window of the Poser stand-in (screen pixels)
//   destroy <id>      close a window of the Poser stand-in
//   styles            the tool's top-level windows with their styles: "style <class>
//                     <style> <exstyle> <l> <t> <r> <b> visible=<0|1> foreground=<0|1>"
//                     (hexadecimal styles)
//   pixel <x> <y>     what the screen shows there: "pixel <x> <y> <RRGGBB>"
//   click-at <x> <y>  a left click at a screen point, as the mouse makes it; first
//                     "hit <x> <y> <class> <stand-in id or 0>", the window the system
//                     finds there
// A click, pick or close on a dialog that an open box has disabled does nothing, as
// for a real user; it is reported as "ignored".

#include <windows.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int ToolDidNotEnd = 124;
const int RobotFailed = 125;
// How often a start that the system refuses is tried in all.
const int startAttempts = 3;

struct Box {
  HWND hwnd;
  DWORD openedAt;
  bool closing;
};

struct Run {
  DWORD toolPid = 0;
  HANDLE tool = nullptr;
  DWORD deadline = 0;
  int boxMs = 0;
  bool hold = false;
  int boxesSeen = 0;
  HWND dialog = nullptr;
  bool dialogReported = false;
  std::vector<Box> open;
};

Run run;

void out(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void complain(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::fputs("robot: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string className(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string windowText(HWND hwnd) {
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A box's message is its static control 0xFFFF; should that id ever differ, the
// longest text of its static controls is the message (the icon has none).
std::string boxText(HWND box) {
  HWND item = GetDlgItem(box, 0xFFFF);
  if (item) return windowText(item);
  std::string best;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (_stricmp(className(c).c_str(), "Static") != 0) continue;
    std::string t = windowText(c);
    if (t.size() > best.size()) best = t;
  }
  return best;
}

bool toolEnded() { return WaitForSingleObject(run.tool, 0) == WAIT_OBJECT_0; }

BOOL CALLBACK collectTopLevel(HWND hwnd, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == run.toolPid) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

void closeBox(Box& b) {
  if (b.closing) return;
  b.closing = true;
  HWND ok = GetDlgItem(b.hwnd, IDOK);
  PostMessageA(b.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

// One look at the tool's windows: report new boxes, close the due ones, note the dialog.
void watch() {
  std::vector<HWND> windows;
  EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&windows));
  for (size_t i = 0; i < run.open.size();) {
    if (!IsWindow(run.open[i].hwnd) || !IsWindowVisible(run.open[i].hwnd))
      run.open.erase(run.open.begin() + i);
    else
      ++i;
  }
  for (HWND w : windows) {
    std::string cls = className(w);
    if (cls == "Quorvel") {
      run.dialog = w;
      continue;
    }
    if (cls != "#32770" || !IsWindowVisible(w)) continue;
    bool known = false;
    for (const Box& b : run.open) known = known || b.hwnd == w;
    if (known) continue;
    ++run.boxesSeen;
    std::fprintf(stderr, "[%s] %s\n", windowText(w).c_str(), boxText(w).c_str());
    std::fflush(stderr);
    HWND owner = GetWindow(w, GW_OWNER);
    const char* dialog = !run.dialog ? "none" : IsWindowEnabled(run.dialog) ? "enabled" : "disabled";
    out("box %d owner=%s dialog=%s", run.boxesSeen, owner ? className(owner).c_str() : "none", dialog);
    run.open.push_back({w, GetTickCount(), false});
  }
  if (run.dialog && !IsWindow(run.dialog)) run.dialog = nullptr;
  if (run.dialog && !run.dialogReported && IsWindowVisible(run.dialog)) {
    run.dialogReported = true;
    out("dialog");
  }
  if (!run.hold) {
    DWORD now = GetTickCount();
    for (Box& b : run.open)
      if (static_cast<int>(now - b.openedAt) >= run.boxMs) closeBox(b);
  }
}

bool timedOut() { return static_cast<int>(GetTickCount() - run.deadline) >= 0; }

// Watches until the condition holds; false when the tool ended or time ran out first.
template <class Condition>
bool waitFor(Condition condition) {
  for (;;) {
    watch();
    if (condition()) return true;
    if (toolEnded() || timedOut()) return false;
    Sleep(5);
  }
}

// Usable by a user: the dialog is there and no box it owns has disabled it.
bool dialogUsable(const char* step) {
  if (!waitFor([] { return run.dialogReported; })) {
    out("ignored %s: the dialog never showed", step);
    return false;
  }
  if (!IsWindowEnabled(run.dialog)) {
    out("ignored %s: the dialog is disabled", step);
    return false;
  }
  return true;
}

struct FindById {
  int id;
  HWND found;
};

BOOL CALLBACK matchId(HWND hwnd, LPARAM p) {
  auto* f = reinterpret_cast<FindById*>(p);
  if (GetPropA(hwnd, "QuorvelStandinId") == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f->id))) {
    f->found = hwnd;
    return FALSE;
  }
  EnumChildWindows(hwnd, matchId, p);
  return f->found ? FALSE : TRUE;
}

HWND standinWindow(int id) {
  FindById f{id, nullptr};
  EnumWindows(matchId, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

BOOL CALLBACK listControl(HWND hwnd, LPARAM dialog) {
  if (GetParent(hwnd) != reinterpret_cast<HWND>(dialog)) return TRUE;
  out("control %d %s %s", static_cast<int>(static_cast<short>(GetDlgCtrlID(hwnd))), className(hwnd).c_str(),
      windowText(hwnd).c_str());
  return TRUE;
}

void listCombo() {
  HWND combo = GetDlgItem(run.dialog, 101);
  int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  out("combo %d %d", count, static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)));
  // Read as wide strings and printed as UTF-8, so what the list holds reaches the
  // test whatever the code page.
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = L"";
    int len = static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0));
    if (len >= 0 && len < 512) SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    char utf8[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    out("item %d %s", i, utf8);
  }
}

// A key goes to the window in front, the latest open box or else the dialog, and
// there to the control with the focus.
void pressEscape() {
  HWND front = run.open.empty() ? run.dialog : run.open.back().hwnd;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  HWND target = front;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &gui) && gui.hwndFocus &&
      (gui.hwndFocus == front || IsChild(front, gui.hwndFocus)))
    target = gui.hwndFocus;
  out("escape %s", front == run.dialog ? "dialog" : "box");
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

// Runs one step; false ends the script (a step it cannot make sense of).
bool step(const std::vector<std::string>& words) {
  const std::string& verb = words[0];
  auto arg = [&](size_t i) { return i < words.size() ? std::atoi(words[i].c_str()) : 0; };
  if (verb == "dialog") {
    if (!waitFor([] { return run.dialogReported; })) out("ignored dialog: the dialog never showed");
  } else if (verb == "controls" || verb == "combo") {
    if (!waitFor([] { return run.dialogReported; })) {
      out("ignored %s: the dialog never showed", verb.c_str());
    } else if (verb == "controls") {
      EnumChildWindows(run.dialog, listControl, reinterpret_cast<LPARAM>(run.dialog));
    } else {
      listCombo();
    }
  } else if (verb == "windows") {
    std::vector<HWND> windows;
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&windows));
    for (HWND w : windows) {
      RECT r{};
      GetWindowRect(w, &r);
      out("window %s %ld %ld %ld %ld %d", className(w).c_str(), r.left, r.top, r.right, r.bottom,
          IsWindowVisible(w) ? 1 : 0);
    }
  } else if (verb == "styles") {
    std::vector<HWND> windows;
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&windows));
    HWND front = GetForegroundWindow();
    for (HWND w : windows) {
      RECT r{};
      GetWindowRect(w, &r);
      out("style %s %08lx %08lx %ld %ld %ld %ld visible=%d foreground=%d", className(w).c_str(),
          static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)),
          static_cast<unsigned long>(GetWindowLongA(w, GWL_EXSTYLE)), r.left, r.top, r.right, r.bottom,
          IsWindowVisible(w) ? 1 : 0, w == front ? 1 : 0);
    }
  } else if (verb == "pixel" && words.size() == 3) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, arg(1), arg(2));
    ReleaseDC(nullptr, screen);
    out("pixel %d %d %02x%02x%02x", arg(1), arg(2), GetRValue(c), GetGValue(c), GetBValue(c));
  } else if (verb == "click-at" && words.size() == 3) {
    POINT p{arg(1), arg(2)};
    HWND hit = WindowFromPoint(p);
    out("hit %d %d %s %d", arg(1), arg(2), hit ? className(hit).c_str() : "none",
        hit ? static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hit, "QuorvelStandinId"))) : 0);
    // Absolute coordinates run from 0 to 65535 over the primary screen.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3]{};
    for (INPUT& i : in) {
      i.type = INPUT_MOUSE;
      i.mi.dx = static_cast<LONG>((p.x * 65535LL + w / 2) / (w - 1));
      i.mi.dy = static_cast<LONG>((p.y * 65535LL + h / 2) / (h - 1));
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    if (SendInput(3, in, sizeof(INPUT)) != 3) out("ignored click-at: SendInput failed (error %lu)", GetLastError());
  } else if (verb == "click") {
    if (dialogUsable(verb.c_str())) {
      HWND button = GetDlgItem(run.dialog, arg(1));
      PostMessageA(run.dialog, WM_COMMAND, MAKEWPARAM(arg(1), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
  } else if (verb == "select") {
    if (dialogUsable(verb.c_str())) {
      HWND combo = GetDlgItem(run.dialog, 101);
      SendMessageA(combo, CB_SETCURSEL, arg(1), 0);
      PostMessageA(run.dialog, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
  } else if (verb == "escape") {
    if (!run.open.empty() || dialogUsable(verb.c_str())) pressEscape();
  } else if (verb == "close") {
    if (dialogUsable(verb.c_str())) PostMessageA(run.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (verb == "wait-boxes") {
    int n = arg(1);
    if (!waitFor([n] { return run.boxesSeen >= n; })) out("ignored wait-boxes: only %d boxes", run.boxesSeen);
  } else if (verb == "hold") {
    run.hold = true;
  } else if (verb == "release") {
    run.hold = false;
    for (Box& b : run.open) closeBox(b);
  } else if (verb == "sleep") {
    DWORD until = GetTickCount() + arg(1);
    waitFor([until] { return static_cast<int>(GetTickCount() - until) >= 0; });
  } else if (verb == "move" && words.size() == 6) {
    HWND w = standinWindow(arg(1));
    if (!w) {
      out("ignored move: no window %d", arg(1));
    } else {
      POINT p{arg(2), arg(3)};
      if (HWND parent = GetAncestor(w, GA_PARENT); parent && parent != GetDesktopWindow()) ScreenToClient(parent, &p);
      SetWindowPos(w, nullptr, p.x, p.y, arg(4) - arg(2), arg(5) - arg(3), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (verb == "destroy") {
    HWND w = standinWindow(arg(1));
    if (!w) {
      out("ignored destroy: no window %d", arg(1));
    } else {
      PostMessageA(w, WM_CLOSE, 0, 0);
      waitFor([w] { return !IsWindow(w); });
    }
  } else {
    complain("unknown step '%s'", verb.c_str());
    return false;
  }
  return true;
}

std::string quoted(const std::string& s) {
  if (!s.empty() && s.find_first_of(" \t\"") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

// The run cannot be had: nothing of the tool ran, which the harness tells from a
// failure of the tool by this line and the exit code.
int notStarted(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char why[1024];
  std::vsnprintf(why, sizeof why, fmt, ap);
  va_end(ap);
  complain("the run did not start: %s", why);
  return RobotFailed;
}

// Under Wine a desktop's window belongs to a process of its own, started for a fresh
// desktop when its first window is made; that first CreateWindow waits some seconds
// for it and then fails with error 0, which a loaded machine can outrun, and the
// desktop stays unusable. So the robot makes the first window itself, before any of
// the run's programs start: a desktop that fails it is a run not started, which the
// harness makes again on a fresh desktop.
bool desktopUsable() {
  SetLastError(0);
  HWND probe = CreateWindowExA(0, "STATIC", "robot", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

// Errors of the command line itself, which no second try changes.
bool lastingStartError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
         error == ERROR_BAD_EXE_FORMAT;
}

// Starts a program on our desktop; with a job, it dies with us. Wine refuses a start
// now and then on a loaded machine (error 1359); such a start is tried again.
bool start(const std::string& commandLine, const std::string& desktop, HANDLE job, PROCESS_INFORMATION& pi) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.lpDesktop = const_cast<char*>(desktop.c_str());
  for (int attempt = 1;; ++attempt) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
      break;
    const DWORD error = GetLastError();
    if (attempt == startAttempts || lastingStartError(error)) {
      notStarted("cannot start %s (error %lu)", commandLine.c_str(), error);
      return false;
    }
    complain("retry %d of %d: cannot start %s (error %lu)", attempt, startAttempts - 1, commandLine.c_str(), error);
    Sleep(100 * attempt);
  }
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  return true;
}

// The Poser stand-in, up with all its windows.
bool startPoser(const std::string& commandLine, const std::string& desktop, const std::string& eventName, HANDLE job,
                PROCESS_INFORMATION& poser) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  if (!ready) {
    notStarted("cannot make the event %s (error %lu)", eventName.c_str(), GetLastError());
    return false;
  }
  bool up = false;
  if (start(commandLine, desktop, job, poser)) {
    HANDLE both[2] = {ready, poser.hProcess};
    // Long enough for a loaded machine; a stand-in that fails ends on its own.
    const DWORD waited = WaitForMultipleObjects(2, both, FALSE, 30000);
    DWORD code = 0;
    GetExitCodeProcess(poser.hProcess, &code);
    up = waited == WAIT_OBJECT_0;
    if (waited == WAIT_OBJECT_0 + 1)
      notStarted("the Poser stand-in ended with %lu before it was ready", code);
    else if (!up)
      notStarted("the Poser stand-in was not ready within 30 s");
  }
  CloseHandle(ready);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  std::string desktop, poserExe, poserLayout, poserKey = "ff00ff";
  int timeoutS = 30;
  std::vector<std::vector<std::string>> steps;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    std::string a = argv[i];
    if (a == "--desktop" && i + 1 < argc) {
      desktop = argv[++i];
    } else if (a == "--poser" && i + 3 < argc) {
      poserExe = argv[++i];
      poserLayout = argv[++i];
      poserKey = argv[++i];
    } else if (a == "--box-ms" && i + 1 < argc) {
      run.boxMs = std::atoi(argv[++i]);
    } else if (a == "--timeout" && i + 1 < argc) {
      timeoutS = std::atoi(argv[++i]);
    } else {
      // A step is one word and the numbers that follow it.
      std::vector<std::string> words{a};
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0 &&
             (std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) || argv[i + 1][0] == '-') &&
             std::strcmp(argv[i + 1], "--") != 0)
        words.push_back(argv[++i]);
      steps.push_back(words);
    }
  }
  if (desktop.empty() || i + 1 >= argc) {
    complain("usage: robot --desktop <name> [options] [steps] -- <tool> [arguments]");
    return RobotFailed;
  }
  std::string toolLine = quoted(argv[i + 1]);
  for (int k = i + 2; k < argc; ++k) toolLine += std::string(" ") + argv[k];

  HDESK desk = CreateDesktopA(desktop.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desk || !SetThreadDesktop(desk))
    return notStarted("cannot make the desktop %s (error %lu)", desktop.c_str(), GetLastError());
  if (!desktopUsable())
    return notStarted("no window can be made on the desktop %s (error %lu)", desktop.c_str(), GetLastError());
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  PROCESS_INFORMATION poser{};
  if (!poserExe.empty() &&
      !startPoser(quoted(poserExe) + " " + quoted(poserLayout) + " " + desktop + "-poser-ready " + poserKey, desktop,
                  desktop + "-poser-ready", job, poser))
    return RobotFailed;

  // The tool's time runs from its own start.
  run.deadline = GetTickCount() + timeoutS * 1000;
  PROCESS_INFORMATION tool{};
  if (!start(toolLine, desktop, job, tool)) return RobotFailed;
  run.tool = tool.hProcess;
  run.toolPid = tool.dwProcessId;

  for (const auto& words : steps)
    if (!step(words)) break;
  run.hold = false;
  waitFor([] { return false; });

  int code = ToolDidNotEnd;
  if (toolEnded()) {
    DWORD exitCode = 0;
    GetExitCodeProcess(run.tool, &exitCode);
    code = static_cast<int>(exitCode);
    out("exit %d", code);
  } else {
    complain("the tool did not end within %d s", timeoutS);
    TerminateProcess(run.tool, ToolDidNotEnd);
  }
  if (poser.hProcess) {
    PostThreadMessageA(poser.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(poser.hProcess, 3000) != WAIT_OBJECT_0) TerminateProcess(poser.hProcess, 0);
  }
  return code;
}
