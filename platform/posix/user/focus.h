// Which window has the keyboard, which dialog is the tool's, and which boxes are open.
#pragma once

#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

// The first window made from a dialog template becomes the tool's dialog; SIGINT and
// SIGTERM close it, and the simulated user works in it.
void noteTemplateDialog(HWND dialog);

// Boxes open on top of each other; the top one gets the keys.
void pushBox(HWND box);
void popBox(HWND box);

// The next visible, enabled WS_TABSTOP control after `from` (or the first when
// `from` is null), wrapping around; null when the dialog has none.
HWND nextTabStop(HWND dialog, HWND from, bool backwards = false);

}  // namespace quorvel::ui
