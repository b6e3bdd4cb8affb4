// Netpbm: PGM and PPM, binary (P5, P6) or plain text (P2, P3), 8 or 16 bits per
// sample. Files come from anywhere, so every number is bounded before it is used
// and every read is checked against the end of the bytes.
#include "image.h"

#include <fstream>

namespace quorvel::tools {

namespace {

bool isBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

class PnmReader {
 public:
  PnmReader(const std::string& name, const std::uint8_t* data, std::size_t size)
      : name_(name), data_(data), size_(size) {}

  // A header or plain-text number: whitespace and '#' comments may come before
  // it. Anything past limit is refused before it can grow further.
  long long number(const char* what, long long limit) {
    skipBlanksAndComments();
    if (pos_ >= size_ || !isDigit(data_[pos_])) fail(std::string("bad netpbm header (") + what + " missing)");
    long long value = 0;
    while (pos_ < size_ && isDigit(data_[pos_])) {
      value = value * 10 + (data_[pos_++] - '0');
      if (value > limit) fail(std::string("bad netpbm header (") + what + " too large)");
    }
    return value;
  }

  // A plain-text sample: like a header number, but its own messages.
  long long sample(long long maxval) {
    skipBlanksAndComments();
    if (pos_ >= size_) fail("truncated pixel data");
    if (!isDigit(data_[pos_])) fail("bad plain-text sample");
    long long value = 0;
    while (pos_ < size_ && isDigit(data_[pos_])) {
      value = value * 10 + (data_[pos_++] - '0');
      if (value > maxval) fail("sample above the maximum value");
    }
    return value;
  }

  // Exactly one whitespace byte separates a binary header from the samples.
  std::size_t binaryStart() {
    if (pos_ >= size_ || !isBlank(data_[pos_])) fail("bad netpbm header (no separator before the pixels)");
    return pos_ + 1;
  }

  std::size_t remaining() const { return size_ - pos_; }

  [[noreturn]] void fail(const std::string& why) const { throw ImageError(name_ + ": " + why); }

 private:
  void skipBlanksAndComments() {
    while (pos_ < size_) {
      if (isBlank(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  const std::string& name_;
  const std::uint8_t* data_;
  std::size_t size_;
  // Starts behind the two magic bytes, which readPnm has checked before it builds the reader.
  std::size_t pos_ = 2;
};

}  // namespace

Image decodePnm(const std::string& name, const std::uint8_t* data, std::size_t size) {
  if (size < 2 || data[0] != 'P' || (data[1] != '2' && data[1] != '3' && data[1] != '5' && data[1] != '6'))
    throw ImageError(name + ": not a PGM (P2, P5) or PPM (P3, P6) image");
  const bool plain = data[1] == '2' || data[1] == '3';
  const int channels = data[1] == '2' || data[1] == '5' ? 1 : 3;

  PnmReader reader(name, data, size);
  // Each side alone is held below the pixel limit first, so that their product
  // cannot overflow on any host.
  const long long width = reader.number("width", maxImagePixels);
  const long long height = reader.number("height", maxImagePixels);
  const long long maxval = reader.number("maximum value", 65535);
  if (width == 0 || height == 0) reader.fail("image has no pixels");
  if (width * height > maxImagePixels) reader.fail("image too large");
  if (maxval < 1) reader.fail("bad netpbm maximum value");

  const std::size_t samples = static_cast<std::size_t>(width * height * channels);
  // A plain sample takes a digit and a separator at least: a short file is refused
  // before its pixels are allocated.
  if (plain && reader.remaining() < 2 * samples - 1) reader.fail("truncated pixel data");
  Image image(static_cast<int>(width), static_cast<int>(height), channels);
  // Scaled to 0..255 with rounding; 8-bit files at 255 keep their bytes.
  auto scaled = [maxval](long long v) {
    return static_cast<std::uint8_t>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
  };
  if (plain) {
    for (std::size_t i = 0; i < samples; ++i) image.pixels[i] = scaled(reader.sample(maxval));
    return image;
  }

  const std::size_t start = reader.binaryStart();
  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  if (size - start < samples * sampleBytes) reader.fail("truncated pixel data");
  const std::uint8_t* src = data + start;
  for (std::size_t i = 0; i < samples; ++i) {
    const long long v = sampleBytes == 2 ? (src[2 * i] << 8 | src[2 * i + 1]) : src[i];
    if (v > maxval) reader.fail("sample above the maximum value");
    image.pixels[i] = scaled(v);
  }
  return image;
}

void writePnm(const std::string& path, const Image& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3))
    throw ImageError(path + ": nothing to write");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ImageError(path + ": cannot create file");
  // The newline after 255 is the one separator byte that dataStart expects, so nothing more may
  // follow it before the pixels.
  out << (image.channels == 1 ? "P5" : "P6") << '\n' << image.width << ' ' << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  if (!out.flush()) throw ImageError(path + ": write failed");
}

}  // namespace quorvel::tools
