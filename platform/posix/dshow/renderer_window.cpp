/*
 * Creates the video renderer's window and edits its record in the user layer's window table. Each
 * operation looks the handle up again through ui::findWindow, so an unknown handle yields false, 0
 * or no action. Records hold rectangles in screen coordinates; parentOrigin converts between those
 * and the parent-relative numbers callers see. A style change also recomputes the stored frame,
 * which fitClientArea relies on to turn a picture size into a window size.
 */
#include "dshow/renderer_window.h"

#include <algorithm>
#include <memory>

#include "user/create_window.h"
#include "user/window_table.h"

namespace quorvel::dshow {
namespace {

// The class is ours alone and never registered by name with the tool's calls; the
// window record carries it, which is all the user layer needs to run the window.
std::shared_ptr<ui::WindowClass> rendererClass() {
  static std::shared_ptr<ui::WindowClass> cls = [] {
    auto c = std::make_shared<ui::WindowClass>();
    c->name = "QuorvelVideoRenderer";
    c->procedure = DefWindowProcA;
    // A class background may be a system colour index plus one in place of a brush handle; the one
    // keeps index 0 distinct from a null brush.
    c->background = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    return c;
  }();
  return cls;
}

// The answer depends on the current WS_CHILD bit and parent, so reparentWindow must call it once
// before changing them and once after.
POINT parentOrigin(const ui::Window& w) {
  if (!(w.style & WS_CHILD)) return POINT{0, 0};
  ui::Window* parent = ui::findWindow(w.parent);
  return parent ? ui::clientOrigin(*parent) : POINT{0, 0};
}

}  // namespace

HWND createRendererWindow(int videoWidth, int videoHeight) {
  ui::CreateRequest request;
  request.windowClass = rendererClass();
  request.text = "Video Renderer";
  request.style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  request.x = CW_USEDEFAULT;
  request.y = CW_USEDEFAULT;
  request.width = CW_USEDEFAULT;
  request.height = CW_USEDEFAULT;
  HWND window = ui::createWindow(request);
  // With a zero size the default size stays; VideoRenderer passes 0, 0 and fits the window once
  // its pin connects.
  if (window && videoWidth > 0 && videoHeight > 0) fitClientArea(window, videoWidth, videoHeight);
  return window;
}

void destroyRendererWindow(HWND window) {
  if (window && ui::findWindow(window)) DestroyWindow(window);
}

bool reparentWindow(HWND window, HWND parent) {
  ui::Window* w = ui::findWindow(window);
  ui::Window* target = parent ? ui::findWindow(parent) : ui::desktopWindow();
  if (!w || !target || target == w) return false;
  const POINT oldOrigin = parentOrigin(*w);
  const LONG left = w->rect.left - oldOrigin.x;
  const LONG top = w->rect.top - oldOrigin.y;
  const LONG width = w->rect.right - w->rect.left;
  const LONG height = w->rect.bottom - w->rect.top;
  {
    std::lock_guard<std::mutex> lock(ui::tableMutex());
    if (ui::Window* old = ui::findWindow(w->parent)) std::erase(old->children, window);
    target->children.insert(target->children.begin(), window);
    w->parent = target->handle;
    if (parent) {
      w->style |= WS_CHILD;
      w->style &= ~WS_POPUP;
      w->owner = nullptr;
    } else {
      w->style &= ~WS_CHILD;
    }
    w->frame = ui::frameFor(w->style, w->exStyle);
  }
  const POINT newOrigin = parentOrigin(*w);
  std::lock_guard<std::mutex> lock(ui::tableMutex());
  // A child at screen 110,70 under a client origin of 100,50 has offset 10,20; under a new origin
  // of 300,200 it lands at 310,220, size unchanged.
  w->rect = RECT{newOrigin.x + left, newOrigin.y + top, newOrigin.x + left + width, newOrigin.y + top + height};
  return true;
}

void setWindowStyles(HWND window, DWORD style, DWORD exStyle) {
  ui::Window* w = ui::findWindow(window);
  if (!w) return;
  std::lock_guard<std::mutex> lock(ui::tableMutex());
  w->style = style;
  w->exStyle = exStyle;
  // The outer rectangle stays as it is, so a different frame changes the client area's size.
  w->frame = ui::frameFor(style, exStyle);
}

DWORD windowStyle(HWND window) {
  ui::Window* w = ui::findWindow(window);
  return w ? w->style : 0;
}

DWORD windowExStyle(HWND window) {
  ui::Window* w = ui::findWindow(window);
  return w ? w->exStyle : 0;
}

// On false the four outputs are left unwritten.
bool windowPlacement(HWND window, LONG* left, LONG* top, LONG* width, LONG* height) {
  ui::Window* w = ui::findWindow(window);
  if (!w) return false;
  const POINT origin = parentOrigin(*w);
  *left = w->rect.left - origin.x;
  *top = w->rect.top - origin.y;
  *width = w->rect.right - w->rect.left;
  *height = w->rect.bottom - w->rect.top;
  return true;
}

void fitClientArea(HWND window, int width, int height) {
  ui::Window* w = ui::findWindow(window);
  // A child keeps the size it was given, even when a new connection brings another picture size.
  if (!w || (w->style & WS_CHILD)) return;
  const RECT frame = ui::frameFor(w->style, w->exStyle);
  ui::setWindowPosQuietly(window, nullptr, 0, 0, width + frame.left + frame.right, height + frame.top + frame.bottom,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quorvel::dshow
