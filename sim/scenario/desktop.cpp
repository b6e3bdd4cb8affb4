// The other programs' windows: made as another process's windows of the desktop,
// in the scenario's Z-order, and known to the actions by their ids.
#include "scenario/desktop.h"

#include <map>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/screen.h"

namespace quorvel::sim {
namespace {

std::vector<HWND>& topLevel() {
  static std::vector<HWND> list;
  return list;
}

std::map<std::string, HWND>& byId() {
  static std::map<std::string, HWND> ids;
  return ids;
}

HWND make(HWND parent, const DesktopWindow& w) {
  const RECT r{static_cast<LONG>(w.rect[0]), static_cast<LONG>(w.rect[1]), static_cast<LONG>(w.rect[2]),
               static_cast<LONG>(w.rect[3])};
  HWND handle = ui::createForeignWindow(parent, w.className, w.title, r);
  if (!w.id.empty()) byId()[w.id] = handle;
  if (w.paint.hasFill || !w.paint.shapes.empty() || w.paint.draw) machine::setWindowPaint(handle, w.paint);
  for (const DesktopWindow& child : w.children) make(handle, child);
  return handle;
}

}  // namespace

void installDesktop(const std::vector<DesktopWindow>& windows) {
  for (HWND handle : topLevel()) ui::destroyForeignWindow(handle);
  topLevel().clear();
  byId().clear();
  for (const DesktopWindow& w : windows) topLevel().push_back(make(GetDesktopWindow(), w));
}

HWND desktopWindowById(const std::string& id) {
  auto it = byId().find(id);
  return it != byId().end() && IsWindow(it->second) ? it->second : nullptr;
}

}  // namespace quorvel::sim
