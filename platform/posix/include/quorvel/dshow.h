// COM and DirectShow as the capture code uses them, answered on a POSIX host by our
// own layer; platform/windows has the same file over the SDK's headers.
#pragma once

#include "quorvel/win.h"

#include "quorvel/posix/devenum.h"
#include "quorvel/posix/objbase.h"
#include "quorvel/posix/oleauto.h"
#include "quorvel/posix/olectl.h"

// Filters, pins, the graph, its control and window, the Sample Grabber, their GUIDs.
#include "quorvel/posix/strmif.h"
