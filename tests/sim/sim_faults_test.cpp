// Calls the scenario makes fail: which call, from which one on, and how many.
#include <functional>

#include "user_fixture.h"

namespace {

// Checks which calls a scenario's faults make fail, first by asking injectFault directly about a
// made-up call name, then through real window calls. Loading a scenario starts the counting of
// calls afresh, so each table row begins at call 1. The calls in a row must therefore run in
// order, with nothing between them that makes the same call.
LRESULT CALLBACK classProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcA(window, message, wParam, lParam);
}

class SimFaults : public UserTest {};

// `nth` is the first call to fail and `count` how many fail from there; both are 1 when left out,
// and a count of 0 has no end. So nth 2 with count 2 fails calls 2 and 3, and call 4 works again.
TEST_F(SimFaults, NthAndCountPickTheFailingCalls) {
  struct Case {
    const char* faults;
    std::vector<bool> fails;  // calls 1, 2, 3, ...
  } cases[] = {
      {R"([{"call": "X"}])", {true, false, false}},
      {R"([{"call": "X", "nth": 2}])", {false, true, false}},
      {R"([{"call": "X", "nth": 2, "count": 2}])", {false, true, true, false}},
      {R"([{"call": "X", "nth": 3, "count": 0}])", {false, false, true, true, true}},
      {R"([{"call": "X", "nth": 1}, {"call": "X", "nth": 3}])", {true, false, true, false}},
      {R"([{"call": "Y"}])", {false, false}},
      // Whole numbers written as reals; those beyond any count are pinned to the end.
      {R"([{"call": "X", "nth": 2.0}])", {false, true, false}},
      {R"([{"call": "X", "nth": 2.5e117}])", {false, false, false}},
      {R"([{"call": "X", "nth": 2, "count": 1e300}])", {false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    loadScenario(std::string(R"({"faults": )") + c.faults + "}");
    for (std::size_t i = 0; i < c.fails.size(); ++i) EXPECT_EQ(quorvel::sim::injectFault("X"), c.fails[i]) << i + 1;
  }
  loadScenario(R"({"faults": [{"call": "X", "error": 10054}]})");
  // Starts at neither expected value, so the 0 after a call that isn't made to fail shows that it
  // was written.
  long error = -1;
  EXPECT_TRUE(quorvel::sim::injectFault("X", &error));
  EXPECT_EQ(error, 10054);
  EXPECT_FALSE(quorvel::sim::injectFault("X", &error));
  EXPECT_EQ(error, 0);
}

TEST_F(SimFaults, TheToolsStartUpCallsFailOnDemand) {
  ASSERT_NE(registerClass("Quorvel", classProc), 0);
  // Made before any fault is loaded, so the rows that use it have a good window.
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  WNDCLASSA another{};
  another.lpfnWndProc = classProc;
  another.lpszClassName = "LayerTestFaults";
  RECT r{};
  struct Case {
    const char* call;
    std::function<bool()> succeeds;
    // The code the call sets when its fault names none.
    DWORD defaultError;
  } cases[] = {
      {"RegisterClassA", [&] { return RegisterClassA(&another) != 0; }, ERROR_NOT_ENOUGH_MEMORY},
      {"CreateDialogParamA",
       [&] { return CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0) != nullptr; },
       ERROR_NOT_ENOUGH_MEMORY},
      {"GetDlgItem", [&] { return GetDlgItem(dialog, 101) != nullptr; }, ERROR_CONTROL_ID_NOT_FOUND},
      {"CreateWindowExA",
       [&] {
         return CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) !=
                nullptr;
       },
       ERROR_NOT_ENOUGH_MEMORY},
      {"GetWindowRect", [&] { return GetWindowRect(dialog, &r) != FALSE; }, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    UnregisterClassA("LayerTestFaults", nullptr);
    // Two faults on one call: the second fails with 1234, the third with the default, and the
    // first and fourth succeed.
    loadScenario(std::string(R"({"faults": [{"call": ")") + c.call + R"(", "nth": 2, "error": 1234}, {"call": ")" +
                 c.call + R"(", "nth": 3}]})");
    EXPECT_TRUE(c.succeeds());
    // The first call registered the class. Were it still there, registering again would fail as a
    // duplicate, and the fourth call could not succeed.
    UnregisterClassA("LayerTestFaults", nullptr);
    SetLastError(0);
    EXPECT_FALSE(c.succeeds());
    EXPECT_EQ(GetLastError(), 1234u) << "the scenario's error code";
    SetLastError(0);
    EXPECT_FALSE(c.succeeds());
    EXPECT_EQ(GetLastError(), c.defaultError) << "the call's own code when the scenario names none";
    EXPECT_TRUE(c.succeeds());
  }
}

}  // namespace
