// The truth log: one line per rendered frame with where the marker really was, for
// the live demo and the tests to hold the tool's pose against.
#pragma once

#include <cstdio>
#include <string>

namespace quorvel::cameras {

class TruthLog {
 public:
  // Appends to `path`; an empty path logs nothing. A file that cannot be opened
  // is noted once on standard error and then left alone.
  explicit TruthLog(const std::string& path);
  ~TruthLog();
  TruthLog(const TruthLog&) = delete;
  TruthLog& operator=(const TruthLog&) = delete;

  // `<unix seconds.mmm> <index> <visible> <conv, 12 numbers rows first>`; a frame
  // without a marker logs visible 0 and twelve zeros.
  void write(long long index, bool visible, const double conv[3][4]);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace quorvel::cameras
