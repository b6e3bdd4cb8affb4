#include "tracking/convert_frame.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_SHUFFLE_BUILT 1
#include <immintrin.h>
#else
#define QUORVEL_SHUFFLE_BUILT 0
#endif

namespace {

// Row r of the destination is row height - 1 - r of the source.
inline const unsigned char* sourceRow(const unsigned char* source, int width, int height, int r) {
  return source + static_cast<std::size_t>(height - 1 - r) * static_cast<std::size_t>(width) * 3;
}

inline unsigned char* destinationRow(unsigned char* destination, int width, int r) {
  return destination + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
}

void pixelsByBytes(const unsigned char* in, unsigned char* out, int count) {
  for (int x = 0; x < count; ++x) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
    in += 3;
    out += 4;
  }
}

// Four pixels are twelve bytes: three 32-bit words in, four out. The shifts assume
// the lowest byte of a word comes first in memory, so only little-endian hosts use it.
void pixelsByWords(const unsigned char* in, unsigned char* out, int count) {
  constexpr std::uint32_t opaque = 0xFF000000u;
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    std::uint32_t word[3];
    std::memcpy(word, in, sizeof word);
    const std::uint32_t pixel[4] = {
        word[0] | opaque,
        (word[0] >> 24) | (word[1] << 8) | opaque,
        (word[1] >> 16) | (word[2] << 16) | opaque,
        (word[2] >> 8) | opaque,
    };
    std::memcpy(out, pixel, sizeof pixel);
    in += 12;
    out += 16;
  }
  pixelsByBytes(in, out, count - x);
}

#if QUORVEL_SHUFFLE_BUILT
// Sixteen pixels per step, four at a time: each 16-byte load starts at a group of
// four pixels and one shuffle spreads their twelve bytes, one OR makes them opaque.
// The last load of a step reads four bytes beyond its group, so the loop stops two
// pixels early enough never to read past the row.
__attribute__((target("ssse3"))) void pixelsByShuffle(const unsigned char* in, unsigned char* out, int count) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 18 <= count; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 36));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_shuffle_epi8(b, spread), opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_shuffle_epi8(c, spread), opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_or_si128(_mm_shuffle_epi8(d, spread), opaque));
    in += 48;
    out += 64;
  }
  pixelsByWords(in, out, count - x);
}
#endif

template <void (*pixels)(const unsigned char*, unsigned char*, int)>
void convertRows(const unsigned char* source, unsigned char* destination, int width, int height) {
  if (width <= 0 || height <= 0) return;
  for (int r = 0; r < height; ++r)
    pixels(sourceRow(source, width, height, r), destinationRow(destination, width, r), width);
}

using Conversion = void (*)(const unsigned char*, unsigned char*, int, int);

Conversion fastestConversion() {
  if (shuffleConversionAvailable()) return convertFrameShuffle;
  if constexpr (std::endian::native == std::endian::little) return convertFrameWords;
  return convertFrameBytes;
}

}  // namespace

void convertFrameBytes(const unsigned char* source, unsigned char* destination, int width, int height) {
  convertRows<pixelsByBytes>(source, destination, width, height);
}

void convertFrameWords(const unsigned char* source, unsigned char* destination, int width, int height) {
  if constexpr (std::endian::native == std::endian::little)
    convertRows<pixelsByWords>(source, destination, width, height);
  else
    convertRows<pixelsByBytes>(source, destination, width, height);
}

int shuffleConversionAvailable() {
#if QUORVEL_SHUFFLE_BUILT
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
  return 0;
#endif
}

void convertFrameShuffle(const unsigned char* source, unsigned char* destination, int width, int height) {
#if QUORVEL_SHUFFLE_BUILT
  convertRows<pixelsByShuffle>(source, destination, width, height);
#else
  convertFrameWords(source, destination, width, height);
#endif
}

void convertFrame(const unsigned char* source, unsigned char* destination, int width, int height) {
  static const Conversion conversion = fastestConversion();
  conversion(source, destination, width, height);
}
