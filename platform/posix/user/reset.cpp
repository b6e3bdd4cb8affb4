/*
 * Clears the user interface from the outside in: top-level windows, then whatever windows remain,
 * then the classes, and last the queue, so that nothing posted while windows were being destroyed
 * survives.
 */
#include "user/reset.h"

#include <cstdio>

#include "user/message_queue.h"
#include "user/window_table.h"

namespace quorvel::ui {

void resetUserInterface() {
  for (HWND handle : allWindows()) {
    Window* w = findWindow(handle);
    if (w && !w->foreign && !(w->style & WS_CHILD)) DestroyWindow(handle);
  }
  // Listed afresh, since the first pass changed the table; this one takes remaining children, such
  // as those under a foreign window.
  for (HWND handle : allWindows()) {
    Window* w = findWindow(handle);
    if (w && !w->foreign) DestroyWindow(handle);
  }
  char name[256];
  for (;;) {
    // Classes go one by one: unregistering changes the list.
    bool removed = false;
    for (ATOM atom = 0xC000; atom < 0xC400 && !removed; ++atom)
      if (auto c = findClass(MAKEINTATOM(atom)); c && !c->predefined) {
        std::snprintf(name, sizeof name, "%s", c->name.c_str());
        removed = UnregisterClassA(name, nullptr);
      }
    if (!removed) break;
  }
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->posted.clear();
    queue->quitPending = false;
  }
  queue->input.clear();
  queue->timers.clear();
  SetFocus(nullptr);
}

}  // namespace quorvel::ui
