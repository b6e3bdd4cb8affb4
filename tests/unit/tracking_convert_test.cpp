/*
 * Checks that the different frame converters give the same bytes. Each takes a bottom-up frame of
 * 3 bytes per pixel and writes a top-down one of 4, with 255 as the fourth byte. One small frame
 * is compared with a result written by hand, then convertFrameBytes serves as the reference over
 * many sizes. The last test places the source against an unreadable page to catch reads beyond it.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "tracking/convert_frame.h"

namespace {

using Conversion = void (*)(const unsigned char*, unsigned char*, int, int);

struct Form {
  const char* name;
  Conversion convert;
};

std::vector<Form> forms() {
  std::vector<Form> all = {{"chosen", convertFrame}, {"bytes", convertFrameBytes}, {"words", convertFrameWords}};
  // The shuffle form joins only where shuffleConversionAvailable() allows it, so on other machines
  // the tests cover three forms.
  if (shuffleConversionAvailable()) all.push_back({"shuffle", convertFrameShuffle});
  return all;
}

TEST(ConvertFrame, ThreeByTwoByHand) {
  // Bottom row first, as the grabber delivers it.
  const unsigned char source[18] = {
      10, 20, 30, 11, 21, 31, 12, 22, 32,  // bottom row
      40, 50, 60, 41, 51, 61, 42, 52, 62,  // top row
  };
  // Source rows are 9 bytes with no padding, so the top row begins at source offset 9 and lands at
  // destination offset 0.
  const unsigned char expected[24] = {
      40, 50, 60, 255, 41, 51, 61, 255, 42, 52, 62, 255,  // top row first
      10, 20, 30, 255, 11, 21, 31, 255, 12, 22, 32, 255,
  };
  for (const Form& form : forms()) {
    SCOPED_TRACE(form.name);
    unsigned char destination[24];
    // 0x5A appears nowhere in the expected bytes, so a byte left unwritten shows.
    std::fill(std::begin(destination), std::end(destination), 0x5A);
    form.convert(source, destination, 3, 2);
    EXPECT_EQ(std::vector<unsigned char>(destination, destination + 24),
              std::vector<unsigned char>(expected, expected + 24));
  }
}

// The fast forms work in groups of 4 and 16 pixels; every remainder and every row
// boundary must come out as the byte loop has it, and the guard bytes after the frame
// must stay untouched.
TEST(ConvertFrame, FastFormsMatchTheByteLoopOnEveryRemainder) {
  const int widths[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 47, 48, 49, 63, 65, 321, 640};
  const int heights[] = {1, 2, 3, 5};
  std::mt19937 random(7);
  for (int width : widths) {
    for (int height : heights) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const std::size_t in = static_cast<std::size_t>(width) * height * 3;
      const std::size_t out = static_cast<std::size_t>(width) * height * 4;
      std::vector<unsigned char> source(in);
      for (auto& b : source) b = static_cast<unsigned char>(random());
      // Both buffers carry 16 extra bytes of 0xA5. Comparing the whole vectors therefore checks
      // the frame and, in one step, that nothing was written just after it.
      std::vector<unsigned char> reference(out + 16, 0xA5);
      convertFrameBytes(source.data(), reference.data(), width, height);
      for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        std::vector<unsigned char> result(out + 16, 0xA5);
        form.convert(source.data(), result.data(), width, height);
        EXPECT_EQ(result, reference);
      }
    }
  }
}

// A source that ends right where an unreadable page begins: a read past the frame's
// last byte faults instead of passing unseen.
class SourceBeforeAGuardPage {
 public:
  explicit SourceBeforeAGuardPage(std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages and adds one for the guard. With 4096-byte pages, 210 bytes give a
    // span of 8192, and data_ starts at offset 3886 so that its last byte is at 4095.
    span_ = (bytes + page - 1) / page * page + page;
    base_ =
        static_cast<unsigned char*>(::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::runtime_error("mmap");
    ::mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - bytes;
  }
  ~SourceBeforeAGuardPage() { ::munmap(base_, span_); }
  unsigned char* data() { return data_; }

 private:
  unsigned char* base_;
  unsigned char* data_;
  std::size_t span_;
};

TEST(ConvertFrame, NoFormReadsPastTheFrame) {
  // Width 70 is four groups of 16 pixels and a remainder of 6, so each remainder meets the guard
  // page.
  for (int width = 1; width <= 70; ++width) {
    for (int height : {1, 2}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const std::size_t in = static_cast<std::size_t>(width) * height * 3;
      SourceBeforeAGuardPage source(in);
      // Multiples of 7 modulo 256 repeat only after 256 bytes, so pixels taken from a neighbouring
      // place would show.
      for (std::size_t i = 0; i < in; ++i) source.data()[i] = static_cast<unsigned char>(i * 7);
      std::vector<unsigned char> reference(static_cast<std::size_t>(width) * height * 4);
      convertFrameBytes(source.data(), reference.data(), width, height);
      for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        std::vector<unsigned char> result(reference.size());
        form.convert(source.data(), result.data(), width, height);
        EXPECT_EQ(result, reference);
      }
    }
  }
}

}  // namespace
