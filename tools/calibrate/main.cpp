// quorvel_calibrate: photos of the calibration board to a camera parameter file.
#include "calibrate.h"
#include "photo_files.h"

#include "common/cli.h"

#include <AR/param.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvel::tools;
using namespace quorvel::calib;

// runTool prints this text for --help. The defaults it names, camera_para.dat and centre, are
// written again in main's args.text calls, so a change has to be made in both places.
static const char usage[] =
    "usage: quorvel_calibrate [--out FILE] [--scale centre|frame] [--quiet] PHOTO_OR_FOLDER...\n"
    "\n"
    "Estimates the camera from photos of the calibration board (board.pdf, printed\n"
    "flat): its focal lengths, principal point and lens distortion, and writes them\n"
    "as a camera parameter file for photos' frame size.\n"
    "\n"
    "Photos are PNG, JPEG, PGM or PPM files, all of the frame size the tracker will\n"
    "use; a folder stands for every such file in it. Take 10 to 20, with the board\n"
    "tilted 20 to 45 degrees toward different sides and reaching into every corner\n"
    "of the frame.\n"
    "\n"
    "  --out FILE   the camera parameter file to write (default camera_para.dat)\n"
    "  --scale centre|frame\n"
    "               the lens model's scale, which photos leave open: centre (the\n"
    "               default) makes the tracker's distances exact in the middle of\n"
    "               the frame; frame spreads its error evenly over the whole frame\n"
    "  --quiet      print only warnings and the outcome\n"
    "\n"
    "Exit code 0 when the file was written, 1 when the photos cannot be trusted\n"
    "(the reason is printed) or cannot be read, 2 for a bad command line.\n";

namespace {

// A photo's name without its folder; both separators, since a Windows user names
// folders with backslashes.
std::string photoName(const std::string& path) {
  // The cut falls at whichever separator comes last, so shots\day1/a.png gives a.png. A path
  // without one is already a bare name, and one ending in a separator gives an empty string.
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the separator, so /a.png gives / rather than an empty string, and folder plus photoName
// spells the path again. A bare name gives a dot for the current folder.
std::string photoFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

// Prints the photo table first and then the fitted values, both only without --quiet. main calls
// it before it looks at the refusal, so the notes on the photos are out even when no file gets
// written.
void printReport(const Calibration& c, bool wholeFrame, bool quiet) {
  if (!quiet) {
    // Full paths push the columns apart, so the table names photos and their folders
    // come once above it.
    std::vector<std::string> folders;
    // Five is the length of the heading "photo", so the column never gets narrower than its own
    // title.
    int nameWidth = 5;
    for (const PhotoResult& p : c.photos) {
      const std::string folder = photoFolder(p.name);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      nameWidth = std::max(nameWidth, static_cast<int>(photoName(p.name).size()));
    }
    for (const std::string& folder : folders) std::printf("photos in %s\n", folder.c_str());
    std::printf("%-*s %7s %8s %8s %8s  %s\n", nameWidth, "photo", "markers", "tilt deg", "rms px", "max px", "");
    for (const PhotoResult& p : c.photos) {
      const std::string name = photoName(p.name);
      if (p.used)
        std::printf("%-*s %7d %8.1f %8.3f %8.3f  %s\n", nameWidth, name.c_str(), p.markers, p.tiltDeg, p.rms, p.max,
                    p.note.c_str());
      else
        std::printf("%-*s %7d %8s %8s %8s  %s\n", nameWidth, name.c_str(), p.markers, "-", "-", "-", p.note.c_str());
    }
  }
  if (c.usedPhotos.empty()) return;
  if (!quiet) {
    std::size_t corners = 0;
    for (const PhotoCorners& pc : c.corners) corners += pc.size();
    std::printf("\noverall: %zu photos, %zu corners, reprojection error %.3f px rms\n", c.usedPhotos.size(), corners,
                c.rms);
    // What the file holds: the camera with the scale chosen for the tracker.
    const ARParam file = c.param(wholeFrame);
    // Read back from the same parameters that main saves, so the printed values follow the chosen
    // scale.
    const Camera k = fromParam(file);
    const auto& d = c.deviation;
    std::printf("frame size         %d x %d\n", c.width, c.height);
    // Dividing by k.s brings the deviations to the size of the printed k.fx and k.fy: at a scale
    // of 1.25, a deviation of 2 px prints as 1.60.
    std::printf("focal length       fx %.2f +- %.2f   fy %.2f +- %.2f px (times the scale: %.2f, %.2f)\n", k.fx,
                d[valueFx] / k.s, k.fy, d[valueFy] / k.s, k.fx * k.s, k.fy * k.s);
    std::printf("principal point    cx %.2f +- %.2f   cy %.2f +- %.2f px\n", k.cx, d[valueCx], k.cy, d[valueCy]);
    std::printf("distortion centre  x0 %.2f +- %.2f   y0 %.2f +- %.2f px\n", k.x0, d[valueX0], k.y0, d[valueY0]);
    std::printf("distortion factor  %.4f +- %.4f   scale %.4f\n", k.f, d[valueF], k.s);
    const double pi = 3.14159265358979323846;
    std::printf("projection         +- %.3f px over the frame (median)\n", c.projectionDeviation);
    // Twice the angle from the axis to half the frame, using the focal length with the scale in it
    // and ignoring distortion: 640 px across at fx * s = 640 gives 2 atan(0.5), or 53.1 degrees.
    std::printf("field of view      %.1f x %.1f degrees\n", 2 * std::atan(c.width / (2 * k.fx * k.s)) * 180 / pi,
                2 * std::atan(c.height / (2 * k.fy * k.s)) * 180 / pi);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return runTool("quorvel_calibrate", usage, argc, argv, {"quiet"}, [](Args& args) {
    const std::string out = args.text("out", "camera_para.dat");
    const bool quiet = args.has("quiet");
    const std::string scale = args.text("scale", "centre");
    if (scale != "centre" && scale != "frame") throw UsageError("--scale is centre or frame, not '" + scale + "'");
    const bool wholeFrame = scale == "frame";
    // Has to come after the last getter, since an option that nothing has asked for by now counts
    // as unknown.
    args.rejectUnused();
    if (args.positional().empty()) throw UsageError("name at least one photo or folder of photos");
    const std::vector<std::string> names = listPhotos(args.positional());
    if (names.empty()) throw std::runtime_error("no PNG, JPEG, PGM or PPM photos found in what was named");

    PhotoSet set;
    set.names = names;
    // The loader holds the list by reference and uses the same index as set.names, so names must
    // stay alive and unchanged until calibrate returns.
    set.load = [&names](std::size_t i) { return readPhoto(names[i]); };
    const Calibration result = calibrate(set);

    printReport(result, wholeFrame, quiet);
    for (const std::string& w : result.warnings) std::printf("warning: %s\n", w.c_str());
    if (!result.refusal.empty()) throw std::runtime_error("no camera parameter file written: " + result.refusal);
    // Nothing is written before this point, so a refused calibration leaves an earlier file of
    // that name as it was.
    ARParam param = result.param(wholeFrame);
    if (arParamSave(out.c_str(), 1, &param) < 0) throw std::runtime_error(out + ": cannot write the file");
    std::printf("wrote %s (%d x %d)\n", out.c_str(), result.width, result.height);
  });
}
