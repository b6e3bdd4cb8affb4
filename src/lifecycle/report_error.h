#pragma once

// The program's own error box: caption "Quorvel", error icon, one OK button, owned by
// the control window once it exists. Returns when the user has closed it.
void reportError(const char* text);
