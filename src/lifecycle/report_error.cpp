/*
 * Shows a modal error box, ownerless while controlWindow is null.
 */
#include "lifecycle/report_error.h"

#include "lifecycle/app_state.h"

void reportError(const char* text) { MessageBoxA(appState.controlWindow, text, "Quorvel", MB_ICONERROR | MB_OK); }
