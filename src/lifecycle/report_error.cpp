/*
 * Logs the text first, because MessageBoxA returns only once the user has answered.
 */
#include "lifecycle/report_error.h"

#include "lifecycle/app_state.h"
#include "lifecycle/run_log.h"

void reportError(const char* text) {
  logLine("box [Quorvel] %s", text);
  MessageBoxA(appState.controlWindow, text, "Quorvel", MB_ICONERROR | MB_OK);
}
