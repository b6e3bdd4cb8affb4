// quorvel_mkboard: draws the calibration board (or one of its markers) for printing.
#include "board/board.h"

#include "../common/cli.h"
#include "../common/image.h"

#include <cstdio>

using namespace quorvel::tools;
namespace board = quorvel::board;

static const char usage[] =
    "usage: quorvel_mkboard --out FILE [--pixels-per-unit N] [--marker INDEX]\n"
    "       quorvel_mkboard --print-size\n"
    "\n"
    "Draws the calibration board: 6 x 4 markers of our own codes on a white sheet,\n"
    "black on white, one grey channel. A unit is 1/32 of a marker's side; printed\n"
    "at its exact size the sheet is 277.5 x 187.5 mm with 30 mm markers.\n"
    "\n"
    "  --out FILE            output image, .png, .pgm or .ppm\n"
    "  --pixels-per-unit N   resolution, 1 to 64 (default 10: 2960 x 2000 pixels)\n"
    "  --marker INDEX        draw only marker INDEX (0 to 23, row by row from the top left)\n"
    "  --print-size          print the sheet's size for img2pdf --imgsize, in mm\n";

int main(int argc, char** argv) {
  return runTool("quorvel_mkboard", usage, argc, argv, {"print-size"}, [](Args& args) {
    // This mode needs no --out. Because rejectUnused runs before any other getter, combining
    // --print-size with another option is an error.
    if (args.has("print-size")) {
      args.rejectUnused();
      std::printf("%gmmx%gmm\n", board::sheetWidthMm, board::sheetHeightMm);
      return;
    }
    const std::string out = args.text("out");
    const int scale = args.integer("pixels-per-unit", 10);
    // An absent --marker and "--marker 0" both give index 0, so has is what tells the whole board
    // from the first marker.
    const bool one = args.has("marker");
    const int index = args.integer("marker", 0);
    // This must follow the last getter: an option first queried below this line would be reported
    // as unknown.
    args.rejectUnused();
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    if (scale < 1 || scale > 64) throw UsageError("--pixels-per-unit goes from 1 to 64");
    if (one && (index < 0 || index >= board::markerCount))
      throw UsageError("--marker goes from 0 to " + std::to_string(board::markerCount - 1));
    const board::Picture picture = one ? board::drawMarker(index, scale) : board::drawBoard(scale);
    // The picture's buffer replaces the one allocated here, so it must hold width * height bytes,
    // one per pixel, without row padding.
    Image image(picture.width, picture.height, 1);
    image.pixels = picture.pixels;
    // For a .ppm name writeImage repeats the grey channel into three.
    writeImage(out, image);
  });
}
