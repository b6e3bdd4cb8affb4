// The tool's own log, for a user whose video or tracking misbehaves: off unless
// Quorvel.ini has a [LOG] section with file=<path> (relative to the tool's folder).
// Each line starts with the seconds since start-up. What it holds: the start, the
// key path and camera at each graph, the camera's format and rate, every box's text,
// and once a minute (and at the end) the counts of ticks, cam lines, lines that saw
// the marker and compositions. Without the key nothing is written anywhere.
#pragma once

// What the minute's line reports, counted whether or not the log is open.
struct RunCounts {
  unsigned long ticks;         // frame ticks that had a frame to work on
  unsigned long camLines;      // cam lines sent
  unsigned long seenLines;     // of them, the marker's pose rather than the fixed one
  unsigned long compositions;  // pictures of the software colour key shown
  long long composeMicros;     // the UI thread's time in the software key's timer work
};

extern RunCounts runCounts;

// Reads [LOG] from .\Quorvel.ini and opens the file for appending; 1 when open.
int openRunLog();
// The counts a last time, then closed. Nothing happens when it was never opened.
void closeRunLog();
int runLogOpen();

// One line, when the log is open.
void logLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// From the frame tick: the counts' line, when a minute has passed since the last.
void logCountsWhenDue();
