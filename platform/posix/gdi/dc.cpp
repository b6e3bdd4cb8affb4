// Screen, window and memory device contexts, 32-bit DIB sections, and BitBlt from any
// of them into a memory DC, which is all a program needs to read pixels back.
#include "gdi/dc.h"

#include <map>
#include <memory>

#include "gdi/screen.h"
#include "quorvel/machine/hooks.h"
#include "quorvel/machine/system.h"
#include "quorvel/posix/wingdi.h"
#include "user/window_table.h"

namespace quorvel::gdi {
namespace {

struct DeviceContext {
  enum Kind { screen, window, memory } kind = memory;
  HWND owner = nullptr;        // window DCs
  HBITMAP selected = nullptr;  // memory DCs: the stock bitmap until another is selected
};

std::uintptr_t nextHandle = 0x1000;

std::map<HDC, DeviceContext>& contexts() {
  static std::map<HDC, DeviceContext> m;
  return m;
}
std::map<HBITMAP, std::unique_ptr<Bitmap>>& bitmaps() {
  static std::map<HBITMAP, std::unique_ptr<Bitmap>> m;
  return m;
}

// Every memory DC starts with this 1 × 1 bitmap selected, as on Windows.
HBITMAP stockBitmap() {
  static const HBITMAP stock = [] {
    const HBITMAP h = reinterpret_cast<HBITMAP>(nextHandle++);
    auto b = std::make_unique<Bitmap>();
    b->width = b->height = 1;
    b->pixels.assign(1, 0);
    bitmaps()[h] = std::move(b);
    return h;
  }();
  return stock;
}

template <class Handle>
Handle newHandle() {
  return reinterpret_cast<Handle>(nextHandle++);
}

DeviceContext* contextOrError(HDC dc) {
  auto it = contexts().find(dc);
  if (it == contexts().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &it->second;
}

// The source of a copy, as the screen and windows give it: the pixels of the whole
// screen and where the DC's origin lies on it.
struct ScreenSource {
  std::vector<std::uint32_t> pixels;
  POINT origin{0, 0};
};

bool screenSource(const DeviceContext& c, ScreenSource* out) {
  if (c.kind == DeviceContext::screen) {
    out->pixels = composeScreen(true);
    return true;
  }
  const ui::Window* w = ui::findWindow(c.owner);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  out->origin = ui::clientOrigin(*w);
  // A window's DC reads what the screen shows over the window, windows on top of it
  // included, or the window's own drawing alone, or (another program's window) nothing
  // at all: the scenario says which.
  using WindowDc = machine::SystemInfo::WindowDc;
  switch (machine::systemInfo().windowDc) {
    case WindowDc::screen:
      out->pixels = composeScreen(true);
      return true;
    case WindowDc::fails:
      if (!w->foreign) break;
      return false;  // the last error stays as it was, as Wine leaves it
    case WindowDc::own:
      break;
  }
  out->pixels = composeScreen(false, c.owner);
  return true;
}

}  // namespace

bool failIfInjected(const char* call) {
  long error = 0;
  if (!machine::injectFault(call, &error)) return false;
  SetLastError(error ? static_cast<DWORD>(error) : ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

HWND windowOfDc(HDC dc) {
  auto it = contexts().find(dc);
  return it == contexts().end() || it->second.kind != DeviceContext::window ? nullptr : it->second.owner;
}

Bitmap* selectedBitmap(HDC dc) {
  auto it = contexts().find(dc);
  if (it == contexts().end() || it->second.kind != DeviceContext::memory) return nullptr;
  auto b = bitmaps().find(it->second.selected);
  return b == bitmaps().end() ? nullptr : b->second.get();
}

}  // namespace quorvel::gdi

using namespace quorvel::gdi;

HDC WINAPI GetDC(HWND window) {
  if (failIfInjected("GetDC")) return nullptr;
  DeviceContext c;
  if (window) {
    if (!quorvel::ui::windowOrError(window)) return nullptr;
    c.kind = DeviceContext::window;
    c.owner = window;
  } else {
    c.kind = DeviceContext::screen;
  }
  const HDC dc = newHandle<HDC>();
  contexts()[dc] = c;
  return dc;
}

int WINAPI ReleaseDC(HWND, HDC dc) {
  auto it = contexts().find(dc);
  if (it == contexts().end() || it->second.kind == DeviceContext::memory) return 0;
  contexts().erase(it);
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  if (failIfInjected("CreateCompatibleDC")) return nullptr;
  if (dc && !contextOrError(dc)) return nullptr;
  DeviceContext c;
  c.kind = DeviceContext::memory;
  c.selected = stockBitmap();
  const HDC handle = newHandle<HDC>();
  contexts()[handle] = c;
  return handle;
}

BOOL WINAPI DeleteDC(HDC dc) {
  auto it = contexts().find(dc);
  if (it == contexts().end() || it->second.kind != DeviceContext::memory) return FALSE;
  contexts().erase(it);
  return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  if (bits) *bits = nullptr;
  if (failIfInjected("CreateDIBSection")) return nullptr;
  if (dc && !contextOrError(dc)) return nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  // Our screen is 32-bit; a larger section than some screens' worth is a mistake.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
      h.biWidth <= 0 || height <= 0 || h.biWidth * height > 16LL * screenWidth * screenHeight) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  b->width = h.biWidth;
  b->height = static_cast<int>(height);
  b->topDown = h.biHeight < 0;
  b->pixels.assign(static_cast<std::size_t>(b->width) * b->height, 0);
  const HBITMAP handle = newHandle<HBITMAP>();
  if (bits) *bits = b->pixels.data();
  bitmaps()[handle] = std::move(b);
  return handle;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* c = contextOrError(dc);
  const HBITMAP bitmap = static_cast<HBITMAP>(object);
  if (!c || c->kind != DeviceContext::memory || !bitmaps().count(bitmap)) return nullptr;
  // A bitmap can be selected into one DC at a time.
  for (const auto& [other, context] : contexts())
    if (other != dc && context.selected == bitmap && bitmap != stockBitmap()) return nullptr;
  const HBITMAP previous = c->selected;
  c->selected = bitmap;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  const HBITMAP bitmap = static_cast<HBITMAP>(object);
  auto it = bitmaps().find(bitmap);
  if (it == bitmaps().end() || bitmap == stockBitmap()) return FALSE;
  for (const auto& [dc, context] : contexts())
    if (context.selected == bitmap) return FALSE;  // still selected: Windows refuses too
  bitmaps().erase(it);
  return TRUE;
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
  if (failIfInjected("BitBlt")) return FALSE;
  Bitmap* target = selectedBitmap(destination);
  DeviceContext* from = contextOrError(source);
  if (!target || !from || (rop & ~CAPTUREBLT) != SRCCOPY || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read through one accessor, whatever the source: pixels outside it read black.
  ScreenSource screen;
  Bitmap* memory = nullptr;
  if (from->kind == DeviceContext::memory) {
    memory = selectedBitmap(source);
  } else if (!screenSource(*from, &screen)) {
    return FALSE;
  }
  auto read = [&](long long sx, long long sy) -> std::uint32_t {
    if (memory) {
      if (sx < 0 || sy < 0 || sx >= memory->width || sy >= memory->height) return 0;
      return memory->row(static_cast<int>(sy))[sx];
    }
    sx += screen.origin.x;
    sy += screen.origin.y;
    if (sx < 0 || sy < 0 || sx >= screenWidth || sy >= screenHeight) return 0;
    // GDI leaves the fourth byte of what it copies from the screen at 0.
    return screen.pixels[static_cast<std::size_t>(sy) * screenWidth + sx] & 0x00FFFFFF;
  };
  for (int row = 0; row < height; ++row) {
    const long long ty = static_cast<long long>(y) + row;
    if (ty < 0 || ty >= target->height) continue;
    std::uint32_t* out = target->row(static_cast<int>(ty));
    for (int col = 0; col < width; ++col) {
      const long long tx = static_cast<long long>(x) + col;
      if (tx < 0 || tx >= target->width) continue;
      out[tx] = read(static_cast<long long>(sourceX) + col, static_cast<long long>(sourceY) + row);
    }
  }
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  if (contexts().find(dc) == contexts().end()) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case HORZRES:
      return screenWidth;
    case VERTRES:
      return screenHeight;
    default:
      return 0;
  }
}
