// wsprintfA and wvsprintfA: the user interface's own small formatter, with its own rules.
// Not printf: no floating point, `l` means the 32 bits of a Windows long, and the output
// stops at 1024 characters including the terminating NUL.
#pragma once

#include <cstdarg>

#include "quorvel/posix/windef.h"

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);

#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
