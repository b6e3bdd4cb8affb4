// Finding Poser's document window among the desktop's windows, and keeping the
// video over it when the user asks.
#pragma once

#include "quorvel/win.h"

// The last child titled "panel" of the first window, in enumeration order, that has a
// child titled "puiwxsplitter" and is itself a direct child of a top-level
// "wxWindowClassNR" window. Null when there is none; shows nothing.
HWND findDocumentWindow();

// 1 when the window's text (at most 30 characters of it) equals the name exactly.
int titleEquals(HWND window, const char* name);

// Moves the video owner window over the document window's current rectangle.
// 0 after the box when that rectangle cannot be read (Poser closed the window).
int fitView();

// to - from, for a window's width or height: a size beyond an int, which no real
// window has but a rectangle can say, is pinned to the int's end.
INT viewExtent(LONG from, LONG to);
