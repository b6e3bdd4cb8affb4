// The picture records a video media type carries: the bitmap header of one frame and
// the video format block around it, laid out as 64-bit Windows lays them out.
#pragma once

#include "quorvel/posix/wingdi.h"

typedef long long REFERENCE_TIME;  // 100 ns units

typedef struct tagVIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER as on 64-bit Windows");
