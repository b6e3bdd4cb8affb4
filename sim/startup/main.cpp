// The simulated machine's main(): the machine is loaded (QUORVEL_SIM) before the
// program starts, as a real one is there before any program runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quorvel/machine/startup.h"
#include "quorvel/sim.h"

int main(int argc, char** argv) {
  quorvel::sim::restartClock();

  if (const char* path = std::getenv("QUORVEL_SIM"); path && *path) {
    std::string error;
    if (!quorvel::sim::loadScenarioFile(path, &error)) {
      std::fprintf(stderr, "quorvel: scenario %s: %s\n", path, error.c_str());
      return 2;
    }
  }

  return quorvel::machine::runProgram(argc, argv);
}
