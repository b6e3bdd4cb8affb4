// OpenGL in a window, as far as painting it in one colour goes: the check program's
// stand-in for Poser's OpenGL view. A window gets its one pixel format, a context
// draws into the window's back buffer (glClear), and SwapBuffers shows that buffer,
// which the simulated screen then draws as the window's picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "quorvel/gl.h"
#include "quorvel/posix/wingdi.h"
#include "user/window_table.h"

namespace quorvel::gdi {
namespace {

constexpr int onlyFormat = 1;

struct Context {
  HWND window = nullptr;
  std::uint32_t clear = 0;  // 0xRRGGBB
};

struct Buffers {
  bool back = false, shown = false;
  std::uint32_t backColour = 0, shownColour = 0;
};

std::uintptr_t nextContext = 0x6100;

std::map<HGLRC, Context>& glContexts() {
  static std::map<HGLRC, Context> m;
  return m;
}
std::map<HWND, Buffers>& windowBuffers() {  // a window is in it once its format is set
  static std::map<HWND, Buffers> m;
  return m;
}

thread_local HGLRC current = nullptr;

// The window of a DC whose window has the format set; else null, the error set.
HWND formattedWindow(HDC dc) {
  const HWND window = windowOfDc(dc);
  if (!window || !ui::findWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!windowBuffers().count(window)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  return window;
}

std::uint32_t channel(GLfloat value, int shift) {
  const float clamped = std::min(1.0f, std::max(0.0f, value));  // NaN clamps to 0 too
  return static_cast<std::uint32_t>(std::lround(clamped * 255.0f)) << shift;
}

}  // namespace

bool openGlPicture(HWND window, std::uint32_t* colour) {
  auto it = windowBuffers().find(window);
  if (it == windowBuffers().end() || !it->second.shown) return false;
  *colour = it->second.shownColour;
  return true;
}

}  // namespace quorvel::gdi

using namespace quorvel::gdi;

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* format) {
  if (failIfInjected("ChoosePixelFormat")) return 0;
  if (!format || format->nSize != sizeof(PIXELFORMATDESCRIPTOR) || !windowOfDc(dc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Windows picks the closest format; ours is the only one, and it draws to a window.
  return (format->dwFlags & PFD_DRAW_TO_WINDOW) && (format->dwFlags & PFD_SUPPORT_OPENGL) ? onlyFormat : 0;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  if (failIfInjected("SetPixelFormat")) return FALSE;
  const HWND window = windowOfDc(dc);
  if (!window || !quorvel::ui::findWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (format != onlyFormat) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  windowBuffers()[window];  // the same format again is no change
  return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
  const HWND window = formattedWindow(dc);
  if (!window) return FALSE;
  Buffers& b = windowBuffers()[window];
  if (b.back) {
    b.shown = true;
    b.shownColour = b.backColour;
  }
  return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
  if (failIfInjected("wglCreateContext")) return nullptr;
  const HWND window = formattedWindow(dc);
  if (!window) return nullptr;
  const HGLRC context = reinterpret_cast<HGLRC>(nextContext++);
  glContexts()[context].window = window;
  return context;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
  if (!context) {
    current = nullptr;
    return TRUE;
  }
  auto it = glContexts().find(context);
  if (it == glContexts().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const HWND window = formattedWindow(dc);
  if (!window) return FALSE;
  if (window != it->second.window) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  current = context;
  return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  if (!glContexts().erase(context)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (current == context) current = nullptr;
  return TRUE;
}

void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat) {
  auto it = glContexts().find(current);
  if (it == glContexts().end()) return;
  it->second.clear = channel(red, 16) | channel(green, 8) | channel(blue, 0);
}

void glClear(GLbitfield mask) {
  auto it = glContexts().find(current);
  if (it == glContexts().end() || !(mask & GL_COLOR_BUFFER_BIT)) return;
  auto b = windowBuffers().find(it->second.window);
  if (b == windowBuffers().end()) return;
  b->second.back = true;
  b->second.backColour = it->second.clear;
}
