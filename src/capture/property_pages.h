// "&Property..." and "&Output...": the capture filter's own settings pages.
#pragma once

#include "quorvel/dshow.h"

int showObjectPages(HWND owner, IUnknown* object, int querySite, int pagesSite);
int showCapturePages(HWND owner);
int showOutputPages(HWND owner);
