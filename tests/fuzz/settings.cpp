// The tool's settings reader on any Quorvel.ini. No script is connected, so a file
// that reads well ends at the anim line's send, with that box: the width it took
// must then be one the tracker can use.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "lifecycle/app_state.h"
#include "quorvel/sim.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool inScratch = chdir(fuzz::scratchDir().c_str()) == 0;
  if (!inScratch) fuzz::broken("cannot enter the scratch folder");
  fuzz::writeScratchFile("Quorvel.ini", data, size);
  quorvel::sim::clearBoxLines();
  std::memset(&appState.settings, 0, sizeof appState.settings);
  if (readSettings() != 0) fuzz::broken("the anim line was sent without a script");
  const auto boxes = quorvel::sim::boxLines();
  if (boxes.empty()) fuzz::broken("a failure without a box");
  if (boxes.back() == "[Quorvel] can not setup animation") {
    const double width = appState.settings.markerWidth;
    if (!(width > 0.0) || !std::isfinite(width)) fuzz::broken("an unusable width was taken");
    if (std::strlen(appState.settings.patternPath) > 259) fuzz::broken("pattern path too long");
  }
  return 0;
}
