// The calibration tool's photo reader on any bytes: PNG, JPEG and netpbm by their
// content. A photo either comes back whole and within the size limit, or is refused
// with an error that names it; nothing else may happen.
#include <cstring>
#include <stdexcept>

#include "common/image.h"
#include "fuzz_support.h"
#include "photo_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string name = "fuzzed-photo";
  quorvel::calib::Frame frame;
  try {
    frame = quorvel::calib::decodePhoto(name, data, size);
  } catch (const quorvel::tools::ImageError& e) {
    if (std::strncmp(e.what(), name.c_str(), name.size()) != 0) fuzz::broken("a refusal that does not name the photo");
    return 0;
  }
  if (frame.width <= 0 || frame.height <= 0) fuzz::broken("a photo without pixels was accepted");
  if (static_cast<long long>(frame.width) * frame.height > quorvel::tools::maxImagePixels)
    fuzz::broken("a photo past the size limit was accepted");
  if (frame.bgra.size() != static_cast<std::size_t>(frame.width) * frame.height * 4)
    fuzz::broken("the pixels do not match the size");
  for (std::size_t i = 3; i < frame.bgra.size(); i += 4)
    if (frame.bgra[i] != 255) fuzz::broken("a photo pixel that is not opaque");
  return 0;
}
