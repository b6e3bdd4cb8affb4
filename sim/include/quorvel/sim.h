// Control of the simulated machine: what the desktop holds, what the user does and
// when, which calls fail. Tests and the machine's main() load it; the layer asks it
// questions only through quorvel/machine/*.h. Nothing of the tool includes this file.
#pragma once

#include <string>
#include <vector>

namespace quorvel::sim {

// Replaces the whole scenario with the one in the JSON file or text. On a bad
// scenario the old one stays and `error` says what was wrong.
bool loadScenarioFile(const std::string& path, std::string* error);
bool loadScenarioText(const std::string& json, std::string* error);
// Back to an empty machine: no desktop windows, no actions, no faults, boxes close at
// once; the actions' clock starts again from now.
void resetScenario();

// Actions' at_ms count from this moment: main() calls it as the process starts, and a
// test may call it after loading a scenario to time the actions from there.
void restartClock();

// Another part of the machine (the cameras, say) reads a top-level key of its own.
// `check` sees the key's JSON text and may refuse it; `apply` takes it once every
// part has accepted the scenario, or gets null when the key is absent or the
// scenario is reset.
struct ScenarioSection {
  const char* key;
  bool (*check)(const std::string& json, std::string* error);
  void (*apply)(const std::string* json);
};
void registerScenarioSection(const ScenarioSection& section);

// True when the scenario says that this call of `call` (an API name such as
// "RegisterClassA" or "closesocket") is to fail. `error`, when given, receives the
// scenario's error code for it, or 0 when the scenario names none.
bool injectFault(const char* call, long* error = nullptr);

// Every line that a box wrote as it opened ("[caption] text"), in order; the same
// lines also go to standard error.
std::vector<std::string> boxLines();
void clearBoxLines();

}  // namespace quorvel::sim
