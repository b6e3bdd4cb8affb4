// A stand-in for Poser's windows, for running the real tool under a second Windows.
//
//   poser_standin.exe <layout file> <ready event name> [<colour key RRGGBB>]
//
// The layout file holds one window per line, parents before their children:
//
//   <depth> <id> <left> <top> <right> <bottom> <class><TAB><title>
//
// depth 0 is a top-level window, depth n+1 a child of the last window of depth n.
// Rectangles are in screen pixels, as GetWindowRect reports them.  The title is the
// rest of the line after the tab, blanks included, so near misses such as "panel "
// can be laid out.  Siblings keep the file's order in the Z-order, which is the order
// FindWindowEx walks them.  Every window carries its id as the property
// "QuorvelStandinId", so the user-playing driver can find it to move or close it
// (SetWindowPos and WM_CLOSE work from another process); windows titled "panel" are
// painted in the colour key, as Poser's document window is while the video shows.
//
// With QUORVEL_POSER_CLICKS naming a file, every left click a window receives is
// appended to it as "click <id> <x> <y>" (client pixels), so a test can tell that a
// click went through the tool's windows to Poser's.  The top-level windows are then
// left enabled, as Poser's are: the system delivers no click into a disabled one.
//
// Once every window exists the named event is set; the program runs until it is
// sent WM_QUIT as a thread message, or its top-level windows are all gone.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Placed {
  HWND hwnd;
  RECT screen;
};

COLORREF keyColour = RGB(255, 0, 255);
HBRUSH keyBrush;
const char* clickLog;
int topLevelAlive = 0;

bool isPanel(HWND hwnd) {
  char text[64];
  int n = GetWindowTextA(hwnd, text, sizeof text);
  return n == 5 && std::strcmp(text, "panel") == 0;
}

LRESULT CALLBACK standinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      if (isPanel(hwnd)) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, keyBrush);
        return 1;
      }
      break;
    case WM_LBUTTONDOWN:
      if (clickLog) {
        if (FILE* log = std::fopen(clickLog, "a")) {
          std::fprintf(log, "click %d %d %d\n",
                       static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(hwnd, "QuorvelStandinId"))),
                       static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
          std::fclose(log);
        }
      }
      return 0;
    case WM_DESTROY:
      RemovePropA(hwnd, "QuorvelStandinId");
      if (GetParent(hwnd) == nullptr && --topLevelAlive == 0) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool registerClass(const std::string& name, std::vector<std::string>& registered) {
  for (const auto& r : registered)
    if (r == name) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = standinProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassA(&wc)) return false;
  registered.push_back(name);
  return true;
}

// Our top-level windows, as FindWindowEx walks the desktop's children, must come in
// the layout's order (other programs' windows may lie between them).
bool inLayoutOrder(const std::vector<HWND>& topLevel) {
  size_t next = 0;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w && next < topLevel.size(); w = GetWindow(w, GW_HWNDNEXT))
    if (w == topLevel[next]) ++next;
  return next == topLevel.size();
}

int fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "poser_standin: %s: %s (error %lu)\n", what, detail.c_str(), GetLastError());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: poser_standin <layout file> <ready event> [RRGGBB]\n");
    return 2;
  }
  if (argc > 3) {
    unsigned long k = std::strtoul(argv[3], nullptr, 16);
    keyColour = RGB((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF);
  }
  keyBrush = CreateSolidBrush(keyColour);
  clickLog = std::getenv("QUORVEL_POSER_CLICKS");
  if (clickLog && !*clickLog) clickLog = nullptr;

  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return fail("cannot open the layout", argv[1]);

  std::vector<std::string> classes;
  std::vector<Placed> parents;    // the last window of each depth
  std::vector<HWND> lastSibling;  // per depth: the sibling placed just before
  std::vector<HWND> topLevel;
  char line[1024];
  int lineNo = 0;
  while (std::fgets(line, sizeof line, f)) {
    ++lineNo;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) continue;
    size_t tab = text.find('\t');
    if (tab == std::string::npos) return fail("layout line without a tab", std::to_string(lineNo));
    std::string title = text.substr(tab + 1);
    int depth, id;
    RECT r;
    char cls[256];
    if (std::sscanf(text.substr(0, tab).c_str(), "%d %d %ld %ld %ld %ld %255s", &depth, &id, &r.left, &r.top, &r.right,
                    &r.bottom, cls) != 7 ||
        depth < 0 || depth > static_cast<int>(parents.size()))
      return fail("bad layout line", std::to_string(lineNo));
    if (!registerClass(cls, classes)) return fail("cannot register the class", cls);

    parents.resize(depth);
    lastSibling.resize(depth + 1, nullptr);
    HWND parent = depth ? parents.back().hwnd : nullptr;
    int x = r.left, y = r.top;
    if (parent) {
      // A child's position is relative to its parent's client area, which for our
      // frameless windows starts at the parent's screen rectangle.
      x -= parents.back().screen.left;
      y -= parents.back().screen.top;
    }
    // Top-level windows are shown once all exist, and are disabled unless clicks are
    // logged: a window that cannot be activated is never brought to the top behind
    // our backs.
    DWORD style = parent ? (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS) : (WS_POPUP | (clickLog ? 0 : WS_DISABLED));
    HWND hwnd = CreateWindowExA(0, cls, title.c_str(), style, x, y, r.right - r.left, r.bottom - r.top, parent,
                                parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) return fail("cannot create the window", title);
    if (!parent) {
      ++topLevelAlive;
      topLevel.push_back(hwnd);
    }
    SetPropA(hwnd, "QuorvelStandinId", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id)));
    // Whatever place a new child gets among its siblings, put it right behind the one
    // laid out before it, so the file's order is the enumeration order.
    if (parent) {
      HWND after = lastSibling[depth] ? lastSibling[depth] : HWND_TOP;
      SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    lastSibling[depth] = hwnd;
    lastSibling.resize(depth + 1);
    parents.push_back({hwnd, r});
  }
  std::fclose(f);

  // Shown last one first, each on top without being activated: the first laid out
  // ends on top of the Z-order.  Showing can still stack them anew (the X server has
  // its say), so they are put in order until they stay.
  for (int attempt = 0; !inLayoutOrder(topLevel) || attempt == 0; ++attempt) {
    if (attempt == 100) return fail("the top-level windows do not stay in the layout's order", argv[1]);
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it)
      SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&pending);
    Sleep(attempt ? 20 : 0);
  }

  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (!ready) return fail("cannot open the ready event", argv[2]);
  SetEvent(ready);
  CloseHandle(ready);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
