// PNG through libpng's simplified interface: it handles every bit depth,
// palette and interlacing, and lays alpha over a background for us.
#include "image.h"

#include <png.h>

#include <cstring>

namespace quorvel::tools {

Image decodePng(const std::string& name, const std::uint8_t* data, std::size_t size) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size))
    throw ImageError(name + ": unreadable PNG (" + png.message + ")");

  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  if (png.width == 0 || png.height == 0 || static_cast<long long>(png.width) * png.height > maxImagePixels) {
    png_image_free(&png);
    throw ImageError(name + ": image too large");
  }
  // Without a gAMA or sRGB chunk libpng would take 16-bit samples as linear light
  // and brighten them on the way to 8 bits; cameras and editors write them in the
  // same encoding as their 8-bit files, so they are only scaled.
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  png.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  Image image(static_cast<int>(png.width), static_cast<int>(png.height), colour ? 3 : 1);
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw ImageError(name + ": unreadable PNG (" + message + ")");
  }
  return image;
}

void writePng(const std::string& path, const Image& image) {
  if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3))
    throw ImageError(path + ": nothing to write");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // The first 0 says no conversion to 8 bits is wanted, as the samples are 8-bit already; the
  // second again means unpadded rows.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
    throw ImageError(path + ": cannot write PNG (" + png.message + ")");
}

}  // namespace quorvel::tools
