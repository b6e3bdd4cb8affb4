/*
 * Loads what a scene needs into memory. A marker file is told apart by its first bytes, read as an
 * image or built from a pattern block, then shrunk where its cells allow. A folder's images each
 * pass through one B, G, R, X buffer and toCameraFormat, so that playing them later is a plain
 * copy. The lens comes from a calibration file or is built from the frame size.
 */
#include "cameras/scene_assets.h"

#include <AR/param.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "cameras/pixel_formats.h"
#include "common/image.h"
#include "common/pattern.h"

namespace quorvel::cameras {
namespace {

bool looksLikeImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError(path + ": cannot be read");
  char head[4] = {};
  in.read(head, sizeof head);
  if (in.gcount() >= 4 && static_cast<unsigned char>(head[0]) == 0x89 && head[1] == 'P' && head[2] == 'N' &&
      head[3] == 'G')
    return true;
  return in.gcount() >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6');
}

// One texel per pattern cell; the renderer spreads each over its share of the square.
render::Image fromPattern(const tools::PatternBlock& block) {
  const int inner = tools::pattSize;
  const int side = 2 * inner;
  render::Image image;
  image.width = image.height = side;
  image.channels = 3;
  image.pixels.assign(static_cast<std::size_t>(side) * side * 3, 0);
  // The pattern is centred with a border half its size: 16 cells would give a side of 32, with the
  // pattern in 8 to 23. The border is black because the pixels start at zero.
  const int border = inner / 2;
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y + border) * side + x + border) * 3];
      // The planes are blue, green, red; the image is red, green, blue.
      for (int c = 0; c < 3; ++c) p[c] = block.value[2 - c][y][x];
    }
  return image;
}

// Compares each pixel with the top-left one of its k by k block: for k = 4, pixel (6, 9) with (4,
// 8). k has to divide both sides, which compact checks first.
bool blocksUniform(const render::Image& image, int k) {
  const int ch = image.channels;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * ch];
      const std::uint8_t* corner =
          &image.pixels[(static_cast<std::size_t>(y - y % k) * image.width + (x - x % k)) * ch];
      if (std::memcmp(p, corner, ch) != 0) return false;
    }
  return true;
}

// The renderer prepares every texel of the marker for each frame, so a marker drawn
// on a coarse grid (ours are, and so is one made from a pattern) is handed over with
// one texel per cell. Only blocks of one colour are merged: the frame does not change.
render::Image compact(render::Image image) {
  const int common = std::gcd(image.width, image.height);
  // Going down from the greatest common divisor makes the first k that fits the largest. An 80 x
  // 80 marker whose 8-pixel cells merge no further stops at k = 8 and becomes 10 x 10; if no k
  // fits, the image comes back unchanged.
  for (int k = common; k > 1; --k) {
    if (common % k != 0 || !blocksUniform(image, k)) continue;
    render::Image small;
    small.width = image.width / k;
    small.height = image.height / k;
    small.channels = image.channels;
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height * small.channels);
    for (int y = 0; y < small.height; ++y)
      for (int x = 0; x < small.width; ++x)
        std::memcpy(&small.pixels[(static_cast<std::size_t>(y) * small.width + x) * small.channels],
                    &image.pixels[(static_cast<std::size_t>(y) * k * image.width + x * k) * image.channels],
                    image.channels);
    return small;
  }
  return image;
}

}  // namespace

render::Image loadMarker(const std::string& path) {
  // Called outside the try blocks, so that its message for a file that cannot be opened is not
  // replaced by the vaguer one below.
  if (!looksLikeImage(path)) {
    try {
      return compact(fromPattern(tools::readPatternFile(path)[0]));
    } catch (const std::exception&) {
      throw ConfigError(path + ": neither a PNG, PGM or PPM image nor a pattern file");
    }
  }
  try {
    tools::Image read = tools::readImage(path);
    render::Image image;
    image.width = read.width;
    image.height = read.height;
    image.channels = read.channels;
    image.pixels = std::move(read.pixels);
    return compact(std::move(image));
  } catch (const std::exception& e) {
    throw ConfigError(e.what());
  }
}

ARParam loadCalibration(const std::string& path, int width, int height) {
  ARParam loaded{};
  if (arParamLoad(path.c_str(), 1, &loaded) < 0) throw ConfigError(path + ": not a readable camera parameter file");
  ARParam scaled{};
  arParamChangeSize(&loaded, width, height, &scaled);
  return scaled;
}

ARParam plainLens(int width, int height) {
  ARParam p{};
  p.xsize = width;
  p.ysize = height;
  // A focal length of one frame width gives a horizontal field of about 53 degrees. Pixel centres
  // lie on whole numbers, so 640 columns have their middle at 319.5.
  p.mat[0][0] = p.mat[1][1] = width;
  p.mat[0][2] = (width - 1) / 2.0;
  p.mat[1][2] = (height - 1) / 2.0;
  p.mat[2][2] = 1.0;
  // Distortion is centred on the image centre. Factor 2 stays zero, which means no distortion, and
  // factor 3 is a scale that must be 1 to leave sizes alone.
  p.dist_factor[0] = p.mat[0][2];
  p.dist_factor[1] = p.mat[1][2];
  p.dist_factor[3] = 1.0;
  return p;
}

std::vector<std::vector<unsigned char>> loadImageFolder(const std::string& folder, const CameraInfo& info) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw ConfigError(folder + ": not a folder");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png" || ext == ".pgm" || ext == ".ppm") names.push_back(entry.path().filename().string());
  }
  if (ec) throw ConfigError(folder + ": cannot be listed");
  // An empty list must not get through: the player takes the frame index modulo the number of
  // frames.
  if (names.empty()) throw ConfigError(folder + ": holds no PNG, PGM or PPM image");
  // The directory is listed in no particular order. Names compare character by character, so
  // frame10.png plays before frame2.png.
  std::sort(names.begin(), names.end());

  std::vector<std::vector<unsigned char>> frames;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(info.width) * info.height * 4);
  for (const std::string& name : names) {
    const std::string path = (fs::path(folder) / name).string();
    tools::Image image;
    try {
      image = tools::toRgb(tools::readImage(path));
    } catch (const std::exception& e) {
      throw ConfigError(e.what());
    }
    // The copy below runs over the camera's pixel count, so a smaller image would be read past its
    // end.
    if (image.width != info.width || image.height != info.height)
      throw ConfigError(path + ": is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                        ", the camera " + std::to_string(info.width) + "x" + std::to_string(info.height));
    for (std::size_t i = 0; i < static_cast<std::size_t>(info.width) * info.height; ++i) {
      bgra[4 * i] = image.pixels[3 * i + 2];
      bgra[4 * i + 1] = image.pixels[3 * i + 1];
      bgra[4 * i + 2] = image.pixels[3 * i];
      bgra[4 * i + 3] = 255;
    }
    frames.emplace_back(frameBytes(info));
    toCameraFormat(info, bgra.data(), frames.back().data());
  }
  return frames;
}

}  // namespace quorvel::cameras
