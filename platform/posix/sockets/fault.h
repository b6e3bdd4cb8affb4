// Whether a Winsock call is to fail on purpose. The simulation's scenario decides; the
// layer's own tests may answer in its place, so they need no scenario file.
#pragma once

namespace quorvel::sockets {

using FaultSource = bool (*)(const char* call, long* error);

// nullptr hands the decision back to the simulation.
void setFaultSource(FaultSource source);

// True when `call` is to fail now; `code` then receives the scenario's code, or
// `defaultCode` when the scenario names none.
bool faultFor(const char* call, int defaultCode, int* code);

}  // namespace quorvel::sockets
