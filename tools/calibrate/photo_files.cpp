/*
 * Turns command-line names into a list of photo paths, and each photo into the B, G, R, A frame
 * the calibration works on. listPhotos only collects paths; a file is opened later by readPhoto,
 * which hands its bytes to decodePhoto. Failures leave as exceptions, with no partly filled
 * result.
 */
#include "photo_files.h"

#include "common/image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace quorvel::calib {

namespace fs = std::filesystem;

Frame decodePhoto(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const tools::Image image = tools::decodeImage(name, data, size);
  Frame frame;
  frame.width = image.width;
  frame.height = image.height;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  frame.bgra.resize(n * 4);
  const int ch = image.channels;
  for (std::size_t i = 0; i < n; ++i) {
    // Colour pixels come as red, green, blue and are turned round: 10, 20, 30 becomes 30, 20, 10,
    // 255. A grey image has only px[0], which fills all three.
    const std::uint8_t* px = &image.pixels[i * ch];
    frame.bgra[4 * i] = px[ch == 3 ? 2 : 0];
    frame.bgra[4 * i + 1] = px[ch == 3 ? 1 : 0];
    frame.bgra[4 * i + 2] = px[0];
    frame.bgra[4 * i + 3] = 255;
  }
  return frame;
}

Frame readPhoto(const std::string& path) {
  const std::vector<std::uint8_t> bytes = tools::readImageFile(path);
  return decodePhoto(path, bytes.data(), bytes.size());
}

std::vector<std::string> listPhotos(const std::vector<std::string>& arguments) {
  static const char* extensions[] = {".png", ".jpg", ".jpeg", ".pgm", ".ppm", ".pnm"};
  std::vector<std::string> photos;
  for (const std::string& argument : arguments) {
    const fs::path path = fs::path(argument);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      std::vector<std::string> inFolder;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(std::begin(extensions), std::end(extensions), ext) != std::end(extensions))
          inFolder.push_back(entry.path().string());
      }
      if (ec) throw std::runtime_error(argument + ": cannot list the folder");
      // Directory iteration has no set order; sorting makes runs repeatable, while the arguments
      // themselves keep the order given.
      std::sort(inFolder.begin(), inFolder.end());
      photos.insert(photos.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(path, ec)) {
      // A file named outright skips the extension test, since decoding goes by content.
      photos.push_back(argument);
    } else {
      throw std::runtime_error(argument + ": no such file or folder");
    }
  }
  return photos;
}

}  // namespace quorvel::calib
