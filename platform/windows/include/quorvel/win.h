// The Windows API as the tool sees it: on Windows, simply the SDK.
// winsock2.h must come before windows.h, or the old winsock.h wins: the two stay in
// blocks of their own, so that sorting the includes cannot swap them.
#pragma once

#include <winsock2.h>

#include <windows.h>
