// What the fuzz targets share: a private scratch folder for the readers that take a
// file name, and a frame with a marker in it for the stages behind a reader.
#pragma once

#include <AR/param.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// `name` in a folder of this process's own, holding exactly `data`. The folder and
// what is in it go when the process ends.
std::string writeScratchFile(const char* name, const std::uint8_t* data, std::size_t size);
// The scratch folder itself, made on first use.
const std::string& scratchDir();

// A 320 x 240 BGRA frame of a marker seen at an angle, and the marker's pattern
// file; made once.
struct MarkerScene {
  int width = 320, height = 240;
  std::vector<std::uint8_t> bgra;
  std::string patternFile;
};
const MarkerScene& markerScene();

// A well-made pinhole calibration of that size, for targets that fuzz something else.
void goodCalibration(int width, int height, ARParam& param);

// The three angles of the camera's pose, as the tool takes them from the inverse of a
// marker's transform.
void cameraAngles(const double inverse[3][4]);

// Stops the process as a crash would, so the fuzzer keeps the input: a property that
// must hold for every input did not.
[[noreturn]] void broken(const char* what);

}  // namespace fuzz
