// What another program's window shows on the simulated screen: a fill and shapes
// drawn over it, in the window's own pixels. The simulation gives each desktop window
// its picture; windows without one show a plain grey face.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::gdi {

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
};

void setWindowPaint(HWND window, const WindowPaint& paint);

}  // namespace quorvel::gdi
