// The Windows API as the tool sees it: on Windows, simply the SDK.
// winsock2.h must come before windows.h, or the old winsock.h wins.
#pragma once

#include <winsock2.h>
#include <windows.h>
