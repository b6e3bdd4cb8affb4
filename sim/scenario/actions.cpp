// The user's actions, each due at_ms after the clock's origin and delivered in time
// order by whichever message loop retrieves next. Each acts as a user would: on the
// window in front, and not at all on a window that takes no input.
#include "scenario/actions.h"

#include <algorithm>

#include "cameras/camera_list.h"
#include "quorvel/machine/driver.h"
#include "quorvel/sim.h"
#include "scenario/desktop.h"
#include "scenario/scenario.h"
#include "scenario/screenshot.h"

namespace quorvel::sim {
namespace {

struct Schedule {
  std::vector<Action> actions;
  std::size_t next = 0;
  Clock::time_point origin = Clock::now();
};

Schedule& schedule() {
  static Schedule s;
  return s;
}

Clock::time_point dueTime(const Action& a) { return schedule().origin + std::chrono::milliseconds(a.atMs); }

bool reachable(HWND window) { return window && IsWindowVisible(window) && ui::acceptsInput(window); }

void click(HWND control) {
  if (!reachable(control)) return;
  ui::postInput(control, WM_LBUTTONDOWN, 0x0001 /* MK_LBUTTON */, 0);
  ui::postInput(control, WM_LBUTTONUP, 0, 0);
}

void perform(const Action& a) {
  const HWND dialog = ui::toolDialog();
  switch (a.kind) {
    case ActionKind::command:
      if (dialog) click(ui::childWithId(dialog, static_cast<int>(a.number)));
      break;
    case ActionKind::select:
    case ActionKind::notify: {
      // The camera list is the dialog's combobox, whatever its id.
      HWND list = dialog ? ui::firstChildOfClass(dialog, "ComboBox") : nullptr;
      if (!reachable(list)) break;
      ui::postInput(list, a.kind == ActionKind::select ? ui::simSelectMessage : ui::simNotifyMessage,
                    static_cast<WPARAM>(a.number), 0);
      break;
    }
    case ActionKind::key: {
      // Keys go to the focus of the window in front: an open box before the dialog.
      const HWND active = ui::activeWindow();
      const HWND focus = active ? ui::focusWithin(active) : nullptr;
      if (!focus || !ui::acceptsInput(focus)) break;
      if (a.alt)
        ui::postInput(focus, WM_SYSKEYDOWN, a.virtualKey, 0x20000000 /* Alt held */);
      else
        ui::postInput(focus, WM_KEYDOWN, a.virtualKey, 0);
      break;
    }
    case ActionKind::close:
      if (reachable(dialog)) ui::postInput(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case ActionKind::move:
      if (HWND w = desktopWindowById(a.target))
        ui::moveForeignWindow(w, RECT{static_cast<LONG>(a.rect[0]), static_cast<LONG>(a.rect[1]),
                                      static_cast<LONG>(a.rect[2]), static_cast<LONG>(a.rect[3])});
      break;
    case ActionKind::destroy:
      if (HWND w = desktopWindowById(a.target)) ui::destroyForeignWindow(w);
      break;
    case ActionKind::screenshot:
      if (a.crop)
        saveScreenshot(a.target, a.rect);
      else
        saveScreenshot(a.target);
      break;
    case ActionKind::light:
      cameras::changeLight(static_cast<std::size_t>(a.number), a.target);
      break;
  }
}

}  // namespace

void installActions(std::vector<Action> actions) {
  // Actions of the same time keep the order the scenario lists them in.
  std::stable_sort(actions.begin(), actions.end(), [](const Action& x, const Action& y) { return x.atMs < y.atMs; });
  schedule().actions = std::move(actions);
  schedule().next = 0;
}

std::optional<Clock::time_point> nextActionDue() {
  const Schedule& s = schedule();
  if (s.next >= s.actions.size()) return std::nullopt;
  return dueTime(s.actions[s.next]);
}

bool deliverDueAction(Clock::time_point now) {
  Schedule& s = schedule();
  if (s.next >= s.actions.size() || dueTime(s.actions[s.next]) > now) return false;
  const Action a = s.actions[s.next++];
  perform(a);
  return true;
}

void restartClock() {
  attachToLayer();
  schedule().origin = Clock::now();
}

}  // namespace quorvel::sim
