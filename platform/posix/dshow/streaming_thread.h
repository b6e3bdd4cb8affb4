// The one thread of a running graph that carries frames. Each source filter (a
// camera) says how often it has a frame; the thread wakes when the next one is due and
// lets the source push it downstream while it holds the graph's stream lock, so no
// connection or filter changes under a sample in flight.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::dshow {

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual double framesPerSecond() const = 0;
  // Time from Run to the first frame.
  virtual int firstFrameDelayMs() const = 0;
  // Frame `index`, due `seconds` after Run: render it and deliver it. Called on the
  // streaming thread with the stream lock held.
  virtual void produceFrame(long long index, double seconds) = 0;
};

class StreamingThread {
 public:
  explicit StreamingThread(std::recursive_mutex& streamLock) : streamLock_(streamLock) {}
  ~StreamingThread() { stop(); }
  StreamingThread(const StreamingThread&) = delete;
  StreamingThread& operator=(const StreamingThread&) = delete;

  // Starts the clock at `runStart`. Does nothing when already running.
  void start(const std::vector<StreamSource*>& sources, std::chrono::steady_clock::time_point runStart);
  // Returns once the thread has ended; no frame is being delivered after that. Must not
  // be called with the stream lock held.
  void stop();
  // A source leaves the graph while it runs. The caller holds the stream lock.
  void forget(StreamSource* source);
  bool running() const { return thread_.joinable(); }

 private:
  struct Clock {
    StreamSource* source;
    std::chrono::steady_clock::time_point runStart;
    std::chrono::steady_clock::time_point first;  // when frame 0 is due
    std::chrono::duration<double> period;
    long long next = 0;
    std::chrono::steady_clock::time_point due() const {
      return first +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * static_cast<double>(next));
    }
  };
  void loop();

  std::recursive_mutex& streamLock_;
  std::vector<Clock> clocks_;  // guarded by streamLock_
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by wakeMutex_
  std::thread thread_;
};

}  // namespace quorvel::dshow
