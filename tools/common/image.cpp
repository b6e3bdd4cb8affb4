/*
 * Reads image files into Image and sends images to the right writer. A path is read whole by
 * readImageFile, then decodeImage picks a decoder from the first bytes, while readPng and readPnm
 * go straight to theirs. Writing goes the other way: the extension decides the format, and for PGM
 * and PPM the channel count has to fit it or be converted.
 */
#include "image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace quorvel::tools {

Image::Image(int w, int h, int c, std::uint8_t fill)
    : width(w), height(h), channels(c), pixels(static_cast<std::size_t>(w) * h * c, fill) {}

std::vector<std::uint8_t> readImageFile(const std::string& path) {
  // Through the C++ library, so that any path the host allows works.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) throw ImageError(path + ": cannot open file");
  std::vector<std::uint8_t> bytes;
  char chunk[1 << 16];
  // The last read comes up short and fails, yet gcount says what it brought: 70000 bytes arrive as
  // 65536 and then 4464, and the next try brings none and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > maxImageFileBytes) throw ImageError(path + ": file too large");
  }
  // Reaching the end sets only eof and fail; bad means the stream itself broke, and the bytes
  // would be incomplete.
  if (in.bad()) throw ImageError(path + ": cannot read file");
  return bytes;
}

Image decodeImage(const std::string& name, const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size == 0) throw ImageError(name + ": empty file");
  if (size >= 8 && std::equal(pngMagic, pngMagic + 8, data)) return decodePng(name, data, size);
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return decodeJpeg(name, data, size);
  // Only the grey and colour kinds pass: plain P2 and P3, binary P5 and P6.
  const bool netpbm =
      size >= 2 && data[0] == 'P' && (data[1] == '2' || data[1] == '3' || data[1] == '5' || data[1] == '6');
  if (netpbm) return decodePnm(name, data, size);
  throw ImageError(name + ": not a PNG, JPEG, PGM or PPM image");
}

Image readImage(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readImageFile(path);
  return decodeImage(path, bytes.data(), bytes.size());
}

Image readPng(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readImageFile(path);
  return decodePng(path, bytes.data(), bytes.size());
}

Image readPnm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readImageFile(path);
  return decodePnm(path, bytes.data(), bytes.size());
}

static std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: a.b/c has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return ext;
}

void writeImage(const std::string& path, const Image& image) {
  const std::string ext = lowerExtension(path);
  if (ext == "png") return writePng(path, image);
  if (ext == "pnm") return writePnm(path, image);
  // Grey goes into a PPM by way of toRgb, but colour into PGM would lose data and is refused.
  if (ext == "pgm" || ext == "ppm") {
    const int wanted = ext == "pgm" ? 1 : 3;
    if (image.channels == wanted) return writePnm(path, image);
    if (wanted == 3) return writePnm(path, toRgb(image));
    throw ImageError(path + ": a colour image cannot be written as PGM");
  }
  throw ImageError(path + ": unknown image type (use .png, .pgm or .ppm)");
}

Image toRgb(const Image& image) {
  if (image.channels == 3) return image;
  Image out(image.width, image.height, 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i)
    std::fill_n(out.pixels.data() + 3 * i, 3, image.pixels[i]);
  return out;
}

}  // namespace quorvel::tools
