// Builds and teardowns can show boxes, and a box runs its own message loop in which
// the user's next command is handled. These two facts let that command see that a
// build or teardown is under way, and let a build notice that the graph it was
// working on was torn down meanwhile.
#pragma once

namespace graph_guard_detail {
inline int busyDepth = 0;
inline unsigned teardowns = 0;
}  // namespace graph_guard_detail

// Held for the length of one build or teardown.
class GraphGuard {
 public:
  GraphGuard() : teardownsAtStart_(graph_guard_detail::teardowns) { ++graph_guard_detail::busyDepth; }
  ~GraphGuard() { --graph_guard_detail::busyDepth; }
  GraphGuard(const GraphGuard&) = delete;
  GraphGuard& operator=(const GraphGuard&) = delete;

  bool graphChanged() const { return graph_guard_detail::teardowns != teardownsAtStart_; }

 private:
  unsigned teardownsAtStart_;
};

inline bool graphBusy() { return graph_guard_detail::busyDepth > 0; }
inline void noteGraphTornDown() { ++graph_guard_detail::teardowns; }
