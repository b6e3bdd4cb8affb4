/*
 * Checks readImage and writeImage on small files, most of them built in memory and put in the
 * scratch directory first. Decoded pixels are compared exactly, except for JPEG, which gets a
 * tolerance. Refused files must throw ImageError with both the path and the reason in the message,
 * so rewording a reader's message can fail these tests. The corpus test reads its files from the
 * directory named by QUORVEL_PHOTO_CORPUS instead.
 */
#include "common/image.h"
#include "jpeg_fixture.h"
#include "png_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using quorvel::tools::Image;
using quorvel::tools::ImageError;
using quorvel::tools::readImage;
using quorvel::tools::writeImage;

namespace {

// The size, channels and pixels are what the reader must return, which can differ from what the
// file stores: the RGBA row holds four samples a pixel but expects channels 3. Pixels run row by
// row with the channels interleaved, so a 2 by 1 colour image lists six values.
struct ReadCase {
  const char* name;
  std::string bytes;
  int width, height, channels;
  std::vector<std::uint8_t> pixels;
};

// Appends one char at a time so that zero bytes survive; a string built from a plain literal would
// end at the first zero. Values above 127 keep their bit pattern through the cast.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(ImageRead, DecodesEachSupportedLayout) {
  // Scaling rounds to the nearest level. In deep.pgm the bytes 2, 0 make 512, and 512 * 255 / 1023
  // is about 127.6, hence 128; in small-max.pgm 5 * 255 / 15 is exactly 85. A 16-bit 0x8000 comes
  // to just over 127.5 and also gives 128.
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
      {"16-bit.pgm", "P5\n2 2\n65535\n" + bytes({0x80, 0, 0x80, 0, 0, 0, 0xff, 0xff}), 2, 2, 1, {128, 128, 0, 255}},
      {"16-bit.ppm", "P6 1 1 65535\n" + bytes({0xff, 0xff, 0, 0, 0x80, 0}), 1, 1, 3, {255, 0, 128}},
      // Plain text: comments and any whitespace between the samples too.
      {"plain.pgm", "P2\n# by hand\n3 1\n255\n0 100\n# mid-raster\n255\n", 3, 1, 1, {0, 100, 255}},
      {"plain-deep.ppm", "P3 1 1 65535 65535 0 32768", 1, 1, 3, {255, 0, 128}},
      // 16-bit PNG without a gAMA chunk is scaled, as the same picture at 8 bits.
      {"16-bit-grey.png", fixture::png(2, 1, 16, 0, {bytes({0x80, 0, 0xff, 0xff})}), 2, 1, 1, {128, 255}},
      {"16-bit-rgb.png", fixture::png(1, 1, 16, 2, {bytes({0, 0, 0x80, 0, 0xff, 0xff})}), 1, 1, 3, {0, 128, 255}},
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
  // find gives the position of the I, so + 6 skips the four type letters and two data bytes.
  // Flipping bits there leaves the chunk's length and type intact, but its stored CRC no longer
  // matches.
  badCrc[png.find("IDAT") + 6] ^= 0x55;
  struct BadCase {
    const char* name;
    std::string content;
    const char* reason;
  };
  std::vector<unsigned char> grey(64 * 64, 128);
  const std::string jpeg = fixture::jpeg(64, 64, 1, grey.data());
  // Two rows reach "too large" by different routes: the 20-digit width does not fit even in 64
  // bits, while 999999 by 999999 has sides that fit an int but a product near 10^12. In
  // truncated.ppm, 2 * 2 * 3 = 12 bytes are due and 7 are there.
  const BadCase cases[] = {
      {"text.png", "hello, not an image\n", "not a PNG, JPEG, PGM or PPM"},
      {"nothing.pgm", "", "empty file"},
      {"truncated.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), "unreadable JPEG"},
      {"zero.pgm", "P5 0 0 255\n", "no pixels"},
      {"long-side.ppm", "P6 99999999999999999999 1 255\n", "too large"},
      {"plain-short.pgm", "P2 2 1 255\n7", "truncated pixel data"},
      {"plain-letter.pgm", "P2 2 1 255\n7 x", "bad plain-text sample"},
      {"plain-bright.ppm", "P3 1 1 15\n16 0 0", "above the maximum"},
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
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE is
    // reached only when nothing was thrown.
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

// The reproducers kept in the photo reader's fuzz corpus, each refused for its reason.
TEST(ImageRead, TheCorpusReproducersAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"calib-header-only.pgm", "width missing"},
      // Huffman counts adding up past 256 symbols.
      {"calib-jpeg-dht-overflow.jpg", "unreadable JPEG"},
      {"progressive-no-huffman.jpg", "Huffman table 0x00 was not defined"},
      // A header and an end with no image data between them.
      {"empty-idat.png", "unreadable PNG"},
      {"int-overflow.pgm", "too large"},
      {"zero-by-zero.pgm", "no pixels"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const std::string path = std::string(QUORVEL_PHOTO_CORPUS) + "/" + name;
    try {
      readImage(path);
      ADD_FAILURE() << "read succeeded";
    } catch (const ImageError& e) {
      // Searching backwards from position 0 can match only at the very start, so this is a
      // starts-with test, stricter than finding the path somewhere in the message.
      EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // The valid 16-bit photo that the former reader over-read.
  const Image deep = readImage(std::string(QUORVEL_PHOTO_CORPUS) + "/calib-16bit-2x2.pgm");
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(deep.pixels, (std::vector<std::uint8_t>{128, 128, 128, 128}));
}

// Lossy, so held to a tolerance: a smooth ramp comes back within a few levels,
// baseline or progressive, grey or colour.
TEST(ImageRead, JpegComesBackCloseToWhatWasWritten) {
  const int w = 48, h = 32;
  for (int channels : {1, 3}) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * channels);
    // The ramp runs from 20 to 20 + 94 + 62 + 40 = 216 in the last channel's far corner, so the
    // cast never wraps and no value sits at the ends of the range.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c)
          pixels[(static_cast<std::size_t>(y) * w + x) * channels + c] =
              static_cast<unsigned char>(20 + 2 * x + 2 * y + 20 * c);
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(std::to_string(channels) + (progressive ? " channels, progressive" : " channels, baseline"));
      // Every round reuses the name ramp.jpg, so each file is read before the next one is written.
      const Image image =
          readImage(fixture::writeFile("ramp.jpg", fixture::jpeg(w, h, channels, pixels.data(), 95, progressive)));
      // These are ASSERTs because the loop below indexes image.pixels by the length of the source
      // array, and a smaller result would be read past its end.
      ASSERT_EQ(image.width, w);
      ASSERT_EQ(image.height, h);
      ASSERT_EQ(image.channels, channels);
      int worst = 0;
      // Both operands promote to int before the subtraction, so a sample of 10 against 12 gives -2
      // and counts as 2.
      for (std::size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(image.pixels[i] - pixels[i]));
      EXPECT_LE(worst, 6);
    }
  }
}

TEST(ImageWrite, EveryFormatReadsBackUnchanged) {
  Image colour(5, 3, 3);
  Image grey(4, 2, 1);
  // The cast wraps on purpose-sized data: sample 16 is 272, stored as 16. The grey values fall
  // from 255 to 38 without wrapping.
  for (std::size_t i = 0; i < colour.pixels.size(); ++i) colour.pixels[i] = static_cast<std::uint8_t>(i * 17);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<std::uint8_t>(255 - i * 31);

  for (const char* name : {"out.png", "out.ppm", "out.pnm"}) {
    SCOPED_TRACE(name);
    writeImage(fixture::scratchPath(name), colour);
    const Image back = readImage(fixture::scratchPath(name));
    EXPECT_EQ(back.channels, 3);
    EXPECT_EQ(back.pixels, colour.pixels);
  }
  // Grey has to stay one channel on the way back, not come back as three equal ones.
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
  // The extension picks the format: .pgm cannot hold colour, and .jpg is refused for writing
  // although readImage accepts JPEG.
  EXPECT_THROW(writeImage(fixture::scratchPath("narrow.pgm"), colour), ImageError);
  EXPECT_THROW(writeImage(fixture::scratchPath("photo.jpg"), colour), ImageError);
}

}  // namespace
