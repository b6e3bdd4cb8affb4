// Evidence for tests: when QUORVEL_TRACE names a file, the layer appends one line per
// notable event to it, whole lines only, flushed as written, from any thread. At
// process exit the last line of the COM runtime is "com live <N>", the objects still
// alive. The line formats are listed in docs/scenario.md.
#pragma once

#include <string>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {

// Opens the trace on first use and arranges the closing line; later calls cost an
// atomic read.
void startTrace();
// Sends the trace to another file from now on, for tests that read their own; an
// empty path stops tracing.
void traceTo(const std::string& path);
// True when a trace file is being written; lets callers skip building lines.
bool tracing();
// Appends `line` and a newline. No-op without a trace.
void trace(const std::string& line);

// "80004005": eight lowercase hexadecimal digits, as the tool's boxes show results.
std::string hexResult(HRESULT hr);

}  // namespace quorvel::com
