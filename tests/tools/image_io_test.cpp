/*
 * Checks image reading and writing through real files in the scratch area. Reading is tested on
 * bytes put together by hand, PNGs from the fixture encoder and PGM or PPM text headers, so it
 * does not lean on the writer. Writing is then tested by reading its files back. Failures must
 * arrive as ImageError, and for damaged files the message must name both the path and the reason.
 */
#include "common/image.h"
#include "png_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

using quorvel::tools::Image;
using quorvel::tools::ImageError;
using quorvel::tools::readImage;
using quorvel::tools::writeImage;

namespace {

struct ReadCase {
  const char* name;
  std::string bytes;
  int width, height, channels;
  std::vector<std::uint8_t> pixels;
};

// Takes numbers rather than a string literal so that zero bytes stay in the data. Values from 128
// to 255 keep their bit pattern in a char.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(ImageRead, DecodesEachSupportedLayout) {
  // Samples are scaled to 255 by the file's own maximum: 5 of 15 gives 85. In the two-byte case 2,
  // 0 is 512, and 512 * 255 / 1023 is 127.6, which must round to 128.
  const ReadCase cases[] = {
      {"grey.png", fixture::png(2, 2, 8, 0, {bytes({0, 128}), bytes({255, 16})}), 2, 2, 1, {0, 128, 255, 16}},
      {"rgb.png", fixture::png(2, 1, 8, 2, {bytes({1, 2, 3, 250, 251, 252})}), 2, 1, 3, {1, 2, 3, 250, 251, 252}},
      // Transparent pixels become paper white; opaque ones keep their colour.
      {"rgba.png",
       fixture::png(2, 1, 8, 6, {bytes({255, 0, 0, 255, 0, 0, 0, 0})}),
       2,
       1,
       3,
       {255, 0, 0, 255, 255, 255}},
      {"grey.pgm", "P5\n# drawn by hand\n3 1\n255\n" + bytes({0, 100, 255}), 3, 1, 1, {0, 100, 255}},
      {"colour.ppm", "P6 2 1 255\n" + bytes({9, 8, 7, 6, 5, 4}), 2, 1, 3, {9, 8, 7, 6, 5, 4}},
      // Deeper samples are two bytes, most significant first, scaled to 0..255.
      {"deep.pgm", "P5 3 1 1023\n" + bytes({0, 0, 3, 255, 2, 0}), 3, 1, 1, {0, 255, 128}},
      {"small-max.pgm", "P5 2 1 15\n" + bytes({15, 5}), 2, 1, 1, {255, 85}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = readImage(fixture::writeFile(c.name, c.bytes));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST(ImageRead, BadFilesFailWithTheReasonAndThePath) {
  std::string png = fixture::png(2, 2, 8, 0, {bytes({0, 1}), bytes({2, 3})});
  std::string badCrc = png;
  // The type name takes four bytes, so + 6 is the third byte of the chunk's data. Flipping bits
  // there leaves the stored checksum wrong while the chunk layout stays whole.
  badCrc[png.find("IDAT") + 6] ^= 0x55;
  struct BadCase {
    const char* name;
    std::string content;
    const char* reason;
  };
  // Each file breaks one rule. The truncated PPM needs 2 * 2 * 3 = 12 bytes and has 7. The huge
  // one has no pixel data at all, so its size must be refused from the header before missing data
  // is noticed.
  const BadCase cases[] = {
      {"text.png", "hello, not an image\n", "not a PNG, PGM (P5) or PPM (P6)"},
      {"truncated.ppm", "P6 2 2 255\n" + bytes({1, 2, 3, 4, 5, 6, 7}), "truncated pixel data"},
      {"truncated.png", png.substr(0, png.size() / 2), "unreadable PNG"},
      {"bad-crc.png", badCrc, "unreadable PNG"},
      {"zero-max.pgm", "P5 1 1 0\n" + bytes({0}), "maximum value"},
      {"no-height.pgm", "P5\n3\n", "height missing"},
      {"too-bright.pgm", "P5 1 1 100\n" + bytes({200}), "above the maximum"},
      {"empty.ppm", "P6 0 4 255\n", "no pixels"},
      {"huge.pgm", "P5 999999 999999 255\n", "too large"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fixture::writeFile(c.name, c.content);
    // Caught by hand because the message is checked too. Another exception type would escape and
    // fail the test.
    try {
      readImage(path);
      ADD_FAILURE() << "read succeeded";
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(readImage(fixture::scratchPath("missing.png")), ImageError);
}

TEST(ImageWrite, EveryFormatReadsBackUnchanged) {
  Image colour(5, 3, 3);
  Image grey(4, 2, 1);
  // The 45 values wrap past 255, but 17 is odd, so they all stay different and a moved or swapped
  // sample shows.
  for (std::size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<std::uint8_t>(i * 17);
  // Eight values from 255 down to 38, with no wrap.
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<std::uint8_t>(255 - i * 31);

  for (const char* name : {"out.png", "out.ppm", "out.pnm"}) {
    SCOPED_TRACE(name);
    writeImage(fixture::scratchPath(name), colour);
    const Image back = readImage(fixture::scratchPath(name));
    EXPECT_EQ(back.channels, 3);
    EXPECT_EQ(back.pixels, colour.pixels);
  }
  // Grey must come back with one channel, so neither format may widen it on the way.
  for (const char* name : {"grey.png", "grey.pgm"}) {
    SCOPED_TRACE(name);
    writeImage(fixture::scratchPath(name), grey);
    const Image back = readImage(fixture::scratchPath(name));
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.pixels, grey.pixels);
  }
  // A grey image asked for as PPM is widened, a colour one is never narrowed.
  writeImage(fixture::scratchPath("wide.ppm"), grey);
  EXPECT_EQ(readImage(fixture::scratchPath("wide.ppm")).channels, 3);
  EXPECT_THROW(writeImage(fixture::scratchPath("narrow.pgm"), colour), ImageError);
  // An extension without a writer must throw rather than fall back on another format.
  EXPECT_THROW(writeImage(fixture::scratchPath("photo.jpg"), colour), ImageError);
}

}  // namespace
