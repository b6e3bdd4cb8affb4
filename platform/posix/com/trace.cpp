// The trace file. It is opened for appending, so that several processes of one test
// (or a test and the program it runs) can share one file, and each line goes out in
// one write so that lines from different threads never mix.
#include "com/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "com/object.h"

namespace quorvel::com {
namespace {

struct TraceFile {
  std::once_flag fromEnvironment;
  std::once_flag closingLine;
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::atomic<bool> active{false};
};

TraceFile& traceFile() {
  static TraceFile* t = new TraceFile;  // outlives every static destructor that may trace
  return *t;
}

void writeClosingLine() { trace("com live " + std::to_string(liveObjects())); }

void open(TraceFile& t, const std::string& path) {
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.file) std::fclose(t.file);
  t.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  t.active = t.file != nullptr;
  if (t.file) std::call_once(t.closingLine, [] { std::atexit(writeClosingLine); });
}

}  // namespace

void startTrace() {
  TraceFile& t = traceFile();
  std::call_once(t.fromEnvironment, [&t] {
    const char* path = std::getenv("QUORVEL_TRACE");
    if (path && *path) open(t, path);
  });
}

void traceTo(const std::string& path) {
  startTrace();
  open(traceFile(), path);
}

bool tracing() {
  startTrace();
  return traceFile().active.load();
}

void trace(const std::string& line) {
  if (!tracing()) return;
  TraceFile& t = traceFile();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.file) return;
  const std::string whole = line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), t.file);
  std::fflush(t.file);
}

std::string hexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<ULONG>(hr)));
  return text;
}

}  // namespace quorvel::com
