/*
 * Defines the single record that start-up, commands and shutdown share.
 */
#include "lifecycle/app_state.h"

AppState appState;
