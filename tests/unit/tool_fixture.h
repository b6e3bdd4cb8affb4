// Puts the tool's module-level records and the simulated machine back to their
// state at program load, so each test starts like a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lifecycle/app_state.h"
#include "link/script_link.h"
#include "quorvel/sim.h"

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::sim::resetScenario();
    quorvel::sim::clearBoxLines();
    std::memset(&appState, 0, sizeof appState);
    scriptLink = ScriptLink{INVALID_SOCKET, 1};
  }
  void TearDown() override { quorvel::sim::resetScenario(); }

  static void loadScenario(const std::string& json) {
    std::string error;
    ASSERT_TRUE(quorvel::sim::loadScenarioText(json, &error)) << error;
  }
  static std::vector<std::string> boxes() { return quorvel::sim::boxLines(); }
};
