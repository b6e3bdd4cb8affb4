// What the user sees, saved as a picture: the demo's proof of where the camera shows.
#pragma once

#include <string>

namespace quorvel::sim {

// The whole screen as the user sees it, written as a PNG; a file that cannot be
// written says so on standard error and the run goes on.
void saveScreenshot(const std::string& path);

}  // namespace quorvel::sim
