/*
 * Every line goes through logLine, which does nothing while logFile is null, so callers need not
 * check first. openRunLog sets the start times before writing its own first line, and the counts
 * are running totals since that call, not figures per minute.
 */
#include "lifecycle/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "quorvel/win.h"
#include "quorvel_version.h"

RunCounts runCounts;

namespace {

constexpr const char settingsFile[] = ".\\Quorvel.ini";
constexpr DWORD countsPeriodMs = 60000;

std::FILE* logFile = nullptr;
DWORD openedAt = 0;
DWORD countsAt = 0;

void writeCounts(const char* when) {
  logLine("counts (%s): %lu ticks, %lu cam lines, %lu with the marker seen, %lu compositions in %lld ms", when,
          runCounts.ticks, runCounts.camLines, runCounts.seenLines, runCounts.compositions,
          runCounts.composeMicros / 1000);
}

}  // namespace

int openRunLog() {
  // Done before any return, so the counts start at zero even when no log is opened.
  runCounts = RunCounts{};
  if (logFile) return 1;
  char path[MAX_PATH];
  if (GetPrivateProfileStringA("LOG", "file", nullptr, path, sizeof path, settingsFile) == 0) return 0;
  logFile = std::fopen(path, "a");
  if (!logFile) return 0;
  openedAt = GetTickCount();
  countsAt = openedAt;
  char date[64] = "";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", local);
  OSVERSIONINFOA version;
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) version.dwMajorVersion = version.dwMinorVersion = version.dwBuildNumber = 0;
  logLine("Quorvel %s started %s, %d-bit, Windows %lu.%lu.%lu", QUORVEL_VERSION, date,
          static_cast<int>(sizeof(void*) * 8), static_cast<unsigned long>(version.dwMajorVersion),
          static_cast<unsigned long>(version.dwMinorVersion), static_cast<unsigned long>(version.dwBuildNumber));
  return 1;
}

void closeRunLog() {
  if (!logFile) return;
  // Must come before the handle is cleared, or logLine would drop it.
  writeCounts("at the end");
  std::fclose(logFile);
  logFile = nullptr;
}

int runLogOpen() { return logFile != nullptr; }

void logLine(const char* format, ...) {
  if (!logFile) return;
  // Unsigned subtraction stays right when GetTickCount wraps after about 49.7 days; 61005 ms is
  // written as 61.005.
  const DWORD since = GetTickCount() - openedAt;
  std::fprintf(logFile, "%7lu.%03lu ", static_cast<unsigned long>(since / 1000),
               static_cast<unsigned long>(since % 1000));
  std::va_list args;
  va_start(args, format);
  std::vfprintf(logFile, format, args);
  va_end(args);
  std::fputc('\n', logFile);
  // A line is on disk as soon as it is written: the log is read after a crash too.
  std::fflush(logFile);
}

void logCountsWhenDue() {
  if (!logFile || GetTickCount() - countsAt < countsPeriodMs) return;
  // The next minute runs from this write, so a late tick causes no burst of catch-up lines.
  countsAt = GetTickCount();
  writeCounts("this minute's total so far");
}
