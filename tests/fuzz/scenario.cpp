// The simulation's scenario loader on any text. Truth logs are files the loader
// opens for appending, so they are taken out of the input first: a fuzzer must not
// write wherever a path points.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz_support.h"
#include "quorvel/sim.h"

namespace {

void withoutTruthLogs(nlohmann::json& value) {
  if (value.is_object()) {
    value.erase("truth_log");
    for (auto& [key, member] : value.items()) withoutTruthLogs(member);
  } else if (value.is_array()) {
    for (auto& item : value) withoutTruthLogs(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) {
    withoutTruthLogs(parsed);
    text = parsed.dump();
  } else if (text.find("truth_log") != std::string::npos) {
    return 0;  // not JSON, so the loader refuses it anyway; nothing is lost
  }
  std::string error;
  if (!quorvel::sim::loadScenarioText(text, &error) && error.empty()) fuzz::broken("refused without a reason");
  quorvel::sim::resetScenario();
  return 0;
}
