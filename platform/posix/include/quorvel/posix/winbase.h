// Kernel-side calls the tool makes: the thread's last error, and private profiles.
#pragma once

#include "quorvel/posix/windef.h"

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetTickCount(void);
// Only for the program itself (module NULL): the path of the running binary.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#define INFINITE 0xFFFFFFFF

// The pseudo handle every process has for itself, as on Windows.
HANDLE WINAPI GetCurrentProcess(void);
// Whether the process is a 32-bit guest on a 64-bit Windows: never for a native POSIX
// process, which runs at the host's own width, so *wow64 is always FALSE. Only the
// process's own pseudo handle is known; any other handle fails with
// ERROR_INVALID_HANDLE.
BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);

#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // the caller sets it to the record's size
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

// The version the simulated machine runs (as a program with a manifest that knows
// every version sees it).
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName);
#define GetPrivateProfileString GetPrivateProfileStringA
