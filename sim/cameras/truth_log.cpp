#include "cameras/truth_log.h"

#include <chrono>

namespace quorvel::cameras {

TruthLog::TruthLog(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) std::fprintf(stderr, "quorvel: truth log %s cannot be opened\n", path.c_str());
}

TruthLog::~TruthLog() {
  if (file_) std::fclose(file_);
}

void TruthLog::write(long long index, bool visible, const double conv[3][4]) {
  if (!file_) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  char line[512];
  int n = std::snprintf(line, sizeof line, "%lld.%03lld %lld %d", ms / 1000, ms % 1000, index, visible ? 1 : 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) n += std::snprintf(line + n, sizeof line - n, " %.6f", conv[r][c]);
  line[n++] = '\n';
  // One write per line, flushed at once, so a reader tailing the file never sees
  // half a line from us.
  std::fwrite(line, 1, static_cast<std::size_t>(n), file_);
  std::fflush(file_);
}

}  // namespace quorvel::cameras
