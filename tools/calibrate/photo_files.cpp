/*
 * Gathers photo paths from the command line and decodes single photos into the B, G, R, A frames
 * the calibration works on. listPhotos selects by name and kind of entry without opening a photo;
 * readPhoto later judges the content and throws with the path in the message.
 */
#include "photo_files.h"

// stb_image: one header for PNG, JPEG and PNM on every host we build for.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvel::calib {

namespace fs = std::filesystem;

Frame readPhoto(const std::string& path) {
  // Read through the C++ library so that any path the host allows works, then
  // decode from memory.
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open file");
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) throw std::runtime_error(path + ": empty file");
  // Keeps the size within an int, which stb_image takes for its lengths.
  if (bytes.size() > static_cast<std::size_t>(1) << 30) throw std::runtime_error(path + ": file too large");
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels))
    throw std::runtime_error(path + ": not a PNG, JPEG, PGM or PPM image (" + stbi_failure_reason() + ")");
  // The header alone gives the dimensions, so an oversized image is turned away before its pixels
  // are allocated. The limit is 67108864 pixels, which 8192 x 8192 just meets.
  if (static_cast<long long>(w) * h > (1LL << 26)) throw std::runtime_error(path + ": image too large");
  // The final 3 asks for R, G, B whatever the file holds, so grey images arrive with three equal
  // channels.
  unsigned char* rgb = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3);
  if (!rgb) throw std::runtime_error(path + ": unreadable image (" + stbi_failure_reason() + ")");
  Frame frame;
  frame.width = w;
  frame.height = h;
  frame.bgra.resize(static_cast<std::size_t>(w) * h * 4);
  // Swaps red and blue and adds an opaque alpha: 10, 20, 30 becomes 30, 20, 10, 255.
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i) {
    frame.bgra[4 * i] = rgb[3 * i + 2];
    frame.bgra[4 * i + 1] = rgb[3 * i + 1];
    frame.bgra[4 * i + 2] = rgb[3 * i];
    frame.bgra[4 * i + 3] = 255;
  }
  stbi_image_free(rgb);
  return frame;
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
        // The unsigned char parameter matters: tolower is undefined for negative values other than
        // EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(std::begin(extensions), std::end(extensions), ext) != std::end(extensions))
          inFolder.push_back(entry.path().string());
      }
      // A folder that cannot be opened gives an iterator already at its end, so only ec tells it
      // from an empty one.
      if (ec) throw std::runtime_error(argument + ": cannot list the folder");
      // Directory order is unspecified; sorting makes runs repeatable.
      std::sort(inFolder.begin(), inFolder.end());
      photos.insert(photos.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(path, ec)) {
      // A file named outright is taken whatever its extension, and one named twice is listed
      // twice.
      photos.push_back(argument);
    } else {
      throw std::runtime_error(argument + ": no such file or folder");
    }
  }
  return photos;
}

}  // namespace quorvel::calib
