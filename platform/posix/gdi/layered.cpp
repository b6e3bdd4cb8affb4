// Layered windows take their whole picture from UpdateLayeredWindow; display affinity
// decides whether programs reading the screen see them.
#include <algorithm>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "quorvel/machine/hooks.h"
#include "quorvel/machine/system.h"
#include "quorvel/posix/wingdi.h"
#include "user/window_table.h"

namespace {

constexpr DWORD errorNotEnoughMemory = 8;  // what Wine's SetWindowDisplayAffinity answers, measured

// Gate for the calls that change a window: it must belong to this program and not be a child.
// Otherwise the result is null and the caller just returns FALSE, leaving the last error as set on
// the way.
quorvel::ui::Window* ownTopLevel(HWND window) {
  quorvel::ui::Window* w = quorvel::ui::windowOrError(window);
  if (!w) return nullptr;
  if (w->foreign || (w->style & WS_CHILD)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

}  // namespace

// Works in three stages: check everything, then move or resize, then build and hand over the
// picture. The checks come first so that a refused call changes neither the window nor its
// picture.
BOOL WINAPI UpdateLayeredWindow(HWND window, HDC, POINT* position, SIZE* size, HDC source, POINT* sourcePosition,
                                COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  long error = 0;
  if (quorvel::machine::injectFault("UpdateLayeredWindow", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  quorvel::ui::Window* w = ownTopLevel(window);
  if (!w) return FALSE;
  // Refuses windows without WS_EX_LAYERED, unknown flags, ULW_ALPHA without a blend function,
  // which is dereferenced below, and negative sizes.
  if (!(w->exStyle & WS_EX_LAYERED) || (flags & ~(ULW_COLORKEY | ULW_ALPHA | ULW_OPAQUE)) ||
      ((flags & ULW_ALPHA) && !blend) || (size && (size->cx < 0 || size->cy < 0))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without a size the window keeps its own, and the source must then cover that.
  const int width = size ? size->cx : w->rect.right - w->rect.left;
  const int height = size ? size->cy : w->rect.bottom - w->rect.top;
  const POINT from = sourcePosition ? *sourcePosition : POINT{0, 0};
  quorvel::gdi::Bitmap* bitmap = source ? quorvel::gdi::selectedBitmap(source) : nullptr;
  // The picture must come from a memory DC and cover the whole window.
  if (source &&
      (!bitmap || from.x < 0 || from.y < 0 || from.x + width > bitmap->width || from.y + height > bitmap->height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (position || size) {
    // Whichever of position and size is missing is filled from the current rectangle, so a call
    // with only a size leaves the window's corner in place.
    const int x = position ? position->x : w->rect.left, y = position ? position->y : w->rect.top;
    quorvel::ui::setWindowPosQuietly(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A null source means only a move or resize was wanted; the previous picture is not replaced.
  if (!bitmap) return TRUE;

  const unsigned constant = (flags & ULW_ALPHA) ? blend->SourceConstantAlpha : 255;
  const bool perPixel = (flags & ULW_ALPHA) && (blend->AlphaFormat & AC_SRC_ALPHA);
  // A COLORREF holds red in its low byte, while the pixels hold blue there, so the two are
  // swapped: key 0x00332211 becomes 0x00112233.
  const std::uint32_t keyPixel = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = bitmap->row(from.y + y) + from.x;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      // The fourth byte is left out of the comparison. A match becomes 0, fully transparent.
      if ((flags & ULW_COLORKEY) && (p & 0xFFFFFF) == keyPixel) {
        p = 0;
      } else {
        // Premultiplied already when per pixel; the constant alpha scales all four bytes.
        if (!perPixel) p = (p & 0xFFFFFF) | 0xFF000000u;
        if (constant != 255) {
          std::uint32_t scaled = 0;
          // Each byte is scaled separately and rounded down: at a constant of 128, the opaque
          // pixel 0xFF4080FF becomes 0x80204080. Scaling colour along with alpha keeps the pixel
          // premultiplied.
          for (int shift = 0; shift < 32; shift += 8) scaled |= (((p >> shift) & 0xFF) * constant / 255) << shift;
          p = scaled;
        }
      }
      picture[static_cast<std::size_t>(y) * width + x] = p;
    }
  }
  quorvel::gdi::setLayeredPicture(window, width, height, std::move(picture));
  return TRUE;
}

BOOL WINAPI SetWindowDisplayAffinity(HWND window, DWORD affinity) {
  long error = 0;
  if (quorvel::machine::injectFault("SetWindowDisplayAffinity", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : errorNotEnoughMemory);
    return FALSE;
  }
  // Asked before the window is looked at, so on a system without display affinity even a bad
  // handle gets this error.
  if (!quorvel::machine::systemInfo().displayAffinity) {
    SetLastError(errorNotEnoughMemory);
    return FALSE;
  }
  if (!ownTopLevel(window)) return FALSE;
  // Only these three values are accepted; combinations and other numbers fail and leave the
  // affinity as it was.
  if (affinity != WDA_NONE && affinity != WDA_MONITOR && affinity != WDA_EXCLUDEFROMCAPTURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  quorvel::gdi::setAffinity(window, affinity);
  return TRUE;
}

BOOL WINAPI GetWindowDisplayAffinity(HWND window, DWORD* affinity) {
  // Unlike the setter, this needs just a known window, so child windows and those of other
  // programs can be queried too.
  if (!quorvel::ui::windowOrError(window) || !affinity) return FALSE;
  *affinity = quorvel::gdi::affinityOf(window);
  return TRUE;
}
