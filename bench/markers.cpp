/*
 * Builds the picture of the marker that a given detector kind looks for. Two kinds are drawn by
 * their own library and copied pixel by pixel into a one-channel square; the third is read from a
 * PNG under the data directory and keeps its own size and channel count. markerImage picks the
 * path, and the helpers share no state.
 */
#include "markers.h"

#include "common/image.h"

#include <opencv2/aruco.hpp>

extern "C" {
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
}

#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

render::Image grey(int side) {
  render::Image image;
  image.width = image.height = side;
  image.channels = 1;
  image.pixels.assign(static_cast<std::size_t>(side) * side, 255);
  return image;
}

render::Image arucoMarker() {
  cv::Mat drawn;
  cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), benchMarkerId, 600, drawn, 1);
  render::Image image = grey(drawn.cols);
  for (int y = 0; y < drawn.rows; ++y)
    for (int x = 0; x < drawn.cols; ++x)
      image.pixels[static_cast<std::size_t>(y) * drawn.cols + x] = drawn.at<std::uint8_t>(y, x);
  return image;
}

render::Image aprilTagMarker() {
  apriltag_family_t* family = tag36h11_create();
  image_u8_t* tag = apriltag_to_image(family, benchMarkerId);
  // The family image has a white ring outside the black square; the tag's
  // size is measured at the black square.
  const int inner = family->width_at_border;
  // Half of the surplus width is the ring on one side: a 10-cell image around an 8-cell square
  // gives skip 1.
  const int skip = (tag->width - inner) / 2;
  constexpr int scale = 64;
  render::Image image = grey(inner * scale);
  // Integer division repeats each cell over a 64 by 64 block, so x = 130 reads cell 2 past the
  // ring. Source rows step by stride, which may exceed the width.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[static_cast<std::size_t>(y) * image.width + x] =
          tag->buf[(skip + y / scale) * tag->stride + skip + x / scale];
  // The shared library does not export image_u8_destroy; the image is two heap blocks.
  std::free(tag->buf);
  // Goes after tag->buf, which is read through this struct.
  std::free(tag);
  tag36h11_destroy(family);
  return image;
}

}  // namespace

render::Image markerImage(MarkerKind kind, const std::string& dataDir) {
  switch (kind) {
    case MarkerKind::ours: {
      const quorvel::tools::Image ours = quorvel::tools::readImage(dataDir + "/markers/quorvel.png");
      render::Image image;
      image.width = ours.width;
      image.height = ours.height;
      image.channels = ours.channels;
      image.pixels = ours.pixels;
      return image;
    }
    case MarkerKind::aruco:
      return arucoMarker();
    case MarkerKind::apriltag:
      return aprilTagMarker();
  }
  throw std::logic_error("unknown marker kind");
}

}  // namespace bench
