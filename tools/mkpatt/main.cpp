// quorvel_mkpatt: turns a marker image into a pattern file the detector loads.
#include "../common/cli.h"
#include "../common/image.h"
#include "../common/pattern.h"

#include <algorithm>
#include <cstdio>

using namespace quorvel::tools;

// Samples one image into a 16 x 16 pattern, expands it to four turns, writes them, then scores how
// alike they are. The score is only a report: it comes after the file is written and changes
// nothing in it.
static const char usage[] =
    "usage: quorvel_mkpatt [--quiet] IMAGE PATTERN\n"
    "\n"
    "Reads IMAGE (PNG, PGM or PPM) as the whole printed square, with a black\n"
    "border a quarter of the side wide on each side, upright as it should be\n"
    "seen. Samples the inner half into 16 x 16 blue, green, red values as the\n"
    "detector sees such a marker face-on, and writes PATTERN with the four\n"
    "orientations (each block a quarter turn counter-clockwise of the one before).\n"
    "\n"
    "It then prints how alike the orientations are: the highest correlation\n"
    "between two different turns. Values near 1 mean the detector cannot tell\n"
    "which way up the marker is.\n"
    "\n"
    "  --quiet   print nothing on success\n";

int main(int argc, char** argv) {
  return runTool("quorvel_mkpatt", usage, argc, argv, {"quiet"}, [](Args& args) {
    const bool quiet = args.has("quiet");
    args.rejectUnused();
    if (args.positional().size() != 2) throw UsageError("expected an input image and an output pattern file");
    const Image marker = readImage(args.positional()[0]);
    // A non-square image only draws a warning on stderr, even with --quiet, and is still sampled.
    if (marker.width != marker.height)
      std::fprintf(stderr, "quorvel_mkpatt: warning: %s is %d x %d, not square\n", args.positional()[0].c_str(),
                   marker.width, marker.height);
    const PatternFile pattern = orientations(samplePattern(marker));
    writePatternFile(args.positional()[1], pattern);
    if (!quiet) {
      double worst = -1;
      // Comparing turn 0 with the other three covers all six pairs, since the correlation depends
      // only on the relative turn: 1 against 3 is a half turn, just like 0 against 2.
      for (int h = 1; h < 4; ++h) worst = std::max(worst, patternCorrelation(pattern[0], pattern[h]));
      std::printf("%s: highest correlation between orientations %.3f\n", args.positional()[1].c_str(), worst);
    }
  });
}
