// quorvel_mkmarker: draws one of our marker designs as a printable image.
#include "designs.h"

#include "../common/cli.h"

#include <cstdio>

using namespace quorvel::tools;

// Lists the design names or draws one design to a file, inside the callback passed to runTool;
// options are read first and drawing comes last.
static const char usage[] =
    "usage: quorvel_mkmarker --design NAME --out FILE [--size PIXELS]\n"
    "       quorvel_mkmarker --list\n"
    "\n"
    "Draws a square marker: a black border a quarter of the side wide on each\n"
    "side around the design's inner pattern, black on white, one grey channel.\n"
    "\n"
    "  --design NAME   the design to draw (see --list)\n"
    "  --out FILE      output image, .png, .pgm or .ppm\n"
    "  --size PIXELS   side length, a multiple of 32 (default 512)\n"
    "  --list          print the design names, one per line\n";

int main(int argc, char** argv) {
  return runTool("quorvel_mkmarker", usage, argc, argv, {"list"}, [](Args& args) {
    if (args.has("list")) {
      // Only list has been read here, so --design or --size beside it is left over as unused.
      args.rejectUnused();
      for (const std::string& name : markerDesigns()) std::printf("%s\n", name.c_str());
      return;
    }
    const std::string design = args.text("design");
    const std::string out = args.text("out");
    const int size = args.integer("size", 512);
    args.rejectUnused();
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    // The marker is drawn before writeImage is entered, so a size such as 500 (500 % 32 = 20)
    // throws with nothing written.
    writeImage(out, drawMarker(design, size));
  });
}
