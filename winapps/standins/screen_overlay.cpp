/*
 * Runs a borderless topmost window on a thread of its own and paints the last picture handed to
 * it. The first show() starts that thread and waits until run() has tried to create the window;
 * later calls store the picture and ask the window thread either to remask or just to repaint.
 * Requests cross threads as window messages, and lock_ guards the state both sides touch. The
 * destructor closes the window by message too, so that it is destroyed on the thread that made it.
 */
#include "screen_overlay.h"

#include <cstring>

namespace quorvel::standins {
namespace {

constexpr UINT remaskMessage = WM_APP + 1;
constexpr wchar_t className[] = L"QuorvelOverlayStandIn";

// The region of the screen rectangle's pixels that equal the key, as one rectangle
// per run of such pixels in a row.
HRGN keyRegion(const RECT& where, COLORREF key) {
  const int w = where.right - where.left, h = where.bottom - where.top;
  if (w <= 0 || h <= 0) return CreateRectRgn(0, 0, 0, 0);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height asks for rows from the top down, so y in the scan below is also the row
  // within the window.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Read through a plain bitmap and GetDIBits into our own memory.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, where.left, where.top, SRCCOPY);
  // GetDIBits needs the bitmap out of any device context, so it is deselected first.
  SelectObject(memory, old);
  std::vector<DWORD> pixels(static_cast<std::size_t>(w) * h);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::vector<RECT> runs;
  const DWORD* px = pixels.data();
  // A COLORREF holds blue above green above red, the DIB pixel red above green above blue, so the
  // key is reordered: RGB(16, 0, 8) is 0x080010 as a COLORREF and 0x100008 here. The pixel's top
  // byte is unused and is masked off before comparing.
  const DWORD wanted = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      if ((px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF) != wanted) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && (px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF) == wanted) ++x;
      // Right and bottom are exclusive: matching pixels 3 to 5 of row 2 become {3, 2, 6, 3}.
      runs.push_back(RECT{start, y, x, y + 1});
    }
  std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  rd->rdh.dwSize = sizeof(RGNDATAHEADER);
  rd->rdh.iType = RDH_RECTANGLES;
  rd->rdh.nCount = static_cast<DWORD>(runs.size());
  rd->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  rd->rdh.rcBound = RECT{0, 0, w, h};
  if (!runs.empty()) std::memcpy(rd->Buffer, runs.data(), runs.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd);
}

}  // namespace

// The handle is copied and the lock dropped before joining, because run() takes lock_ again on its
// way out and a join under the lock would never return.
ScreenOverlay::~ScreenOverlay() {
  HWND window = nullptr;
  {
    std::lock_guard lock(lock_);
    window = window_;
  }
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void ScreenOverlay::show(const BITMAPINFOHEADER& header, const BYTE* pixels, long bytes, const RECT& where, bool keyed,
                         COLORREF key) {
  std::unique_lock lock(lock_);
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] { run(); });
    // The wait lets go of lock_, which run() needs to publish the window. created_ is set even
    // when creation failed, so the wait still ends; the null check below then drops the picture.
    ready_.wait(lock, [this] { return created_; });
  }
  if (!window_) return;
  // A hidden overlay counts as moved, since only remask() shows the window again.
  const bool moved = !EqualRect(&where, &where_) || keyed != keyed_ || key != key_ || !shown_;
  shown_ = true;
  header_ = header;
  pixels_.assign(pixels, pixels + bytes);
  where_ = where;
  keyed_ = keyed;
  key_ = key;
  if (moved)
    PostMessageW(window_, remaskMessage, 0, 0);
  else
    InvalidateRect(window_, nullptr, FALSE);
}

void ScreenOverlay::hide() {
  std::lock_guard lock(lock_);
  // Asynchronous because lock_ is held: waiting for the window thread here could deadlock with a
  // WM_PAINT that wants the same lock.
  if (window_ && shown_) ShowWindowAsync(window_, SW_HIDE);
  shown_ = false;
}

void ScreenOverlay::remask() {
  RECT where;
  bool keyed;
  COLORREF key;
  HWND window;
  {
    // Copied out so that show() and hide() need not wait through the sleep below.
    std::lock_guard lock(lock_);
    where = where_;
    keyed = keyed_;
    key = key_;
    window = window_;
  }
  // Out of the way while the screen beneath is read, and long enough for the windows
  // below to have painted.
  ShowWindow(window, SW_HIDE);
  Sleep(100);
  HRGN region = keyed ? keyRegion(where, key) : nullptr;
  SetWindowPos(window, HWND_TOPMOST, where.left, where.top, where.right - where.left, where.bottom - where.top,
               SWP_NOACTIVATE);
  // Region coordinates start at the window's corner, as keyRegion() counts them. A null region
  // uncovers the whole rectangle.
  SetWindowRgn(window, region, FALSE);  // the window owns the region now
  ShowWindow(window, SW_SHOWNOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK ScreenOverlay::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ScreenOverlay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case remaskMessage:
      if (self) self->remask();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (self) {
        std::lock_guard lock(self->lock_);
        RECT client;
        GetClientRect(window, &client);
        const BITMAPINFOHEADER& h = self->header_;
        if (!self->pixels_.empty()) {
          BITMAPINFO bi{};
          bi.bmiHeader = h;
          SetStretchBltMode(dc, COLORONCOLOR);
          StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, h.biWidth,
                        h.biHeight < 0 ? -h.biHeight : h.biHeight, self->pixels_.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        }
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Ends the GetMessageW loop in run(), which lets the destructor's join return.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ScreenOverlay::run() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassW(&wc);  // a second overlay finds it registered
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, className, L"", WS_POPUP, 0, 0, 1,
                                1, nullptr, nullptr, wc.hInstance, nullptr);
  // Set before window_ is published, so a message posted by show() finds its object.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  {
    std::lock_guard lock(lock_);
    window_ = window;
    created_ = true;
  }
  ready_.notify_all();
  if (!window) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  std::lock_guard lock(lock_);
  window_ = nullptr;
}

}  // namespace quorvel::standins
