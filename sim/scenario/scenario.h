// The scenario loader's part that the simulation's other parts call.
#pragma once

namespace quorvel::sim {

// Installs the simulation's answers and its cameras in the layer; every entry point
// of the simulation calls it, and only the first call does anything.
void attachToLayer();

}  // namespace quorvel::sim
