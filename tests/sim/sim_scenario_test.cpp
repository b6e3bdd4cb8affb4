// Loading scenarios: what a bad one is told, and that it changes nothing.
#include "user_fixture.h"

namespace {

// Adds nothing to UserTest but a suite name of its own. The tests feed JSON to loadScenario, or to
// loadScenarioText where a refusal and its message are expected, and then look at the simulated
// desktop through ordinary Win32 calls such as FindWindowExA.
class SimScenario : public UserTest {};

// The window "Kept" is the witness: it is loaded before the bad scenarios, and a refused one that
// had already cleared or rebuilt the desktop would lose it.
TEST_F(SimScenario, BadScenariosSayWhatIsWrongAndChangeNothing) {
  loadScenario(R"({"desktop": [{"class": "Kept", "title": "still here"}]})");
  // The int cases sit at the edge: [2147483647, 0, -2, 10] has the width -2 - 2147483647 =
  // -2147483649, one below the smallest int, and the move from -1 to 2147483647 has 2147483648,
  // one above the largest.
  struct Case {
    const char* json;
    const char* error;  // a part of the message
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {R"({"desktop": {}})", "desktop: expected a list of windows"},
      {R"({"desktop": [{"title": "x"}]})", "desktop[0]: a window needs a \"class\""},
      {R"({"desktop": [{"class": 5}]})", "desktop[0].class: expected a string"},
      {R"({"desktop": [{"class": "a", "rect": [1, 2, 3]}]})", "desktop[0].rect: expected [left, top, right, bottom]"},
      {R"({"desktop": [{"class": "a", "rect": [0, 0, 2147483648, 1]}]})", "desktop[0].rect: does not fit screen"},
      // Each corner fits, but the width or the height does not fit an int.
      {R"({"desktop": [{"class": "a", "rect": [-2147483648, 0, 2147483647, 10]}]})",
       "desktop[0].rect: its width does not fit an int"},
      {R"({"desktop": [{"class": "a", "rect": [2147483647, 0, -2, 10]}]})",
       "desktop[0].rect: its width does not fit an int"},
      {R"({"desktop": [{"class": "a", "children": [{"class": "b", "rect": [0, -2000000000, 5, 2000000000]}]}]})",
       "desktop[0].children[0].rect: its height does not fit an int"},
      {R"({"desktop": [{"class": "a", "id": 3}], "actions": [{"move": 3, "rect": [-1, 0, 2147483647, 9]}]})",
       "actions[0].rect: its width does not fit an int"},
      {R"({"desktop": [{"class": "a", "paint": {"shapes": [{"ellipse": [0, 2147483647, 1, -2], "colour": "000000"}]}}]})",
       "desktop[0].paint.shapes[0].ellipse: its height does not fit an int"},
      {R"({"desktop": [{"class": "a", "children": [{"class": "b", "rect": [0, 0, "x", 0]}]}]})",
       "desktop[0].children[0].rect[2]: expected a whole number"},
      {R"({"desktop": [{"class": "a", "id": 1}, {"class": "b", "id": "1"}]})", "desktop[1].id: \"1\" is used twice"},
      {R"({"actions": [{"at_ms": 5, "jump": 1}]})", "actions[0]: no known action"},
      {R"({"actions": [{"command": 1, "select": 0}]})", "actions[0]: has both \"command\" and \"select\""},
      {R"({"actions": [{"at_ms": -5, "command": 1}]})", "actions[0].at_ms: must be at least 0"},
      {R"({"actions": [{"command": "105"}]})", "actions[0].command: expected a whole number"},
      {R"({"actions": [{"select": -1}]})", "actions[0].select: must be at least 0"},
      {R"({"actions": [{"key": "Escapee"}]})", "actions[0].key: unknown key \"Escapee\""},
      {R"({"actions": [{"close": false}]})", "actions[0].close: expected true"},
      {R"({"actions": [{"destroy": 3}]})", "actions[0].destroy: no desktop window has the id \"3\""},
      {R"({"desktop": [{"class": "a", "id": 3}], "actions": [{"move": 3}]})", "actions[0]: a move needs a \"rect\""},
      {R"({"faults": [{"nth": 1}]})", "faults[0]: a fault needs a \"call\""},
      {R"({"faults": [{"call": "send", "nth": 0}]})", "faults[0].nth: must be at least 1"},
      {R"({"faults": [{"call": "send", "count": -1}]})", "faults[0].count: must be at least 0"},
      {R"({"faults": [{"call": "send", "nth": 2.5}]})", "faults[0].nth: expected a whole number"},
      {R"({"faults": [{"call": "send", "nth": -1e300}]})", "faults[0].nth: must be at least 1"},
      {R"({"boxes": {"dismiss_after_ms": "soon"}})", "boxes.dismiss_after_ms: expected a whole number"},
      {R"({"boxes": []})", "boxes: expected an object"},
      {R"({"desktop": [{"class": "a", "paint": {"fill": "ff00f"}}]})", "desktop[0].paint.fill: expected a colour"},
      {R"({"desktop": [{"class": "a", "paint": {"shapes": [{"colour": "000000"}]}}]})",
       "desktop[0].paint.shapes[0]: a shape needs a \"rect\" or an \"ellipse\""},
      {R"({"desktop": [{"class": "a", "paint": {"shapes": [{"rect": [0, 0, 1, 1]}]}}]})",
       "desktop[0].paint.shapes[0]: a shape needs a \"colour\""},
      {R"({"actions": [{"screenshot": ""}]})", "actions[0].screenshot: must name a PNG file"},
      {R"({"actions": [{"light": 0.3}]})", "actions[0].light: expected a light object"},
      {R"({"actions": [{"light": {"camera": -1}}]})", "actions[0].light.camera: must be at least 0"},
      {R"({"actions": [{"light": {"gain": -1}}]})", "actions[0].light.gain: must be from 0 to 16"},
      {R"({"actions": [{"light": {"at_s": 3}}]})", "actions[0].light: unknown key \"at_s\""},
      {R"({"system": {"windows_version": "10.0"}})", "system.windows_version: expected \"major.minor.build\""},
      {R"({"system": {"windows_version": "10.0.19045x"}})", "system.windows_version: expected"},
      {R"({"system": {"missing_classes": "CLSID_OverlayMixer"}})", "system.missing_classes: expected a list"},
      {R"({"system": {"display_affinity": 0}})", "system.display_affinity: expected true or false"},
      {R"({"system": {"window_dc": "mine"}})", "system.window_dc: expected \"own\", \"screen\" or \"fails\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Fresh for each case, so a message left by the case before can't satisfy the search below.
    std::string error;
    EXPECT_FALSE(quorvel::sim::loadScenarioText(c.json, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Checked inside the loop, so that the trace names the very scenario that disturbed the
    // desktop.
    EXPECT_NE(FindWindowExA(nullptr, nullptr, "Kept", "still here"), nullptr);
  }
  std::string error;
  EXPECT_FALSE(quorvel::sim::loadScenarioFile("/nonexistent/scenario.json", &error));
  // Compared whole, unlike the cases above: the message doesn't repeat the path.
  EXPECT_EQ(error, "cannot be read");
}

// An id is matched by its text: the window's number 3 is found by the action's string "3". This is
// the same rule that makes 1 and "1" a duplicate in the test above.
TEST_F(SimScenario, UnknownKeysAreIgnoredAndIdsMayBeNumbersOrNames) {
  loadScenario(R"({"cameras": [{"name": "later"}], "comment": "for people",
                   "desktop": [{"class": "a", "id": 3, "rect": [0, 0, 10, 10], "note": 1},
                               {"class": "b", "id": "named"}],
                   "actions": [{"at_ms": 0, "move": "3", "rect": [5, 5, 20, 20]}, {"at_ms": 0, "destroy": "named"}]})");
  // Taken before the actions run, so the rectangle read afterwards belongs to this same window and
  // not to a new one of its class.
  HWND a = FindWindowExA(nullptr, nullptr, "a", nullptr);
  ASSERT_NE(a, nullptr);
  // Both actions are due at 0 ms, and the checks below need them carried out by the time this
  // returns.
  runLoop(nullptr);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(a, &r));
  EXPECT_EQ(r.left, 5);
  // The window was 10 wide and becomes 15 wide. A move that only shifted it by 5 would give 15
  // here, not 20.
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, "b", nullptr), nullptr);
}

TEST_F(SimScenario, ResetEmptiesTheDesktop) {
  loadScenario(R"({"desktop": [{"class": "a"}]})");
  // Without this check the test would also pass if the window had never been created.
  EXPECT_NE(FindWindowExA(nullptr, nullptr, "a", nullptr), nullptr);
  quorvel::sim::resetScenario();
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, "a", nullptr), nullptr);
}

// Outlives a single test, because the callbacks are plain functions with nowhere else to record;
// whoever compares it must clear it first.
std::vector<std::string> sectionApplied;

// Refuses text with "bad" anywhere in it and writes the message only then. It leaves
// sectionApplied alone, so that list shows applying and not mere checking.
bool checkSection(const std::string& json, std::string* error) {
  if (json.find("bad") == std::string::npos) return true;
  *error = "the section says bad";
  return false;
}

// A null pointer stands for a scenario without the section's key; it is logged as "(none)" so that
// this call can be seen too.
void applySection(const std::string* json) { sectionApplied.push_back(json ? *json : "(none)"); }

TEST_F(SimScenario, OtherPartsReadTheirOwnKeysOnceEveryPartAcceptsTheScenario) {
  // The static's initializer runs once per process, so repeating the test doesn't register the
  // section a second time.
  static const bool registered = [] {
    quorvel::sim::registerScenarioSection({"layerTestSection", checkSection, applySection});
    return true;
  }();
  ASSERT_TRUE(registered);
  // The registration lasts beyond this test, so earlier loads in the same process may have left
  // entries.
  sectionApplied.clear();
  loadScenario(R"({"layerTestSection": {"cameras": 2}})");
  std::string error;
  EXPECT_FALSE(quorvel::sim::loadScenarioText(R"({"layerTestSection": "bad"})", &error));
  // checkSection's message carries no key; the loader is expected to put it in front.
  EXPECT_EQ(error, "layerTestSection: the section says bad");
  // The section accepts 1, but the desktop is not a list. Were sections applied before every part
  // had been checked, a "1" would show up in the list below.
  EXPECT_FALSE(quorvel::sim::loadScenarioText(R"({"layerTestSection": 1, "desktop": 3})", &error));
  loadScenario("{}");
  // Four loads leave two entries: the first scenario and the empty one. The first comes without
  // the space after its colon, so the section is handed JSON written out anew, not the source
  // text.
  EXPECT_EQ(sectionApplied, (std::vector<std::string>{R"({"cameras":2})", "(none)"}))
      << "a refused scenario applies nothing";
}

}  // namespace
