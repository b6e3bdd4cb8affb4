/*
 * Lets success codes through as 1; a failure is logged first, then shown in a box that blocks
 * until dismissed.
 */
#include "capture/check_hr.h"

#include "lifecycle/run_log.h"

void showHr(DWORD value, int site) {
  char text[128];
  wsprintfA(text, "%08lx @ %d", value, site);
  logLine("box [NG] %s", text);
  MessageBoxA(nullptr, text, "NG", MB_ICONERROR | MB_OK);
}

int checkHr(HRESULT result, int site) {
  if (result >= 0) return 1;
  showHr(static_cast<DWORD>(result), site);
  return 0;
}
