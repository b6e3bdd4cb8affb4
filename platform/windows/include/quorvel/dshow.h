// COM and DirectShow as the capture code uses them: on Windows, the SDK's own headers.
#pragma once

#include "quorvel/win.h"

// dshow.h pulls in strsafe.h, which would retire wsprintfA; the tool formats its few
// fixed-size texts with it on both hosts.
#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif

#include <dshow.h>
#include <olectl.h>
#include <qedit.h>

// The SDK stopped declaring these two with the Sample Grabber; the import library
// still defines them.
extern "C" const CLSID CLSID_SampleGrabber;  // {C1F400A0-3F08-11D3-9F0B-006008039E37}
extern "C" const CLSID CLSID_NullRenderer;   // {C1F400A4-3F08-11D3-9F0B-006008039E37}
