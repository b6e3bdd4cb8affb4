// The machine's screen: what the other programs' windows show on it, and the whole
// screen as the user sees it. A simulated machine gives each of its desktop windows a
// picture; windows without one show a plain grey face. The layer draws everything
// else: the tool's windows, its layered windows' pictures, the desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::machine {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;

struct Shape {
  enum Kind { rect, ellipse } kind = rect;
  RECT bounds{};             // relative to the window's top-left corner
  std::uint32_t colour = 0;  // 0xRRGGBB
};

struct WindowPaint {
  bool hasFill = false;
  std::uint32_t fill = 0;  // 0xRRGGBB
  // Drawn in order over the fill; an ellipse's edge is antialiased, as a renderer's
  // figure is, so its edge pixels mix the shape's colour with what lies under it.
  std::vector<Shape> shapes;
  // A window that draws itself afresh each time the screen is composed, as a 3D view
  // does: it gets its own pixels (0x00RRGGBB, rows top down, `width` × `height`,
  // holding the fill) and draws over them, before the shapes.
  std::function<void(std::uint32_t* pixels, int width, int height)> draw;
};

void setWindowPaint(HWND window, const WindowPaint& paint);

// Pixels 0x00RRGGBB (blue in the lowest byte, as a 32-bit DIB holds them), rows top
// down. `forCapture`: as a program reading the screen sees it, so windows excluded
// from capture are left out and WDA_MONITOR windows read black. `only`: just that
// window and its children, over black (what its own DC holds).
std::vector<std::uint32_t> composeScreen(bool forCapture, HWND only = nullptr);

}  // namespace quorvel::machine
