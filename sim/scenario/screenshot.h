// What the user sees, saved as a picture: the demo's proof of where the camera shows.
#pragma once

#include <array>
#include <string>

namespace quorvel::sim {

// The whole screen as the user sees it, or the part of it inside `rect` (left, top,
// right, bottom), written as PNG, PPM or PGM by the file's extension (PNG for any
// other); a file that cannot be written says so on standard error and the run goes on.
void saveScreenshot(const std::string& path);
void saveScreenshot(const std::string& path, const std::array<long, 4>& rect);

}  // namespace quorvel::sim
