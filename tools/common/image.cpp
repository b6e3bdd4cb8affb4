/*
 * Picks the codec for an image file and converts grey to colour where a format needs it. readImage
 * looks at the first bytes and passes on the path, so the chosen reader opens the file afresh.
 * writeImage goes by the extension instead, and settles the channel count before calling a writer.
 */
#include "image.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace quorvel::tools {

Image::Image(int w, int h, int c, std::uint8_t fill)
    : width(w), height(h), channels(c), pixels(static_cast<std::size_t>(w) * h * c, fill) {}

Image readImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(path + ": cannot open file");
  unsigned char magic[8] = {};
  in.read(reinterpret_cast<char*>(magic), sizeof magic);
  // A file shorter than 8 bytes leaves the rest of magic zero; got tells how many bytes are real.
  const auto got = in.gcount();
  static const unsigned char pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (got == 8 && std::equal(magic, magic + 8, pngMagic)) return readPng(path);
  if (got >= 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) return readPnm(path);
  throw ImageError(path + ": not a PNG, PGM (P5) or PPM (P6) image");
}

static std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "out.d/board" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return ext;
}

void writeImage(const std::string& path, const Image& image) {
  const std::string ext = lowerExtension(path);
  if (ext == "png") return writePng(path, image);
  if (ext == "pnm") return writePnm(path, image);
  if (ext == "pgm" || ext == "ppm") {
    const int wanted = ext == "pgm" ? 1 : 3;
    if (image.channels == wanted) return writePnm(path, image);
    // Grey widens to colour without loss. The other direction would discard colour, so it is
    // refused below.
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
