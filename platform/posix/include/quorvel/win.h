// The Windows API as the tool sees it, answered on a POSIX host by our own layer.
// Every name, type, value and signature is the one the Windows SDK uses, so the tool's
// sources read the same on both hosts; platform/windows has the same file for Windows.
#pragma once

#include "quorvel/posix/winbase.h"
#include "quorvel/posix/windef.h"
#include "quorvel/posix/wingdi.h"
#include "quorvel/posix/winsock.h"
#include "quorvel/posix/winuser.h"
#include "quorvel/posix/wsprintf.h"
