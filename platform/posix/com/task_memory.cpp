// CoTaskMemAlloc and friends over the C heap, with a count of the blocks out.
#include "com/task_memory.h"

#include <atomic>
#include <cstdlib>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {
namespace {
std::atomic<long> blocks{0};
}  // namespace

long liveTaskMemoryBlocks() { return blocks.load(); }

}  // namespace quorvel::com

using quorvel::com::blocks;

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  // A zero-byte request still gives a block of its own, which must be freed.
  void* p = std::malloc(cb ? cb : 1);
  if (p) ++blocks;
  return p;
}

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    CoTaskMemFree(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);  // on failure the old block stays, and stays counted
}

void WINAPI CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  --blocks;
  std::free(pv);
}
