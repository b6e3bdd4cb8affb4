// The picture records a video media type carries: the bitmap header of one frame and
// the video format block around it, laid out as 64-bit Windows lays them out.
#pragma once

#include "quorvel/posix/windef.h"

#ifndef BI_RGB
#define BI_RGB 0L
#endif

typedef long long REFERENCE_TIME;  // 100 ns units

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

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER as on Windows");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER as on 64-bit Windows");
