// Binary netpbm: P5 (grey) and P6 (colour), 8 or 16 bits per sample.
#include "image.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace quorvel::tools {

namespace {

// Walks the header with a single cursor, so the calls must follow the order of the fields: width,
// height, maximum value, then dataStart. It holds references only, so the path and the bytes must
// outlive it.
class HeaderReader {
 public:
  HeaderReader(const std::string& path, const std::string& bytes) : path_(path), bytes_(bytes) {}

  // A header number: whitespace and '#' comments may come before it.
  long number(const char* what) {
    skipBlanksAndComments();
    if (pos_ >= bytes_.size() || !std::isdigit(static_cast<unsigned char>(bytes_[pos_])))
      throw ImageError(path_ + ": bad netpbm header (" + what + " missing)");
    long value = 0;
    while (pos_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[pos_]))) {
      value = value * 10 + (bytes_[pos_++] - '0');
      // Testing after each digit keeps value from overflowing on a long run of digits: it can
      // reach 10000009 at most before the throw.
      if (value > 1000000) throw ImageError(path_ + ": bad netpbm header (" + what + " too large)");
    }
    return value;
  }

  // Exactly one whitespace byte separates the header from the samples.
  std::size_t dataStart() {
    if (pos_ >= bytes_.size() || !std::isspace(static_cast<unsigned char>(bytes_[pos_])))
      throw ImageError(path_ + ": bad netpbm header (no separator before the pixels)");
    // Skipping more than one byte would be wrong, because a first sample of 10 or 32 looks like
    // whitespace.
    return pos_ + 1;
  }

 private:
  // Loops because blanks and comments may alternate. A comment stops at its newline, which the
  // next round skips as whitespace. One that runs to the end of the file leaves the cursor there,
  // and number then reports the missing field.
  void skipBlanksAndComments() {
    while (pos_ < bytes_.size()) {
      if (std::isspace(static_cast<unsigned char>(bytes_[pos_]))) {
        ++pos_;
      } else if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  const std::string& path_;
  const std::string& bytes_;
  // Starts behind the two magic bytes, which readPnm has checked before it builds the reader.
  std::size_t pos_ = 2;
};

}  // namespace

Image readPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(path + ": cannot open file");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
    throw ImageError(path + ": not a PGM (P5) or PPM (P6) image");
  const int channels = bytes[1] == '5' ? 1 : 3;

  HeaderReader header(path, bytes);
  const long width = header.number("width");
  const long height = header.number("height");
  const long maxval = header.number("maximum value");
  if (width <= 0 || height <= 0) throw ImageError(path + ": image has no pixels");
  if (width * height > maxImagePixels) throw ImageError(path + ": image too large");
  if (maxval < 1 || maxval > 65535) throw ImageError(path + ": bad netpbm maximum value");
  // The separator lies inside the buffer, so start is at most bytes.size() and the subtraction
  // below cannot wrap.
  const std::size_t start = header.dataStart();

  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t samples = static_cast<std::size_t>(width) * height * channels;
  // Only too little data is an error; bytes after the last sample are ignored.
  if (bytes.size() - start < samples * sampleBytes) throw ImageError(path + ": truncated pixel data");

  Image image(static_cast<int>(width), static_cast<int>(height), channels);
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data() + start);
  for (std::size_t i = 0; i < samples; ++i) {
    // Two-byte samples come with the high byte first: bytes 1 and 44 make 300.
    long v = sampleBytes == 2 ? (src[2 * i] << 8 | src[2 * i + 1]) : src[i];
    // Without this check the scaled value could pass 255 and be cut off by the cast.
    if (v > maxval) throw ImageError(path + ": sample above the maximum value");
    // Adding half of maxval rounds to nearest: 300 of 1000 gives (76500 + 500) / 1000 = 77.
    image.pixels[i] = static_cast<std::uint8_t>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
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
