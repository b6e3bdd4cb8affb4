// How long the boxes stay open, and where their lines are kept.
#pragma once

#include <string>

namespace quorvel::sim {

void setBoxDismissAfterMs(unsigned long ms);

// The layer's questions (quorvel/machine/hooks.h).
unsigned long boxDismissAfterMs();
void recordBoxLine(const std::string& line);

}  // namespace quorvel::sim
