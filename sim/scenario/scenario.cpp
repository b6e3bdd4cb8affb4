// Reading a scenario: the whole file is checked before anything of the old scenario
// is replaced, so a bad file leaves the machine as it was and says what is wrong.
#include "scenario/scenario.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cameras/camera_config.h"
#include "cameras/camera_list.h"
#include "quorvel/machine/screen.h"
#include "quorvel/machine/system.h"
#include "quorvel/sim.h"
#include "scenario/actions.h"
#include "scenario/boxes.h"
#include "scenario/desktop.h"
#include "scenario/faults.h"
#include "scenario/poser_view.h"

namespace quorvel::sim {
namespace {

using nlohmann::json;

// The parsed form of a whole scenario, holding nothing live: windows, actions and faults are plain
// descriptions until apply() installs them. A default-constructed one is the empty machine, and
// resetScenario() relies on that, so a new member's default must mean "nothing set up".
struct Scenario {
  std::vector<DesktopWindow> desktop;
  std::vector<Action> actions;
  std::vector<Fault> faults;
  unsigned long dismissAfterMs = 0;
  machine::SystemInfo system;
};

// Thrown by the readers below and caught in loadScenarioText(). It does not derive from
// std::exception, so it needs a catch clause of its own there.
struct Invalid {
  std::string what;
};

// Stops the reading at the first mistake. `where` is the path of the value inside the document,
// such as actions[2].at_ms, and is left out when it is empty. Being noreturn, it lets readers such
// as windowId() end in a call to it without returning a value.
[[noreturn]] void invalid(const std::string& where, const std::string& what) {
  throw Invalid{where.empty() ? what : where + ": " + what};
}

// Reads a count, pinning what is too large for a long long rather than refusing it; `min` is
// checked after that. Callers with an upper limit test it themselves on the result.
long long integer(const json& value, const std::string& where, long long min = LLONG_MIN) {
  if (!value.is_number_integer()) {
    // 5.0 is a whole number too, whichever way a script wrote it; one beyond the range
    // of the counts (2.5e117) is pinned to its end, as a huge integer is below, and
    // never cast, which would be undefined.
    if (value.is_number_float()) {
      const double d = value.get<double>();
      if (std::isfinite(d) && d == std::trunc(d)) {
        // LLONG_MAX has no exact double, so the upper test is against 2^63 itself with >=. On the
        // lower side -2^63 is exact and fits, so only values below it are pinned and -2^63 itself
        // goes through the cast.
        constexpr double limit = 9223372036854775808.0;  // 2^63
        const long long n = d >= limit ? LLONG_MAX : d < -limit ? LLONG_MIN : static_cast<long long>(d);
        // Goes round once more as a true integer, so that `min` holds for both spellings: -1.0
        // with a minimum of 0 is refused just as -1 is.
        return integer(json(n), where, min);
      }
    }
    invalid(where, "expected a whole number, found " + std::string(value.type_name()));
  }
  // The JSON library keeps non-negative integers as unsigned, so 9223372036854775808 would turn
  // negative if it were read as a long long. It becomes LLONG_MAX here instead.
  const long long n =
      value.is_number_unsigned() && value.get<unsigned long long>() > LLONG_MAX ? LLONG_MAX : value.get<long long>();
  if (n < min) invalid(where, "must be at least " + std::to_string(min));
  return n;
}

std::string text(const json& value, const std::string& where) {
  if (!value.is_string()) invalid(where, "expected a string, found " + std::string(value.type_name()));
  return value.get<std::string>();
}

// A window's id may be written as a name or a number; either is kept as text.
std::string windowId(const json& value, const std::string& where) {
  if (value.is_string()) return value.get<std::string>();
  // The id 7 and the id "7" therefore name the same window, and giving both to different windows
  // counts as a duplicate.
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  invalid(where, "expected a name or a number, found " + std::string(value.type_name()));
}

// Checks only that the numbers fit; right may lie left of left. Callers that need a real area, as
// a cropped screenshot does, test for it themselves.
std::array<long, 4> rect(const json& value, const std::string& where) {
  if (!value.is_array() || value.size() != 4) invalid(where, "expected [left, top, right, bottom]");
  std::array<long, 4> r{};
  for (std::size_t i = 0; i < 4; ++i) {
    const long long n = integer(value[i], where + "[" + std::to_string(i) + "]");
    // integer() may have pinned a huge value to the end of long long, and that still falls outside
    // this range, so it is refused and not silently moved.
    if (n < INT32_MIN || n > INT32_MAX) invalid(where, "does not fit screen coordinates");
    r[i] = static_cast<long>(n);
  }
  // Programs take right - left and bottom - top as an int, as Windows gives them.
  const long long width = static_cast<long long>(r[2]) - r[0], height = static_cast<long long>(r[3]) - r[1];
  // Each edge may fit while their distance does not: left -2000000000 and right 2000000000 give a
  // width of 4000000000. The subtraction is done in long long so that it cannot overflow before
  // this test.
  if (width < INT32_MIN || width > INT32_MAX) invalid(where, "its width does not fit an int");
  if (height < INT32_MIN || height > INT32_MAX) invalid(where, "its height does not fit an int");
  return r;
}

// Null means the key is absent; a key written with the value null still gives a pointer, and the
// reader of that value then refuses its type. The pointer leads into `object` and lives no longer
// than it does.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A colour as "RRGGBB" (a leading "#" or "0x" allowed), the way the command line
// writes the colour key.
std::uint32_t colour(const json& value, const std::string& where) {
  std::string t = text(value, where);
  // One prefix at most is taken off. "#FFCC00" and "0xFFCC00" both leave "FFCC00", which is read
  // as 16763904, or 0xFFCC00.
  if (t.rfind("#", 0) == 0)
    t = t.substr(1);
  else if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0)
    t = t.substr(2);
  // With exactly six hex digits established here, the stoul below can neither throw nor stop
  // early. The message quotes the value as written, prefix included.
  if (t.size() != 6 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    invalid(where, "expected a colour \"RRGGBB\", found \"" + value.get<std::string>() + "\"");
  return static_cast<std::uint32_t>(std::stoul(t, nullptr, 16));
}

// Poser's 3D view: {"camera": view file, "marker_width": mm}.
PoserScene poserScene(const json& value, const std::string& where) {
  if (!value.is_object()) invalid(where, "expected {\"camera\": \"view file\", \"marker_width\": mm}");
  PoserScene scene;
  // Walks the keys that are present instead of asking for known ones, so a misspelt key is an
  // error here. Keys left out keep PoserScene's defaults.
  for (const auto& [key, v] : value.items()) {
    if (key == "camera") {
      if (!v.is_string() || v.get<std::string>().empty()) invalid(where + ".camera", "expected a file name");
      scene.cameraFile = v.get<std::string>();
    } else if (key == "marker_width") {
      if (!v.is_number() || !(v.get<double>() > 0) || !std::isfinite(v.get<double>()))
        invalid(where + ".marker_width", "expected millimetres above 0");
      scene.markerWidth = v.get<double>();
    } else if (key == "figure") {
      if (!v.is_boolean()) invalid(where + ".figure", "expected true or false");
      scene.figure = v.get<bool>();
    } else {
      invalid(where, "unknown key \"" + key + "\"");
    }
  }
  // Also catches a view without any "camera" key, since the loop only judges keys it meets.
  if (scene.cameraFile.empty()) invalid(where, "a view needs a \"camera\" file");
  return scene;
}

machine::WindowPaint paint(const json& value, const std::string& where) {
  if (!value.is_object()) invalid(where, "expected {\"fill\": ..., \"shapes\": [...]}");
  machine::WindowPaint p;
  if (const json* fill = member(value, "fill")) {
    // The flag is separate from the colour because 000000 is a valid fill and could not stand for
    // "no fill".
    p.hasFill = true;
    p.fill = colour(*fill, where + ".fill");
  }
  if (const json* shapes = member(value, "shapes")) {
    if (!shapes->is_array()) invalid(where + ".shapes", "expected a list of shapes");
    for (std::size_t i = 0; i < shapes->size(); ++i) {
      const json& v = (*shapes)[i];
      const std::string at = where + ".shapes[" + std::to_string(i) + "]";
      if (!v.is_object()) invalid(at, "expected a shape object");
      machine::Shape shape;
      // A shape takes its bounds from exactly one of the two keys. `bounds` starts as the "rect",
      // so finding it already set when there is an "ellipse" means that both were given.
      const json* bounds = member(v, "rect");
      if (const json* e = member(v, "ellipse")) {
        if (bounds) invalid(at, "has both \"rect\" and \"ellipse\"");
        shape.kind = machine::Shape::ellipse;
        bounds = e;
      }
      if (!bounds) invalid(at, "a shape needs a \"rect\" or an \"ellipse\"");
      const auto r = rect(*bounds, at + (shape.kind == machine::Shape::ellipse ? ".ellipse" : ".rect"));
      shape.bounds =
          RECT{static_cast<LONG>(r[0]), static_cast<LONG>(r[1]), static_cast<LONG>(r[2]), static_cast<LONG>(r[3])};
      const json* c = member(v, "colour");
      if (!c) invalid(at, "a shape needs a \"colour\"");
      shape.colour = colour(*c, at + ".colour");
      p.shapes.push_back(shape);
    }
  }
  // Only the file's name is checked while loading. The painter reads the camera file each time it
  // draws, so the file may appear or change after the scenario is loaded.
  if (const json* view = member(value, "view")) p.draw = poserViewPainter(poserScene(*view, where + ".view"));
  return p;
}

// "10.0.19045": major, minor and build.
void windowsVersion(const json& value, const std::string& where, machine::SystemInfo* info) {
  const std::string t = text(value, where);
  unsigned major = 0, minor = 0, build = 0;
  char tail = 0;
  // The extra %c detects trailing text: "10.0.19045" converts three fields, "10.0.19045x" four and
  // "10.0" only two, so 3 is the one good answer.
  if (std::sscanf(t.c_str(), "%u.%u.%u%c", &major, &minor, &build, &tail) != 3)
    invalid(where, "expected \"major.minor.build\" such as \"10.0.19045\", found \"" + t + "\"");
  info->major = major;
  info->minor = minor;
  info->build = build;
}

machine::SystemInfo systemSection(const json& value, const std::string& where) {
  if (!value.is_object()) invalid(where, "expected an object");
  // Starts from SystemInfo's own defaults, and each key present overrides one of them. apply()
  // installs the result even when the scenario has no "system" key.
  machine::SystemInfo info;
  if (const json* v = member(value, "windows_version")) windowsVersion(*v, where + ".windows_version", &info);
  if (const json* v = member(value, "missing_classes")) {
    if (!v->is_array()) invalid(where + ".missing_classes", "expected a list of class names");
    for (std::size_t i = 0; i < v->size(); ++i)
      info.missingClasses.push_back(text((*v)[i], where + ".missing_classes[" + std::to_string(i) + "]"));
  }
  if (const json* v = member(value, "display_affinity")) {
    if (!v->is_boolean()) invalid(where + ".display_affinity", "expected true or false");
    info.displayAffinity = v->get<bool>();
  }
  if (const json* v = member(value, "window_dc")) {
    const std::string mode = text(*v, where + ".window_dc");
    if (mode == "own")
      info.windowDc = machine::SystemInfo::WindowDc::own;
    else if (mode == "screen")
      info.windowDc = machine::SystemInfo::WindowDc::screen;
    else if (mode == "fails")
      info.windowDc = machine::SystemInfo::WindowDc::fails;
    else
      invalid(where + ".window_dc", "expected \"own\", \"screen\" or \"fails\"");
  }
  return info;
}

// Reads a window and, by recursion, its children. `ids` is one set for the whole desktop, so an id
// must be unique across all levels; action() later checks its targets against the same set.
DesktopWindow desktopWindow(const json& value, const std::string& where, std::set<std::string>& ids) {
  if (!value.is_object()) invalid(where, "expected a window object");
  DesktopWindow w;
  const json* cls = member(value, "class");
  if (!cls) invalid(where, "a window needs a \"class\"");
  w.className = text(*cls, where + ".class");
  if (const json* title = member(value, "title")) w.title = text(*title, where + ".title");
  if (const json* r = member(value, "rect")) w.rect = rect(*r, where + ".rect");
  if (const json* id = member(value, "id")) {
    w.id = windowId(*id, where + ".id");
    // desktopWindowById() looks windows up in one flat map, where a second window with the same id
    // would take the place of the first.
    if (!ids.insert(w.id).second) invalid(where + ".id", "\"" + w.id + "\" is used twice");
  }
  if (const json* p = member(value, "paint")) w.paint = paint(*p, where + ".paint");
  if (const json* children = member(value, "children")) {
    if (!children->is_array()) invalid(where + ".children", "expected a list of windows");
    for (std::size_t i = 0; i < children->size(); ++i)
      w.children.push_back(desktopWindow((*children)[i], where + ".children[" + std::to_string(i) + "]", ids));
  }
  return w;
}

// Key names as a scenario writes them: Escape, Enter, Tab, Space, the arrows, F4, a
// single letter or digit, and any of those after "Alt+".
bool keyCode(std::string name, unsigned* vk, bool* alt) {
  *alt = false;
  // The length test leaves a bare "Alt+" unstripped, so it ends as an unknown key. "Alt+F4" sets
  // the flag and goes on as "F4".
  if (name.size() > 4 && (name.compare(0, 4, "Alt+") == 0 || name.compare(0, 4, "alt+") == 0)) {
    *alt = true;
    name = name.substr(4);
  }
  // For letters and digits the Windows virtual-key code equals the upper-case ASCII character, so
  // "q" and "Q" both give 81. The casts matter because isalnum and toupper are undefined for
  // negative char values.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *vk = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  static const std::pair<const char*, unsigned> named[] = {
      {"Escape", VK_ESCAPE}, {"Esc", VK_ESCAPE},  {"Enter", VK_RETURN}, {"Return", VK_RETURN},
      {"Tab", VK_TAB},       {"Space", VK_SPACE}, {"Up", VK_UP},        {"Down", VK_DOWN},
      {"Left", VK_LEFT},     {"Right", VK_RIGHT}, {"F4", VK_F4},        {"Backspace", VK_BACK},
  };
  // The names match exactly, case included: "Escape" is known and "escape" is not.
  for (const auto& [key, code] : named)
    if (name == key) {
      *vk = code;
      return true;
    }
  return false;
}

// Turns one entry into an Action, whose kind is told by which key is present. `ids` must already
// hold the ids of the whole desktop, so that a move or destroy of an unknown window is refused at
// load time.
Action action(const json& value, const std::string& where, const std::set<std::string>& ids) {
  if (!value.is_object()) invalid(where, "expected an action object");
  Action a;
  // Without "at_ms" the action is due at the clock's origin. Negative times are refused.
  if (const json* at = member(value, "at_ms")) a.atMs = integer(*at, where + ".at_ms", 0);
  static const char* const kinds[] = {"command", "select",  "notify",     "key",  "close",
                                      "move",    "destroy", "screenshot", "light"};
  const char* found = nullptr;
  for (const char* kind : kinds)
    if (member(value, kind)) {
      // The search goes on after the first hit, so that two kinds in one entry are an error and
      // the order of the list does not quietly decide. "at_ms" and "rect" are not kinds and may
      // stand beside one.
      if (found) invalid(where, std::string("has both \"") + found + "\" and \"" + kind + "\"");
      found = kind;
    }
  if (!found)
    invalid(where,
            "no known action: expected one of command, select, notify, key, close, move, destroy, screenshot, light");
  const json& arg = value.at(found);
  const std::string argWhere = where + "." + found;
  const std::string kind = found;
  if (kind == "command") {
    a.kind = ActionKind::command;
    a.number = integer(arg, argWhere);
  } else if (kind == "select") {
    a.kind = ActionKind::select;
    a.number = integer(arg, argWhere, 0);
  } else if (kind == "notify") {
    a.kind = ActionKind::notify;
    a.number = integer(arg, argWhere, 0);
    // The code has to fit the 16-bit notification half of a WM_COMMAND wParam.
    if (a.number > 0xFFFF) invalid(argWhere, "a notification code has 16 bits");
  } else if (kind == "key") {
    a.kind = ActionKind::key;
    const std::string name = text(arg, argWhere);
    if (!keyCode(name, &a.virtualKey, &a.alt)) invalid(argWhere, "unknown key \"" + name + "\"");
  } else if (kind == "close") {
    a.kind = ActionKind::close;
    // The value carries no information, but false is refused because it would read as "do not
    // close" and close all the same.
    if (!arg.is_boolean() || !arg.get<bool>()) invalid(argWhere, "expected true");
  } else if (kind == "light") {
    a.kind = ActionKind::light;
    if (!arg.is_object()) invalid(argWhere, "expected a light object with its \"camera\"");
    // A copy, because "camera" is taken out before the rest is kept as text. {"camera": 1, "x": 2}
    // would become number 1 and the target {"x":2}; without "camera" the number is 0.
    json keys = arg;
    const json* camera = member(arg, "camera");
    a.number = camera ? integer(*camera, argWhere + ".camera", 0) : 0;
    keys.erase("camera");
    a.target = keys.dump();
    // Checked now, so that the streaming thread never meets a mistake.
    cameras::Light check;
    try {
      // Called only for the exception it may throw; `check` is discarded, and the text in a.target
      // is what perform() hands to the cameras when the action falls due.
      cameras::readLightKeys(a.target, argWhere, check);
    } catch (const cameras::ConfigError& e) {
      invalid("", e.what());  // it names its place already
    }
  } else if (kind == "screenshot") {
    a.kind = ActionKind::screenshot;
    a.target = text(arg, argWhere);
    if (a.target.empty()) invalid(argWhere, "must name a PNG file");
    if (const json* r = member(value, "rect")) {
      a.rect = rect(*r, where + ".rect");
      // Right and bottom are exclusive edges, so [0, 0, 1920, 1080] is the whole screen and
      // passes. An empty or reversed part is refused.
      if (a.rect[0] < 0 || a.rect[1] < 0 || a.rect[2] > machine::screenWidth || a.rect[3] > machine::screenHeight ||
          a.rect[2] <= a.rect[0] || a.rect[3] <= a.rect[1])
        invalid(where + ".rect", "expected a part of the 1920 x 1080 screen");
      a.crop = true;
    }
  } else {
    // Only move and destroy are left at this point. A new kind needs its own branch above, or it
    // would be taken for a destroy.
    a.kind = kind == "move" ? ActionKind::move : ActionKind::destroy;
    a.target = windowId(arg, argWhere);
    // Proves only that the scenario lists the window. It may be gone by the time the action is
    // due, which perform() meets by doing nothing.
    if (!ids.count(a.target)) invalid(argWhere, "no desktop window has the id \"" + a.target + "\"");
    if (a.kind == ActionKind::move) {
      const json* r = member(value, "rect");
      if (!r) invalid(where, "a move needs a \"rect\"");
      a.rect = rect(*r, where + ".rect");
    }
  }
  return a;
}

// A COM result as a scenario writes it: "0x80004005" as the SDK prints it, or the
// number itself, either as the unsigned 32-bit value or as the signed HRESULT.
long resultCode(const json& value, const std::string& where) {
  long long n = 0;
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    std::size_t used = 0;
    try {
      // Base 0 lets the prefix choose the radix, so "0x80004005" is read as hex. `used` tells how
      // far the number reached: "12abc" stops at 2 of 5 characters and is refused, as is text that
      // makes stoll throw.
      n = std::stoll(s, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != s.size()) invalid(where, "expected a result such as \"0x80004005\", found \"" + s + "\"");
  } else {
    n = integer(value, where);
  }
  if (n < INT32_MIN || n > UINT32_MAX) invalid(where, "does not fit a 32-bit result");
  if (n == 0) invalid(where, "0 is S_OK, which fails nothing");
  // Both spellings end as the same negative number: 0x80004005 is 2147500037, which becomes
  // -2147467259, and that value written directly stays as it is. Going through 32 bits matters
  // where long has 64, since a plain cast would keep the positive value.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

Fault fault(const json& value, const std::string& where) {
  if (!value.is_object()) invalid(where, "expected a fault object");
  Fault f;
  const json* call = member(value, "call");
  if (!call) invalid(where, "a fault needs a \"call\"");
  f.call = text(*call, where + ".call");
  if (f.call.empty()) invalid(where + ".call", "must name an API call");
  // With "nth" 2 and "count" 3, injectFault() fails calls 2, 3 and 4 and lets the fifth through. A
  // count of 0 has no end, and both default to 1.
  if (const json* nth = member(value, "nth")) f.nth = integer(*nth, where + ".nth", 1);
  if (const json* count = member(value, "count")) f.count = integer(*count, where + ".count", 0);
  if (const json* error = member(value, "error")) {
    const long long e = integer(*error, where + ".error");
    if (e < INT32_MIN || e > UINT32_MAX) invalid(where + ".error", "does not fit an error code");
    f.error = static_cast<long>(e);
  }
  // COM calls answer with a result code instead of setting a last error; the two
  // share the fault's one code.
  if (const json* hr = member(value, "hr")) {
    if (member(value, "error")) invalid(where, "has both \"error\" and \"hr\"");
    f.error = resultCode(*hr, where + ".hr");
  }
  return f;
}

// Builds the Scenario without touching the running machine, so throwing midway leaves nothing to
// undo. Top-level keys it does not know are passed over, because registered sections may own them.
Scenario parse(const json& doc) {
  if (!doc.is_object()) invalid("", "the scenario must be a JSON object");
  Scenario s;
  std::set<std::string> ids;
  // Has to come before the actions, since it fills `ids`. Keys are looked up by name, so their
  // order in the file does not matter.
  if (const json* desktop = member(doc, "desktop")) {
    if (!desktop->is_array()) invalid("desktop", "expected a list of windows");
    for (std::size_t i = 0; i < desktop->size(); ++i)
      s.desktop.push_back(desktopWindow((*desktop)[i], "desktop[" + std::to_string(i) + "]", ids));
  }
  if (const json* actions = member(doc, "actions")) {
    if (!actions->is_array()) invalid("actions", "expected a list of actions");
    for (std::size_t i = 0; i < actions->size(); ++i)
      s.actions.push_back(action((*actions)[i], "actions[" + std::to_string(i) + "]", ids));
  }
  if (const json* faults = member(doc, "faults")) {
    if (!faults->is_array()) invalid("faults", "expected a list of faults");
    for (std::size_t i = 0; i < faults->size(); ++i)
      s.faults.push_back(fault((*faults)[i], "faults[" + std::to_string(i) + "]"));
  }
  if (const json* system = member(doc, "system")) s.system = systemSection(*system, "system");
  if (const json* boxes = member(doc, "boxes")) {
    if (!boxes->is_object()) invalid("boxes", "expected an object");
    if (const json* after = member(*boxes, "dismiss_after_ms")) {
      const long long ms = integer(*after, "boxes.dismiss_after_ms", 0);
      if (ms > 0x7FFFFFFF) invalid("boxes.dismiss_after_ms", "is too long");
      s.dismissAfterMs = static_cast<unsigned long>(ms);
    }
  }
  return s;
}

// A static inside a function exists from the first call on, so a section can be registered even
// while other files' globals are still being set up.
std::vector<ScenarioSection>& sections() {
  static std::vector<ScenarioSection> list;
  return list;
}

}  // namespace

// The simulation's own parts that read keys of their own are named here, so that no
// linker can leave one out of a program.
void attachToLayer() {
  // The static's initializer runs once however often this is called, so the entry points can each
  // call it first without installing the hooks again.
  static const bool attached = [] {
    machine::Hooks hooks;
    hooks.injectFault = injectFault;
    hooks.nextActionDue = nextActionDue;
    hooks.deliverDueAction = deliverDueAction;
    hooks.boxDismissAfterMs = boxDismissAfterMs;
    hooks.recordBoxLine = recordBoxLine;
    machine::installHooks(hooks);
    cameras::registerCamerasSection();
    return true;
  }();
  (void)attached;
}

namespace {

// Replaces every part of the scenario, including those the new one leaves out, so nothing of the
// old one lingers. It expects input that has passed all checks. `doc` supplies the registered
// sections' keys and is null on a reset.
void apply(const Scenario& s, const json* doc) {
  installDesktop(s.desktop);
  installActions(s.actions);
  installFaults(s.faults);
  setBoxDismissAfterMs(s.dismissAfterMs);
  machine::installSystem(s.system);
  for (const ScenarioSection& section : sections()) {
    if (doc && doc->contains(section.key)) {
      const std::string part = doc->at(section.key).dump();
      section.apply(&part);
    } else {
      // Called even when the key is absent, so that the section drops what an earlier scenario
      // gave it.
      section.apply(nullptr);
    }
  }
}

}  // namespace

// Runs in two phases: parsing and every section's check come first, and apply() starts only when
// all have agreed. The clock's origin is left alone, so actions whose at_ms has already passed are
// due at once unless restartClock() follows. `error` is written only on failure and may be null.
bool loadScenarioText(const std::string& text, std::string* error) {
  attachToLayer();
  try {
    const json doc = json::parse(text);
    const Scenario s = parse(doc);
    for (const ScenarioSection& section : sections()) {
      if (!doc.contains(section.key)) continue;
      std::string why;
      // The section's key serves as the place in the message, in front of the reason that the
      // section gave.
      if (!section.check(doc.at(section.key).dump(), &why)) invalid(section.key, why);
    }
    apply(s, &doc);
    return true;
  } catch (const Invalid& e) {
    // The order of the handlers matters: json::parse_error derives from std::exception, so the
    // general clause has to stay last for the JSON wording to be used.
    if (error) *error = e.what;
  } catch (const json::parse_error& e) {
    if (error) *error = std::string("not valid JSON (") + e.what() + ")";
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

bool loadScenarioFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The message leaves out the path, which the caller already has.
    if (error) *error = "cannot be read";
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return loadScenarioText(content.str(), error);
}

void resetScenario() {
  attachToLayer();
  apply(Scenario{}, nullptr);
  // Comes after apply(), so that the new origin is taken once the empty scenario is in place.
  restartClock();
}

// Sections are checked and applied in the order of registration. The entry keeps the `key`
// pointer, not a copy of its text, so the string must outlive the program's use of scenarios; a
// literal does. A section added after a load hears of a scenario only at the next load or reset.
void registerScenarioSection(const ScenarioSection& section) { sections().push_back(section); }

}  // namespace quorvel::sim
