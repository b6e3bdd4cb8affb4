// Still images for the tools: one in-memory form, read from PNG, JPEG or netpbm
// (PGM and PPM, binary or plain, 8 or 16 bits), written as PNG or netpbm.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::tools {

// Thrown for unreadable or malformed image files; the message names the file.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 8-bit pixels, rows top-down without padding. channels is 1 (grey) or 3
// (red, green, blue, in that order, as PNG and PPM store them).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  Image(int w, int h, int c, std::uint8_t fill = 0);

  std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
  }
};

// Larger images are refused rather than risking a huge allocation from a
// corrupt header, and so are larger files.
constexpr long long maxImagePixels = 1LL << 26;
constexpr std::size_t maxImageFileBytes = std::size_t{1} << 30;

// Reads by content, not by extension. Transparent PNG pixels are laid over
// white, the colour of the paper a marker is printed on. Samples deeper than 8
// bits are scaled to 0..255. Every error is an ImageError naming the file.
Image readImage(const std::string& path);
Image readPng(const std::string& path);
Image readPnm(const std::string& path);

// The same from bytes in memory; name is what the messages call them.
Image decodeImage(const std::string& name, const std::uint8_t* data, std::size_t size);
Image decodePng(const std::string& name, const std::uint8_t* data, std::size_t size);
Image decodeJpeg(const std::string& name, const std::uint8_t* data, std::size_t size);
Image decodePnm(const std::string& name, const std::uint8_t* data, std::size_t size);

// A whole file, refused past maxImageFileBytes.
std::vector<std::uint8_t> readImageFile(const std::string& path);

// Picks the writer from the extension: .png, .pgm or .ppm (.pnm follows the
// image's channel count). Anything else is an error.
void writeImage(const std::string& path, const Image& image);
void writePng(const std::string& path, const Image& image);
void writePnm(const std::string& path, const Image& image);

// The same image with three channels (grey is repeated into red, green, blue).
Image toRgb(const Image& image);

}  // namespace quorvel::tools
