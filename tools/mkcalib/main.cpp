// quorvel_mkcalib: writes a camera parameter file from intrinsics, or prints one.
#include "../common/cli.h"

#include <AR/param.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

using namespace quorvel::tools;

static const char usage[] =
    "usage: quorvel_mkcalib --size WxH --fx FX --fy FY --cx CX --cy CY\n"
    "                       [--skew S] [--dist X0,Y0,F,S] --out FILE\n"
    "       quorvel_mkcalib --print FILE\n"
    "\n"
    "Writes one camera parameter record (136 bytes, big-endian) for a camera of\n"
    "the given image size, focal lengths and principal point, in pixels.\n"
    "\n"
    "  --dist X0,Y0,F,S  the distortion factors: centre of distortion (X0, Y0),\n"
    "                    factor F (applied as F * 1e-8 per squared pixel) and\n"
    "                    scale S. Default: CX,CY,0,1, which is no distortion.\n"
    "  --skew S          the skew term of the camera matrix (default 0)\n"
    "  --print FILE      print the first record of FILE instead\n";

// The shortest text that reads back as the same double.
static std::string exact(double v) {
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices. to_chars adds no terminator, hence the string built from the end pointer.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

static void printParam(const char* path) {
  ARParam param;
  if (arParamLoad(path, 1, &param) < 0)
    throw std::runtime_error(std::string(path) + ": not a camera parameter file (missing or shorter than 136 bytes)");
  std::printf("size  %d x %d\n", param.xsize, param.ysize);
  // The strings from exact are temporaries that live until the printf call is over, so their c_str
  // pointers stay valid for it.
  for (int r = 0; r < 3; ++r)
    std::printf("mat   %-12s %-12s %-12s %s\n", exact(param.mat[r][0]).c_str(), exact(param.mat[r][1]).c_str(),
                exact(param.mat[r][2]).c_str(), exact(param.mat[r][3]).c_str());
  std::printf("dist  x0 %s  y0 %s  f %s  s %s\n", exact(param.dist_factor[0]).c_str(),
              exact(param.dist_factor[1]).c_str(), exact(param.dist_factor[2]).c_str(),
              exact(param.dist_factor[3]).c_str());

  // Opening at the end makes tellg return the file size. One record is two 4-byte sizes, 12 matrix
  // doubles and 4 distortion doubles: 8 + 96 + 32 = 136 bytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<long long>(in.tellg());
  if (bytes > 136) std::printf("(%lld more bytes after the first record)\n", bytes - 136);
}

int main(int argc, char** argv) {
  return runTool("quorvel_mkcalib", usage, argc, argv, {}, [](Args& args) {
    // No flags are declared for this tool, so --print takes the file name as its value. Options
    // for writing are refused beside it, as rejectUnused runs before they are queried.
    if (args.has("print")) {
      const std::string path = args.text("print");
      args.rejectUnused();
      printParam(path.c_str());
      return;
    }
    const auto [width, height] = parseSize("--size", args.text("size"));
    const double fx = args.number("fx");
    const double fy = args.number("fy");
    const double cx = args.number("cx");
    const double cy = args.number("cy");
    const double skew = args.number("skew", 0.0);
    // Built after cx and cy are read, since they serve as the default centre; --dist replaces all
    // four values at once.
    std::vector<double> dist = {cx, cy, 0.0, 1.0};
    if (args.has("dist")) dist = args.numbers("dist", 4);
    const std::string out = args.text("out");
    args.rejectUnused();
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    // parseNumber has already refused NaN and infinity, so a plain comparison is enough here.
    if (fx <= 0 || fy <= 0) throw UsageError("focal lengths must be positive");
    if (dist[3] <= 0) throw UsageError("--dist: the scale S must be positive");

    ARParam param{};
    param.xsize = width;
    param.ysize = height;
    // A point (X, Y, Z) in camera coordinates lands at x = (fx * X + skew * Y + cx * Z) / Z. With
    // fx 800, cx 320 and no skew, X = 1 at Z = 10 gives (800 + 3200) / 10 = 400.
    const double mat[3][4] = {{fx, skew, cx, 0.0}, {0.0, fy, cy, 0.0}, {0.0, 0.0, 1.0, 0.0}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) param.mat[r][c] = mat[r][c];
    for (int i = 0; i < 4; ++i) param.dist_factor[i] = dist[i];
    // A failed save is no usage error, so it throws runtime_error and the tool exits with 1
    // instead of 2.
    if (arParamSave(out.c_str(), 1, &param) < 0) throw std::runtime_error(out + ": cannot write the file");
  });
}
