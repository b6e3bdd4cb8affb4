#include "dshow/streaming_thread.h"

#include <algorithm>

namespace quorvel::dshow {

using SteadyClock = std::chrono::steady_clock;

void StreamingThread::start(const std::vector<StreamSource*>& sources, SteadyClock::time_point runStart) {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    clocks_.clear();
    for (StreamSource* source : sources) {
      const double fps = source->framesPerSecond() > 0 ? source->framesPerSecond() : 30.0;
      clocks_.push_back(Clock{source, runStart,
                              runStart + std::chrono::milliseconds(std::max(source->firstFrameDelayMs(), 0)),
                              std::chrono::duration<double>(1.0 / fps)});
    }
  }
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { loop(); });
}

void StreamingThread::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  clocks_.clear();
}

void StreamingThread::forget(StreamSource* source) {
  clocks_.erase(std::remove_if(clocks_.begin(), clocks_.end(), [&](const Clock& c) { return c.source == source; }),
                clocks_.end());
}

void StreamingThread::loop() {
  // With no source left the thread idles until it is stopped; a second apart is as good
  // as forever then.
  constexpr auto idle = std::chrono::seconds(1);
  for (;;) {
    SteadyClock::time_point wakeAt;
    {
      std::lock_guard<std::recursive_mutex> lock(streamLock_);
      wakeAt = SteadyClock::now() + idle;
      for (const Clock& c : clocks_) wakeAt = std::min(wakeAt, c.due());
    }
    {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      if (wake_.wait_until(lock, wakeAt, [this] { return stopping_; })) return;
    }
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    const SteadyClock::time_point now = SteadyClock::now();
    for (Clock& c : clocks_) {
      if (c.due() > now) continue;
      const long long index = c.next;
      c.source->produceFrame(index, std::chrono::duration<double>(c.due() - c.runStart).count());
      // A live camera does not queue frames it could not deliver in time: when the
      // thread has fallen more than a frame behind, the missed ones are dropped.
      ++c.next;
      while (c.due() + std::chrono::duration_cast<SteadyClock::duration>(c.period) <= SteadyClock::now()) ++c.next;
    }
  }
}

}  // namespace quorvel::dshow
