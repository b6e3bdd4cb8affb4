// A top-down 32-bit picture in a memory DC of its own: what a screen copy lands in
// and what UpdateLayeredWindow is handed. The software key and the check both make
// them; each tells the user in its own words which of the two calls failed.
#pragma once

#include "quorvel/win.h"

struct DibSurface {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;  // what the DC held before the bitmap, put back before it goes
  DWORD* pixels;     // width × height, top row first, 0x00RRGGBB
};

// Which call refused; GetLastError still holds its error afterwards.
enum DibSurfaceFault { dibSurfaceMade = 0, dibSurfaceNoDc, dibSurfaceNoBitmap };

// The call's name for a fault: "CreateCompatibleDC", "CreateDIBSection" or "".
const char* dibSurfaceCall(DibSurfaceFault fault);

// Made like `like` (a screen DC). On a fault nothing is kept: `*surface` is all null.
DibSurfaceFault makeDibSurface(HDC like, int width, int height, DibSurface* surface);

// Idempotent: leaves `*surface` all null.
void releaseDibSurface(DibSurface* surface);
