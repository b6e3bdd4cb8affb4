// quorvel_mkpatt: turns a marker image into a pattern file the detector loads.
#include "../common/cli.h"
#include "../common/image.h"
#include "../common/pattern.h"

#include <cstdio>

using namespace quorvel::tools;

static const char usage[] =
    "usage: quorvel_mkpatt [--quiet] IMAGE PATTERN\n"
    "\n"
    "Reads IMAGE (PNG, PGM or PPM) as the whole printed square, with a black\n"
    "border a quarter of the side wide on each side, upright as it should be\n"
    "seen. Samples the inner half into 16 x 16 blue, green, red values as the\n"
    "detector sees such a marker face-on, and writes PATTERN with the four\n"
    "orientations (each block a quarter turn counter-clockwise of the one before).\n"
    "\n"
    "It then prints how ambiguous the pattern is: the best correlation with\n"
    "itself of its other three turns (the detector could take the marker the\n"
    "wrong way up) and of its mirror image in any turn (a mirrored print, or the\n"
    "marker seen through glass, could be taken for it). The detector accepts a\n"
    "match of 0.5, and a real view scores within about 0.1 of these values, so\n"
    "above 0.4 it warns (on standard error, also with --quiet).\n"
    "\n"
    "  --quiet   print nothing on success\n";

int main(int argc, char** argv) {
  return runTool("quorvel_mkpatt", usage, argc, argv, {"quiet"}, [](Args& args) {
    const bool quiet = args.has("quiet");
    args.rejectUnused();
    if (args.positional().size() != 2) throw UsageError("expected an input image and an output pattern file");
    const Image marker = readImage(args.positional()[0]);
    // Only a warning, because samplePattern takes span and sample count separately for each axis:
    // a 200 x 100 image still gives 16 x 16 cells, each about 6.2 pixels wide and 3.1 high.
    if (marker.width != marker.height)
      std::fprintf(stderr, "quorvel_mkpatt: warning: %s is %d x %d, not square\n", args.positional()[0].c_str(),
                   marker.width, marker.height);
    // Block 0 is the sampled block itself, which is why pattern[0] can serve as the upright one
    // below.
    const PatternFile pattern = orientations(samplePattern(marker));
    // Written before the pattern is scored, so an ambiguous one still leaves its file behind. A
    // failed write throws, and then no score is printed.
    writePatternFile(args.positional()[1], pattern);
    const Ambiguity a = patternAmbiguity(pattern[0]);
    if (!quiet)
      std::printf("%s: ambiguity %.3f (other turns %.3f, mirror image %.3f)\n", args.positional()[1].c_str(), a.worst(),
                  a.turn, a.mirror);
    // The test is strict, so a score equal to the limit passes. With turn 0.31 and mirror 0.46,
    // worst() is 0.46 and the text names the mirror image, as it also does on a tie.
    if (a.worst() > ambiguityLimit)
      std::fprintf(stderr,
                   "quorvel_mkpatt: warning: %s is ambiguous: %s matches it at %.3f, above %.1f; the detector "
                   "accepts 0.5\n",
                   args.positional()[1].c_str(), a.mirror >= a.turn ? "its mirror image" : "another turn of it",
                   a.worst(), ambiguityLimit);
  });
}
