// The part of GDI the tool draws and reads pixels with: device contexts of the screen,
// of a window and in memory, 32-bit DIB sections, and BitBlt between them. Our own
// layer (platform/posix/gdi) answers every call over the simulated screen.
#pragma once

#include "quorvel/posix/windef.h"

#ifndef BI_RGB
#define BI_RGB 0L
#endif
#define DIB_RGB_COLORS 0
#define SRCCOPY ((DWORD)0x00CC0020)
#define CAPTUREBLT ((DWORD)0x40000000)

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;  // 40
  LONG biWidth;
  LONG biHeight;  // positive: the bottom row comes first in memory
  WORD biPlanes;  // 1
  WORD biBitCount;
  DWORD biCompression;  // BI_RGB or a FOURCC
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER as on Windows");

#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90

HDC WINAPI CreateCompatibleDC(HDC dc);
// The simulated screen is never scaled: 96 pixels to the logical inch; HORZRES and
// VERTRES are its size; every other index answers 0.
int WINAPI GetDeviceCaps(HDC dc, int index);
BOOL WINAPI DeleteDC(HDC dc);
// Only 32-bit BI_RGB sections; `bits` receives the pixels, which live until the
// bitmap is deleted.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
// Into a memory DC's selected section, from the screen, a window or another memory DC.
BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop);

// OpenGL in a window, as much as a program needs to paint its window in one colour:
// one pixel format (RGBA, 32-bit colour, double-buffered, for a window), a context,
// and SwapBuffers, which shows what glClear (quorvel/gl.h) drew into the back buffer.
#define PFD_TYPE_RGBA 0
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define ERROR_INVALID_PIXEL_FORMAT 2000L

typedef struct tagPIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *PPIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR as on Windows");

// Window DCs only; the one format is 1, for any request that asks for OpenGL in a window.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* format);
// Once per window, as on Windows; setting the format it already has succeeds.
BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL WINAPI SwapBuffers(HDC dc);
HGLRC WINAPI wglCreateContext(HDC dc);
// A null context makes none current; a context goes with DCs of its own window only.
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
BOOL WINAPI wglDeleteContext(HGLRC context);
