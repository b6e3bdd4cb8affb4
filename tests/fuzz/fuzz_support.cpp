/*
 * Builds the inputs the fuzz targets share and gives them one way to fail. The scratch folder
 * holds both the files under test and the pattern file that markerScene() saves, so building the
 * scene also creates the folder. The scene is rendered through the same calibration that
 * goodCalibration() hands to the targets. A folder, pattern file or scene that cannot be made ends
 * in broken(), which aborts.
 */
#include "fuzz_support.h"

#include <AR/ar.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render.h"
#include "test_camera.h"

namespace fuzz {
namespace {

void removeScratch() {
  // The error_code overload reports a failed removal instead of throwing while the process exits.
  std::error_code ignored;
  std::filesystem::remove_all(scratchDir(), ignored);
}

}  // namespace

// Never destroyed: the folder is removed at exit, after static strings are gone.
const std::string& scratchDir() {
  static const std::string* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the real folder name.
    if (!mkdtemp(pattern.data())) broken("no scratch folder");
    std::atexit(removeScratch);
    return new std::string(pattern);
  }();
  return *dir;
}

std::string writeScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = scratchDir() + "/" + name;
  // Truncating lets each input reuse one file name without bytes left over from a longer one. The
  // stream closes on return, before the caller opens the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void goodCalibration(int width, int height, ARParam& p) {
  p = artest::pinhole(width, height, 1.2 * width);
  p.dist_factor[2] = 20.0;  // some distortion, so the lens model is exercised too
}

const MarkerScene& markerScene() {
  static const MarkerScene scene = [] {
    MarkerScene s;
    std::vector<std::uint8_t> cells(64);
    // A fixed seed gives the same cells, and so the same marker, on every run.
    unsigned seed = 12345u;
    for (auto& c : cells) {
      seed = seed * 1103515245u + 12345u;
      c = ((seed >> 16) & 1) ? 255 : 0;
    }
    // One black corner against three white ones keeps the marker from looking the same after a
    // quarter or half turn.
    cells[0] = 0;
    cells[7] = cells[56] = cells[63] = 255;
    const quorvel::render::Image marker = quorvel::render::makeMarker(cells, 8, 10);
    std::uint8_t pattern[16][16][3];
    quorvel::render::samplePattern(marker, pattern);
    s.patternFile = scratchDir() + "/scene.patt";
    if (arSavePattFromImage(pattern, s.patternFile.c_str()) != 0) broken("pattern not written");
    ARParam param;
    goodCalibration(s.width, s.height, param);
    double conv[3][4];
    quorvel::render::convFromView({300, 25, 30, 15, 10, 5}, conv);
    quorvel::render::Frame frame;
    if (!quorvel::render::renderMarker(marker, 80.0, conv, param, {}, frame)) broken("scene not rendered");
    s.bgra = frame.bgra;
    return s;
  }();
  return scene;
}

void cameraAngles(const double inverse[3][4]) {
  double rotation[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rotation[i][j] = inverse[i][j];
  double a, b, c;
  arGetAngle(rotation, &a, &b, &c);
}

void broken(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

}  // namespace fuzz
