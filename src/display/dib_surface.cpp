/*
 * Creates and frees a memory DC with a 32-bit DIB section selected into it. makeDibSurface fills
 * the struct step by step from all null, so releaseDibSurface can also undo a half-made surface by
 * testing each field.
 */
#include "display/dib_surface.h"

#include <cstring>

const char* dibSurfaceCall(DibSurfaceFault fault) {
  switch (fault) {
    case dibSurfaceNoDc:
      return "CreateCompatibleDC";
    case dibSurfaceNoBitmap:
      return "CreateDIBSection";
    default:
      return "";
  }
}

DibSurfaceFault makeDibSurface(HDC like, int width, int height, DibSurface* surface) {
  std::memset(surface, 0, sizeof *surface);
  // Cleared so that a call failing without setting an error does not pass on a stale one.
  SetLastError(0);
  surface->dc = CreateCompatibleDC(like);
  if (!surface->dc) return dibSurfaceNoDc;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  SetLastError(0);
  surface->bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!surface->bitmap || !bits) {
    // The caller reports the refusal's own error, not one the clean-up leaves.
    const DWORD error = GetLastError();
    releaseDibSurface(surface);
    SetLastError(error);
    return dibSurfaceNoBitmap;
  }
  surface->pixels = static_cast<DWORD*>(bits);
  surface->previous = SelectObject(surface->dc, surface->bitmap);
  return dibSurfaceMade;
}

void releaseDibSurface(DibSurface* surface) {
  // GDI does not delete a bitmap properly while a DC holds it, so the previous object goes back
  // first.
  if (surface->dc && surface->previous) SelectObject(surface->dc, surface->previous);
  if (surface->bitmap) DeleteObject(surface->bitmap);
  if (surface->dc) DeleteDC(surface->dc);
  std::memset(surface, 0, sizeof *surface);
}
