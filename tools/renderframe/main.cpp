// quorvel_renderframe: a synthetic camera frame of a marker at a known pose.
#include "scene_options.h"

#include "../common/cli.h"
#include "../common/image.h"

#include <AR/param.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

using namespace quorvel::tools;

// Turns a marker picture and a camera parameter file into one synthetic frame on disk. The command
// line is read completely first; then the calibration is loaded and, with --size, rescaled,
// because the renderer takes the frame size from it. The renderer fills a B, G, R, 255 frame,
// which is written raw, flipped to the grabber's layout, or converted to a colour or grey picture,
// depending on how --out ends. Failures leave the lambda as exceptions.
static const char usage[] =
    "usage: quorvel_renderframe --marker IMAGE --calib FILE --out FILE [options]\n"
    "\n"
    "Renders the marker image (the whole printed square, black border included)\n"
    "through the camera parameter file, as the camera would see it.\n"
    "\n"
    "Output, chosen by the extension of --out:\n"
    "  .png .ppm      colour picture          .pgm   grey picture\n"
    "  .bgra          raw top-down B,G,R,255 pixels, what the detector reads\n"
    "  .bgr24         raw bottom-up B,G,R rows padded to 4 bytes, what a camera\n"
    "                 grabber hands over\n"
    "\n"
    "Camera:\n"
    "  --size WxH           scale the calibration to this frame size first\n"
    "Pose (millimetres and degrees; default 500 mm away, face-on and upright):\n"
    "  --width MM           marker side (default 80); for a print that is not\n"
    "                       square, its width (its height follows the image)\n"
    "  --distance MM        depth of the marker centre\n"
    "  --tilt DEG           tilt away from face-on ...\n"
    "  --tilt-axis DEG      ... about the in-plane axis this far from the marker x axis\n"
    "  --roll DEG           turn in the marker's own plane, applied first\n"
    "  --offset X,Y         marker centre in camera x (right) and y (down)\n"
    "  --conv R00,R01,R02,T0,R10,R11,R12,T1,R20,R21,R22,T2\n"
    "                       the marker-to-camera transform itself, row by row\n"
    "Picture:\n"
    "  --noise SIGMA        Gaussian noise per channel, 0 to 255 levels\n"
    "  --seed N             noise seed (default 1; the same seed, the same noise)\n"
    "  --blur SIGMA         Gaussian blur of the optics, 0 to 50 pixels\n"
    "  --gradient GX,GY     light falling off across the frame (levels scale by\n"
    "                       1 + GX*(x/(W-1) - 0.5) + GY*(y/(H-1) - 0.5)), each\n"
    "                       from -2 to 2\n"
    "  --background R,G,B   the scene around the marker (default 170,170,170)\n"
    "  --ink R,G,B          how the print's black looks (default 30,30,30)\n"
    "  --paper R,G,B        how the print's white looks (default 215,215,215)\n"
    "  --supersampling N    samples per pixel side along edges (default 8)\n"
    "  --no-distortion      ignore the calibration's lens distortion\n"
    "  --print-pose         print the transform used, row by row\n";

// The size test must come first: the subtraction is unsigned and would wrap for a name shorter
// than the ending. The match is case-sensitive, so "a.BGRA" is not taken as raw output.
static bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

static void writeRaw(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": cannot create file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only here, and the stream's destructor would drop an error
  // silently. A failed write above also shows up in this test.
  if (!out.flush()) throw std::runtime_error(path + ": write failed");
}

int main(int argc, char** argv) {
  return runTool("quorvel_renderframe", usage, argc, argv, {"no-distortion", "print-pose"}, [](Args& args) {
    const std::string markerPath = args.text("marker");
    const std::string calibPath = args.text("calib");
    const std::string out = args.text("out");
    const bool printPose = args.has("print-pose");
    const bool resize = args.has("size");
    // The 0 x 0 pair is never used, since size is read only when resize is set.
    const auto size = resize ? parseSize("--size", args.text("size")) : std::pair<int, int>{0, 0};
    const Scene scene = readScene(args);
    // Must stay after the last option read, readScene's included.
    args.rejectUnused();
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    const bool rawBgra = endsWith(out, ".bgra");
    const bool rawBgr24 = endsWith(out, ".bgr24");

    ARParam param;
    if (arParamLoad(calibPath.c_str(), 1, &param) < 0)
      throw std::runtime_error(calibPath + ": not a camera parameter file (missing or shorter than 136 bytes)");
    // Checked before the resize, which scales by the ratio of the new size to this one.
    if (param.xsize <= 0 || param.ysize <= 0) throw std::runtime_error(calibPath + ": the image size is empty");
    if (resize) {
      ARParam scaled;
      arParamChangeSize(&param, size.first, size.second, &scaled);
      param = scaled;
    }

    const Image picture = readImage(markerPath);
    quorvel::render::Image marker;
    marker.width = picture.width;
    marker.height = picture.height;
    marker.channels = picture.channels;
    marker.pixels = picture.pixels;

    quorvel::render::Frame frame;
    // A false return also covers options outside the renderer's limits and a pose whose
    // plane-to-image matrix has no inverse, such as a marker seen exactly edge-on.
    if (!quorvel::render::renderMarker(marker, scene.markerWidth, scene.conv, param, scene.options, frame))
      throw std::runtime_error("the renderer refused this marker, width or calibration");

    // Printed only once the render has succeeded, but before the output is written.
    if (printPose)
      for (const auto& row : scene.conv) std::printf("%.9f %.9f %.9f %.6f\n", row[0], row[1], row[2], row[3]);

    if (rawBgra) return writeRaw(out, frame.bgra);
    if (rawBgr24) return writeRaw(out, quorvel::render::toBottomUpBgr24(frame));
    Image rgb(frame.width, frame.height, 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(frame.width) * frame.height; i < n; ++i) {
      // Reverses the channel order and drops the fourth byte: 10, 20, 30, 255 becomes 30, 20, 10.
      rgb.pixels[3 * i] = frame.bgra[4 * i + 2];
      rgb.pixels[3 * i + 1] = frame.bgra[4 * i + 1];
      rgb.pixels[3 * i + 2] = frame.bgra[4 * i];
    }
    if (endsWith(out, ".pgm")) {
      Image grey(frame.width, frame.height, 1);
      // The integer weights add up to 1000 and the 500 rounds to nearest, so white stays 255. For
      // R, G, B of 30, 20, 10 the sum is 21850, and 22350 / 1000 gives 22.
      for (std::size_t i = 0; i < grey.pixels.size(); ++i)
        grey.pixels[i] = static_cast<std::uint8_t>(
            (rgb.pixels[3 * i] * 299 + rgb.pixels[3 * i + 1] * 587 + rgb.pixels[3 * i + 2] * 114 + 500) / 1000);
      return writeImage(out, grey);
    }
    // Any ending other than .bgra, .bgr24 and .pgm arrives here, in colour.
    writeImage(out, rgb);
  });
}
