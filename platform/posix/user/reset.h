// For the layer's own tests: back to a user interface as a fresh process has it.
#pragma once

namespace quorvel::ui {

// Destroys the thread's windows (not the scenario's desktop), forgets the classes the
// program registered, and empties the thread's queue: posts, input, quit and timers.
void resetUserInterface();

}  // namespace quorvel::ui
