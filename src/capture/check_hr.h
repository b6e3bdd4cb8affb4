// The "NG" box of a failing COM call: its result and the site (capture/com_sites.h)
// that made it.
#pragma once

#include "quorvel/win.h"

// 1 for every result that is not negative; otherwise the "NG" box with the site, and 0.
int checkHr(HRESULT result, int site);
void showHr(DWORD value, int site);
