// quorvel_check: what a user's machine says about the things only it can tell. Run once
// (a double-click), it writes quorvel-check.txt beside itself and shows a short
// summary in a box. It asks the questions with the tool's own code: the version test
// and key path choice, the key colour test and the composition of the software colour
// key, the document window search, the camera list, the capture graph and the
// tracker. What this machine cannot do is reported as "not available here".
//
//   quorvel_check [--no-box] [--camera N] [--key RRGGBB] [--seconds S]
#include <AR/ar.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/camera_list.h"
#include "capture/capture_graph.h"
#include "display/dib_surface.h"
#include "display/key_compose.h"
#include "display/key_path.h"
#include "hostwin/document_window.h"
#include "lifecycle/app_state.h"
#include "quorvel/gl.h"
#include "quorvel/win.h"
#include "quorvel_version.h"
#include "tracking/convert_frame.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char notHere[] = "not available here";

struct Options {
  int box = 1;
  int camera = 0;
  DWORD key = 0xFF00FF;
  double seconds = 3.0;
};

// The report, kept whole until the end and also written line by line as it grows.
struct Report {
  std::string text;
  std::FILE* file = nullptr;
  void blank() { line("%s", ""); }
  void line(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
    text += "\r\n";
    if (file) {
      std::fprintf(file, "%s\r\n", buffer);
      std::fflush(file);
    }
  }
};

Report report;
std::string summary;
HINSTANCE programInstance = nullptr;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pumpMessages(DWORD forMs) {
  const DWORD until = GetTickCount() + forMs;
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(5);
  } while (static_cast<LONG>(until - GetTickCount()) > 0);
}

// Beside the program: the folder of its own path.
std::string besideProgram(const char* name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder;
  if (length > 0 && length < sizeof path) {
    folder.assign(path, length);
    const std::size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  }
  return folder + name;
}

// Wine answers some questions only a Windows can: those are "not available here".
int underWine() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return 0;
#endif
}

// ---- the system --------------------------------------------------------------------

void checkSystem() {
  report.line("== System ==");
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version))
    report.line("Windows, as the tool sees it: %lu.%lu.%lu", static_cast<unsigned long>(version.dwMajorVersion),
                static_cast<unsigned long>(version.dwMinorVersion), static_cast<unsigned long>(version.dwBuildNumber));
  else
    report.line("Windows, as the tool sees it: the version query failed (error %lu)",
                static_cast<unsigned long>(GetLastError()));
  report.line("This program: %d-bit, as the release's quorvel.exe%s", static_cast<int>(sizeof(void*) * 8),
              underWine() ? "; running under Wine" : "");
  BOOL guest = FALSE;
  SetLastError(0);
  if (IsWow64Process(GetCurrentProcess(), &guest))
    report.line("A 32-bit program on 64-bit Windows: %s", guest                ? "yes, this one runs as one (WOW64)"
                                                          : sizeof(void*) == 4 ? "no, this Windows is 32-bit"
                                                                               : "not this one, a 64-bit program");
  else
    report.line("A 32-bit program on 64-bit Windows: the question failed (error %lu)",
                static_cast<unsigned long>(GetLastError()));
  HDC screen = GetDC(nullptr);
  if (screen) {
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    report.line("Screen: %dx%d pixels as this program sees them, %d dots per inch (%d %% scale)",
                GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES), dpi, dpi * 100 / 96);
    if (dpi != 96)
      report.line("  A scaled display: the tool is not DPI aware, so Windows may stretch its popup and copies.");
    ReleaseDC(nullptr, screen);
  }
  const KeyPath path = chooseKeyPath();
  report.line("Key path the tool would choose: %s (%s)",
              path == softKeyPath ? "software colour key" : "classic, the Overlay Mixer", keyPathReason(path));
  report.line("Display affinity that leaves the popup out of screen copies: %s",
              windowsAtLeast(10, 0, 19041) ? "used (Windows 10 2004 or later)" : "not used (needs Windows 10 2004)");
  summary += path == softKeyPath ? "Key path: software colour key.\n" : "Key path: Overlay Mixer (classic).\n";
  report.blank();
}

// ---- the display -------------------------------------------------------------------

// A window of our own painted in the key with OpenGL, as Poser paints its view, where
// Poser is not running.
struct KeyWindow {
  HWND window = nullptr;
  int own = 0;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

// The window being painted, once its context is current.
KeyWindow* painted = nullptr;

void paintKeyWindow(const KeyWindow& k) {
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(k.dc);
}

// Poser redraws its view whenever Windows says part of it must be drawn again, as
// every OpenGL program does; so does our window. Where no compositor keeps a picture
// of each window (Wine on an X server, Windows without its compositor), a part that
// another window uncovers, our popup emptied among them, shows nothing of the view
// until it is drawn again. DefWindowProcA then validates what was to be drawn.
LRESULT CALLBACK keyWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT && painted && painted->window == window) paintKeyWindow(*painted);
  return DefWindowProcA(window, message, w, l);
}

int openOpenGlWindow(KeyWindow* k, DWORD key, const char** problem) {
  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = keyWindowProc;
  windowClass.hInstance = programInstance;
  windowClass.lpszClassName = "QuorvelCheckView";
  RegisterClassA(&windowClass);
  k->window = CreateWindowExA(0, "QuorvelCheckView", "Quorvel check", WS_POPUP | WS_VISIBLE, 100, 100, 480, 360,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!k->window) return *problem = "CreateWindowExA failed", 0;
  k->own = 1;
  k->dc = GetDC(k->window);
  PIXELFORMATDESCRIPTOR format;
  std::memset(&format, 0, sizeof format);
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  const int chosen = ChoosePixelFormat(k->dc, &format);
  if (!chosen || !SetPixelFormat(k->dc, chosen, &format)) return *problem = "no OpenGL pixel format", 0;
  k->context = wglCreateContext(k->dc);
  if (!k->context || !wglMakeCurrent(k->dc, k->context)) return *problem = "no OpenGL context", 0;
  glClearColor(static_cast<float>((key >> 16) & 0xFF) / 255.0f, static_cast<float>((key >> 8) & 0xFF) / 255.0f,
               static_cast<float>(key & 0xFF) / 255.0f, 1.0f);
  painted = k;
  for (int i = 0; i < 3; ++i) {
    paintKeyWindow(*k);
    pumpMessages(50);
  }
  return 1;
}

void closeKeyWindow(KeyWindow* k) {
  if (painted == k) painted = nullptr;
  if (k->context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(k->context);
  }
  if (k->dc) ReleaseDC(k->window, k->dc);
  if (k->own && k->window) DestroyWindow(k->window);
}

constexpr char seenKey[] = "the key (what the tool needs)";
constexpr char seenPopup[] = "the popup (the copy sees our own picture)";
constexpr char seenBlack[] = "black";

// What a copy of the popup's area showed: most of its pixels the key, our picture,
// black, or something else (null, and `other` the middle pixel).
const char* judgeCopy(const DWORD* copy, std::size_t count, DWORD key, DWORD picture, DWORD* other) {
  long long keyed = 0, ours = 0, black = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const DWORD c = copy[i] & 0xFFFFFF;
    keyed += isKeyPixel(c, key);
    ours += isKeyPixel(c, picture);  // the same tolerance, about our colour
    black += c == 0;
  }
  const long long half = static_cast<long long>(count) / 2;
  if (keyed > half) return seenKey;
  if (ours > half) return seenPopup;
  if (black > half) return seenBlack;
  *other = count ? copy[count / 2] & 0xFFFFFF : 0;
  return nullptr;
}

// What a run of copies of one source's area gave: the time of one, and what the last
// one showed (null: something else, `other` in the middle).
struct Copy {
  int made = 0;  // 0: BitBlt refused, with `error`
  DWORD error = 0;
  double each = 0;  // ms
  const char* seen = nullptr;
  DWORD other = 0;
};

struct Area {
  HDC into;
  const DWORD* pixels;
  int width, height;
  DWORD key, picture;
};

// The popup's area of `from` at x, y copied `times` times into `a`, and judged.
Copy copyArea(const Area& a, HDC from, int x, int y, int times) {
  Copy c;
  SetLastError(0);
  const Clock::time_point start = Clock::now();
  int copies = 0;
  c.made = 1;
  for (; copies < times && c.made; ++copies)
    c.made = BitBlt(a.into, 0, 0, a.width, a.height, from, x, y, SRCCOPY | CAPTUREBLT);
  c.each = millisecondsSince(start) / copies;
  if (!c.made) {
    c.error = GetLastError();
    return c;
  }
  c.seen = judgeCopy(a.pixels, static_cast<std::size_t>(a.width) * a.height, a.key, a.picture, &c.other);
  return c;
}

// One source's line; `more` follows the copy's time. The first source that shows the
// key is the one the summary names.
void reportCopy(const char* source, const Copy& c, const char* more, const char** works) {
  const std::string label = std::string(source) + ":";
  const char* name = label.c_str();
  if (!c.made)
    report.line("  %-36s %scopy refused (BitBlt failed, error %lu)", name, underWine() ? "not available here: " : "",
                static_cast<unsigned long>(c.error));
  else if (c.seen)
    report.line("  %-36s showed %s; one copy %.2f ms%s", name, c.seen, c.each, more);
  else
    report.line("  %-36s showed something else (%06lx in the middle); one copy %.2f ms%s", name,
                static_cast<unsigned long>(c.other), c.each, more);
  if (c.made && c.seen == seenKey && !*works) *works = source;
}

void tryCopy(const char* source, const Area& a, HDC from, int x, int y, const char** works) {
  reportCopy(source, copyArea(a, from, x, y, 10), "", works);
}

// The key window's own DC where the popup covers it. Black there may be no picture at
// all: a DC that gives only what the screen shows of its window has nothing where
// another window lies over it. A copy beside the popup tells that apart.
void checkOwnDc(const KeyWindow& view, const Area& into, const RECT& area, int x, int y, const char** works) {
  const char* source = "the key window's own DC";
  HDC own = GetDC(view.window);
  if (!own) {
    report.line("  %-36s GetDC failed (error %lu)",
                "the key window's own DC:", static_cast<unsigned long>(GetLastError()));
    return;
  }
  const Copy under = copyArea(into, own, x - area.left, y - area.top, 10);
  Copy beside;
  if (under.made && under.seen == seenBlack && x - into.width >= area.left)
    beside = copyArea(into, own, x - into.width - area.left, y - area.top, 1);
  ReleaseDC(view.window, own);
  if (beside.made && beside.seen == seenKey) {
    // Wine draws OpenGL straight into the X server's window and reads that window's DC
    // back from the screen; the X server keeps nothing of a covered part. A compositor
    // (always there from Windows 8 on) keeps each window's picture whole.
    if (underWine() && view.own)
      report.line(
          "  %-36s %s: under Wine an OpenGL window's DC gives what the X screen shows of it, nothing "
          "where the popup covers it (black there, the key beside it)",
          "the key window's own DC:", notHere);
    else
      report.line(
          "  %-36s showed black under the popup, the key beside it (the window's DC holds only what the "
          "screen shows of it); one copy %.2f ms",
          "the key window's own DC:", under.each);
    return;
  }
  reportCopy(source, under, "", works);
}

// What is asked of a window reaches the screen when the system (and the program of that
// window) has got that far: Wine's X11 driver draws after the call has returned, and
// on a loaded machine later still. So the screen at the popup's place is read until it
// shows what is waited for, for at most a second. The milliseconds that took.
constexpr double longestWaitMs = 1000;

template <typename Done>
double readScreenUntil(const Area& into, HDC screen, int x, int y, Done done, Copy* last) {
  const Clock::time_point start = Clock::now();
  do {
    pumpMessages(10);
    *last = copyArea(into, screen, x, y, 1);
  } while (last->made && !done(last->seen) && millisecondsSince(start) < longestWaitMs);
  return millisecondsSince(start);
}

// The tool reads the screen one composition after emptying its popup; how long the
// screen took to show what lies under it is said beside the answer.
void checkEmptiedPopup(const Area& into, HDC screen, int x, int y, const char** works) {
  Copy c;
  const double waited = readScreenUntil(
      into, screen, x, y, [](const char* seen) { return seen != seenPopup; }, &c);
  char more[80] = "";
  if (c.made) {
    const int stillPopup = c.seen == seenPopup;
    c = copyArea(into, screen, x, y, 10);
    if (stillPopup)
      std::snprintf(more, sizeof more, "; still %.0f ms after the emptying", waited);
    else
      std::snprintf(more, sizeof more, "; so within %.0f ms of the emptying", waited);
  }
  reportCopy("the screen, the popup emptied first", c, more, works);
}

void checkDisplay(const Options& o) {
  report.line("== Display ==");
  KeyWindow view;
  view.window = findDocumentWindow();
  RECT area{};
  if (view.window) {
    GetWindowRect(view.window, &area);
    report.line("Key window: Poser's document window, found as the tool finds it, at %ld,%ld %ldx%ld",
                static_cast<long>(area.left), static_cast<long>(area.top), static_cast<long>(area.right - area.left),
                static_cast<long>(area.bottom - area.top));
    report.line("  (its view must show the key colour %06lx where the check's popup lies, in the middle)",
                static_cast<unsigned long>(o.key));
  } else {
    const char* problem = nullptr;
    if (!openOpenGlWindow(&view, o.key, &problem)) {
      if (underWine() && problem != notHere)
        report.line("Key window: Poser is not running, and an OpenGL window of our own: %s (Wine: %s)", notHere,
                    problem);
      else
        report.line("Key window: Poser is not running, and an OpenGL window of our own: %s", problem);
      report.blank();
      summary += "Display: not checked (no Poser, no OpenGL window).\n";
      closeKeyWindow(&view);
      return;
    }
    GetWindowRect(view.window, &area);
    report.line("Key window: Poser is not running; an OpenGL window of our own, painted in the key %06lx",
                static_cast<unsigned long>(o.key));
  }

  // The popup over the middle of the key window, as the tool lays its popup over the
  // view: click-through, topmost, never activated, with a picture we know.
  const int width = 160, height = 120;
  const int x = (area.left + area.right - width) / 2, y = (area.top + area.bottom - height) / 2;
  HWND popup = CreateWindowExA(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                               "STATIC", nullptr, WS_POPUP, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
  const DWORD popupError = popup ? 0 : GetLastError();
  HDC screen = GetDC(nullptr);
  DibSurface picture{}, copy{};
  DibSurfaceFault fault = dibSurfaceMade;
  if (popup && screen) {
    fault = makeDibSurface(screen, width, height, &picture);
    if (fault == dibSurfaceMade) fault = makeDibSurface(screen, width, height, &copy);
  }
  if (!popup || !screen || fault != dibSurfaceMade) {
    if (!popup)
      report.line("Popup: could not be made (CreateWindowExA failed, error %lu)",
                  static_cast<unsigned long>(popupError));
    else
      report.line("Popup: could not be made (%s failed, error %lu)", screen ? dibSurfaceCall(fault) : "GetDC",
                  static_cast<unsigned long>(GetLastError()));
    summary += "Display: the popup could not be made.\n";
  } else {
    // The picture the tool would compose from a camera frame of one colour over the
    // key: the tool's own composition.
    const DWORD colour = 0x30C050;
    std::vector<BYTE> frame(static_cast<std::size_t>(((width * 3 + 3) & ~3) * height));
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        BYTE* p = frame.data() + r * ((width * 3 + 3) & ~3) + c * 3;
        p[0] = colour & 0xFF;
        p[1] = (colour >> 8) & 0xFF;
        p[2] = (colour >> 16) & 0xFF;
      }
    std::vector<DWORD> under(static_cast<std::size_t>(width) * height, o.key);
    std::vector<int> columns(width), rows(height);
    const KeyFrame kf{frame.data(), width, height};
    fillKeyScale(kf, width, height, KeyScale{columns.data(), rows.data()});
    composeKeyed(kf, KeyScale{columns.data(), rows.data()}, under.data(), picture.pixels, width, height, o.key);
    const Area into{copy.dc, copy.pixels, width, height, o.key, colour};
    Copy seen;
    if (view.own)
      readScreenUntil(
          into, screen, x, y, [](const char* s) { return s == seenKey; }, &seen);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    SIZE size{width, height};
    POINT from{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const Clock::time_point start = Clock::now();
    int updates = 0, updated = 1;
    for (; updates < 10 && updated; ++updates)
      updated = UpdateLayeredWindow(popup, screen, nullptr, &size, picture.dc, &from, 0, &blend, ULW_ALPHA);
    const double each = millisecondsSince(start) / updates;
    if (updated)
      report.line("Popup: %dx%d at %d,%d, its picture %06lx; one UpdateLayeredWindow %.2f ms (%.2f ms per megapixel)",
                  width, height, x, y, static_cast<unsigned long>(colour), each,
                  each * 1e6 / (static_cast<double>(width) * height));
    else
      report.line("Popup: UpdateLayeredWindow failed (error %lu)", static_cast<unsigned long>(GetLastError()));
    readScreenUntil(
        into, screen, x, y, [](const char* s) { return s == seenPopup; }, &seen);

    report.line("What each capture source the tool knows showed where the popup lies:");
    const char* works = nullptr;
    SetLastError(0);
    if (SetWindowDisplayAffinity(popup, WDA_EXCLUDEFROMCAPTURE)) {
      pumpMessages(100);
      tryCopy("screen, popup excluded from capture", into, screen, x, y, &works);
      SetWindowDisplayAffinity(popup, WDA_NONE);
      pumpMessages(100);
    } else {
      report.line("  %-36s %sdisplay affinity refused (error %lu)",
                  "screen, popup excluded from capture:", underWine() ? "not available here: " : "",
                  static_cast<unsigned long>(GetLastError()));
    }
    checkOwnDc(view, into, area, x, y, &works);
    // The key seen through our own popup would prove nothing about the tool's copies.
    const char* notTrusted = nullptr;
    tryCopy("the screen with the popup on it", into, screen, x, y, &notTrusted);
    // A source that sees the popup is read by the tool once with the popup emptied, and
    // the key mask kept: what that copy shows decides there.
    std::memset(picture.pixels, 0, sizeof(DWORD) * static_cast<std::size_t>(width) * height);
    UpdateLayeredWindow(popup, screen, nullptr, &size, picture.dc, &from, 0, &blend, ULW_ALPHA);
    checkEmptiedPopup(into, screen, x, y, &works);
    // Where the sources show the popup, the tool reads the key once while its popup is
    // empty (the self-feeding rule), so the key in the one shown without it is enough.
    if (works) {
      report.line("A source that shows the key: %s", works);
      summary += std::string("Display: the key is seen through ") + works + "\n";
    } else {
      report.line("No source showed the key: the software colour key cannot find where to show the video.");
      summary += "Display: NO capture source showed the key.\n";
    }
  }
  releaseDibSurface(&picture);
  releaseDibSurface(&copy);
  if (screen) ReleaseDC(nullptr, screen);
  if (popup) DestroyWindow(popup);
  closeKeyWindow(&view);
  report.blank();
}

// ---- the cameras -------------------------------------------------------------------

// "RGB24", "YUY2", the four letters of any other FOURCC subtype, else "other".
std::string subtypeName(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return "RGB24";
  if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
  // A FOURCC subtype is {XXXXXXXX-0000-0010-8000-00AA00389B71}.
  static const BYTE fourccTail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  if (subtype.Data2 == 0 && subtype.Data3 == 0x10 && !std::memcmp(subtype.Data4, fourccTail, 8)) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
      name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
  }
  return "other";
}

void freeType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  if (type->cbFormat) CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  CoTaskMemFree(type);
}

// One format: "640x480 RGB24 at 30.0 frames a second".
std::string describeFormat(const AM_MEDIA_TYPE& type) {
  char text[160];
  if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    VIDEOINFOHEADER info;
    std::memcpy(&info, type.pbFormat, sizeof info);
    const double fps = info.AvgTimePerFrame > 0 ? 1e7 / static_cast<double>(info.AvgTimePerFrame) : 0.0;
    const long height = static_cast<long>(info.bmiHeader.biHeight);
    std::snprintf(text, sizeof text, "%ldx%ld %s at %.1f frames a second%s", static_cast<long>(info.bmiHeader.biWidth),
                  height < 0 ? -height : height, subtypeName(type.subtype).c_str(), fps,
                  height < 0 ? " (top-down)" : "");
  } else {
    std::snprintf(text, sizeof text, "%s, a format this check does not read", subtypeName(type.subtype).c_str());
  }
  return text;
}

// The formats each camera's capture pin offers, asked through IAMStreamConfig on the
// pin the tool connects.
void listFormats(int count) {
  ICaptureGraphBuilder2* builder = nullptr;
  const HRESULT made = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder));
  if (FAILED(made) || !builder || !captureGraph.cameraEnum) {
    report.line("Formats the cameras offer: %s (no capture graph builder, 0x%08lx)", notHere,
                static_cast<unsigned long>(made));
    if (builder) builder->Release();
    return;
  }
  captureGraph.cameraEnum->Reset();
  for (int i = 0; i < count; ++i) {
    IMoniker* moniker = nullptr;
    IBaseFilter* filter = nullptr;
    IAMStreamConfig* config = nullptr;
    HRESULT hr = captureGraph.cameraEnum->Next(1, &moniker, nullptr);
    if (hr == S_OK && moniker)
      hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    else
      hr = E_FAIL;
    if (SUCCEEDED(hr) && filter)
      hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IID_IAMStreamConfig,
                                  reinterpret_cast<void**>(&config));
    int formats = 0, size = 0;
    if (SUCCEEDED(hr) && config) hr = config->GetNumberOfCapabilities(&formats, &size);
    if (FAILED(hr) || !config) {
      report.line("Formats of camera %d: %s (its capture pin gave no IAMStreamConfig, 0x%08lx)", i, notHere,
                  static_cast<unsigned long>(hr));
    } else if (size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
      report.line("Formats of camera %d: %d, but not as video (capability records of %d bytes)", i, formats, size);
    } else {
      report.line("Formats of camera %d: %d", i, formats);
      std::vector<BYTE> caps(static_cast<std::size_t>(size));
      for (int f = 0; f < formats; ++f) {
        AM_MEDIA_TYPE* type = nullptr;
        const HRESULT got = config->GetStreamCaps(f, &type, caps.data());
        if (got == S_OK && type)
          report.line("  %d: %s", f, describeFormat(*type).c_str());
        else
          report.line("  %d: GetStreamCaps failed (0x%08lx)", f, static_cast<unsigned long>(got));
        freeType(type);
      }
    }
    if (config) config->Release();
    if (filter) filter->Release();
    if (moniker) moniker->Release();
  }
  builder->Release();
}

void checkCameras(const Options& o) {
  report.line("== Cameras ==");
  appState.cameraList =
      CreateWindowExA(0, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  appState.videoOwner =
      CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  appState.colourKey = static_cast<INT>(o.key);
  if (!openGraph() || !listCameras(appState.cameraList)) {
    report.line("No camera list (the box said why).");
    summary += "Cameras: none found.\n";
    closeGraph();
    report.blank();
    return;
  }
  const int count = static_cast<int>(SendMessageA(appState.cameraList, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char name[256] = "";
    if (SendMessageA(appState.cameraList, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof name))
      SendMessageA(appState.cameraList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
    report.line("Camera %d: \"%s\"", i, name);
  }
  listFormats(count);
  const int chosen = o.camera < count ? o.camera : 0;
  INT frameWidth = 0, frameHeight = 0;
  // No area for a picture: on the software path nothing is shown, the grabber alone runs.
  if (!buildGraph(appState.videoOwner, chosen, o.key, 0, 0, 0, 0, &frameWidth, &frameHeight)) {
    report.line("The graph on camera %d did not run (the box said why).", chosen);
    summary += "Camera: the graph did not run.\n";
    teardownGraph();
    closeGraph();
    report.blank();
    return;
  }
  report.line("Graph on camera %d: %dx%d RGB24 frames", chosen, frameWidth, frameHeight);

  // Detection as the tool does it, when the settings and the data lie beside us as in
  // the release.
  char pattern[260] = "";
  int tracking = 0;
  if (GetPrivateProfileStringA("MARKER", "name", nullptr, pattern, sizeof pattern, ".\\Quorvel.ini")) {
    char width[64] = "";
    GetPrivateProfileStringA("MARKER", "width", "80", width, sizeof width, ".\\Quorvel.ini");
    tracking = loadTracker(pattern, std::atof(width)) && sizeTracker(frameWidth, frameHeight) == 0;
  }
  LONG bytes = 0;
  std::vector<BYTE> frame, previous, converted;
  int frames = 0, seen = 0, polls = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point first{}, last{};
  while (millisecondsSince(start) < o.seconds * 1000) {
    pumpMessages(5);
    ++polls;
    if (!bytes) {
      if (!queryFrameBytes(&bytes) || bytes <= 0) {
        bytes = 0;
        continue;
      }
      frame.resize(bytes);
      previous.assign(bytes, 0);
      // A top-down camera's frames have a negative height.
      converted.resize(static_cast<std::size_t>(frameWidth) * std::abs(frameHeight) * 4);
    }
    if (!copyCurrentFrame(frame.data(), bytes) || frame == previous) continue;
    previous = frame;
    last = Clock::now();
    if (!frames) first = last;
    ++frames;
    if (tracking && static_cast<long long>(frameWidth) * frameHeight * 3 == bytes) {
      convertFrame(frame.data(), converted.data(), frameWidth, frameHeight);
      CameraPose pose;
      if (trackPose(converted.data(), &pose) && markerTracker.markerIndex >= 0) ++seen;
    }
  }
  const double span = std::chrono::duration<double>(last - first).count();
  const double rate = frames > 1 && span > 0 ? (frames - 1) / span : 0.0;
  report.line("In %.1f s: %d frames arrived (frames that differed from the one before), %.1f a second", o.seconds,
              frames, rate);
  char line[160];
  if (tracking) {
    report.line("The marker (%s) was seen in %d of them", pattern, seen);
    std::snprintf(line, sizeof line, "Camera %d: %.1f frames a second, marker seen in %d of %d.\n", chosen, rate, seen,
                  frames);
  } else {
    report.line("The marker: not looked for (no Quorvel.ini with [MARKER] and Data beside the check)");
    std::snprintf(line, sizeof line, "Camera %d: %.1f frames a second.\n", chosen, rate);
  }
  summary += line;
  teardownGraph();
  closeGraph();
  report.blank();
}

Options optionsFrom(const char* commandLine) {
  Options o;
  const std::string text = commandLine ? commandLine : "";
  std::size_t at = 0;
  std::vector<std::string> words;
  while (at < text.size()) {
    const std::size_t end = text.find(' ', at);
    const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!word.empty()) words.push_back(word);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--no-box")
      o.box = 0;
    else if (words[i] == "--camera" && i + 1 < words.size())
      o.camera = std::atoi(words[++i].c_str());
    else if (words[i] == "--key" && i + 1 < words.size())
      o.key = static_cast<DWORD>(std::strtoul(words[++i].c_str(), nullptr, 16)) & 0xFFFFFF;
    else if (words[i] == "--seconds" && i + 1 < words.size())
      o.seconds = std::atof(words[++i].c_str());
  }
  if (!(o.seconds > 0 && o.seconds <= 60)) o.seconds = 3.0;
  return o;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  std::memset(&appState, 0, sizeof appState);
  programInstance = instance;
  const Options o = optionsFrom(commandLine);
  const std::string path = besideProgram("quorvel-check.txt");
  report.file = std::fopen(path.c_str(), "wb");
  report.line("Quorvel check %s", QUORVEL_VERSION);
  report.blank();
  CoInitialize(nullptr);
  checkSystem();
  checkDisplay(o);
  checkCameras(o);
  report.line("End of the check.");
  if (report.file) std::fclose(report.file);
  summary += report.file ? "The whole report: " + path : "The report could not be written to " + path;
  std::fprintf(stderr, "%s\n", summary.c_str());
  if (o.box) MessageBoxA(nullptr, summary.c_str(), "Quorvel check", MB_OK | MB_ICONINFORMATION);
  return report.file ? 0 : 1;
}
