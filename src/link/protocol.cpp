#include "link/protocol.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "quorvel/win.h"

int formatAnimLine(char* buffer, int min, int max, int step, unsigned yoyo) {
  return wsprintfA(buffer, "anim %d %d %d %u\r\n", min, max, step, yoyo);
}

int formatCamLine(char* buffer, std::size_t capacity, const CameraPose& pose) {
  // to_chars never looks at the locale, unlike printf's %f, and writes exactly what
  // "%f" would: at least one integer digit, a point, six decimals, "-0.000000".
  const double fields[6] = {pose.x, pose.z, -pose.y, pose.angleA, pose.angleB, pose.angleC};
  char line[camLineLongest];
  char* out = line;
  char* const end = line + sizeof line;
  std::memcpy(out, "cam", 3);
  out += 3;
  for (double value : fields) {
    if (!std::isfinite(value)) return 0;
    *out++ = ' ';
    auto result = std::to_chars(out, end - 2, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return 0;
    out = result.ptr;
  }
  *out++ = '\r';
  *out++ = '\n';
  std::size_t length = static_cast<std::size_t>(out - line);
  if (length + 1 > capacity) return 0;
  std::memcpy(buffer, line, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}
