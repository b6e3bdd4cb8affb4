#include "threshold.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define AR_THRESHOLD_SSE2 1
#endif

namespace ar {

namespace {

// The frame streams through once; asking a few rows ahead keeps more lines in flight
// than the hardware prefetcher does on its own.
constexpr int prefetchAhead = 4096;

inline bool dark(const ARUint8* p, int limit) { return p[0] + p[1] + p[2] < limit; }

#ifdef AR_THRESHOLD_SSE2
// Sixteen pixels at once: B + G + R per pixel in 32-bit lanes, packed to 16 bits,
// compared, packed to bytes; bit i of the result is pixel i.
inline unsigned darkMask16(const ARUint8* p, __m128i limit) {
  const __m128i blueRed = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x000000FF);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sum[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i br = _mm_and_si128(v, blueRed);                  // B | R << 16
    const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), green);  // G
    sum[i] = _mm_madd_epi16(_mm_add_epi16(br, g), ones);           // B + G + R
  }
  const __m128i lo = _mm_cmplt_epi16(_mm_packs_epi32(sum[0], sum[1]), limit);
  const __m128i hi = _mm_cmplt_epi16(_mm_packs_epi32(sum[2], sum[3]), limit);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}
#endif

}  // namespace

bool thresholdRow(const ARUint8* row, int width, int thresh, std::uint64_t* maskRow) {
  // dark <=> sum <= 3 * thresh <=> sum < 3 * thresh + 1; sums lie in 0..765.
  const int limit = std::clamp(3 * std::clamp(thresh, -1, 256) + 1, 0, 766);
  const int words = (width + 63) / 64;
  std::memset(maskRow, 0, sizeof(std::uint64_t) * words);
  if (limit == 0) return false;
  int x = 0;
#ifdef AR_THRESHOLD_SSE2
  const __m128i lim = _mm_set1_epi16(static_cast<short>(limit));
  // A pixel whose three channels all exceed thresh cannot be dark, and most of a
  // frame is like that: 64 pixels are cleared with a byte-wise minimum before any
  // sums are formed.
  const bool quick = thresh >= 0 && thresh < 255;
  const __m128i above = _mm_set1_epi8(static_cast<char>(quick ? thresh + 1 : 0));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 64 <= width; x += 64) {
    const ARUint8* p = row + 4 * x;
    _mm_prefetch(reinterpret_cast<const char*>(p) + prefetchAhead, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + prefetchAhead + 64, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + prefetchAhead + 128, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p) + prefetchAhead + 192, _MM_HINT_T0);
    if (quick) {
      __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      for (int i = 1; i < 16; ++i) m = _mm_min_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
      m = _mm_or_si128(m, alpha);
      const __m128i short_ = _mm_subs_epu8(above, m);  // nonzero where a channel <= thresh
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(short_, _mm_setzero_si128())) == 0xFFFF) continue;
#if defined(__i386__) && defined(__GNUC__)
      // The sums below read the pixels again. Otherwise a 32-bit build, with eight
      // vector registers, keeps the sixteen loads for them by storing every one to
      // the stack, on the path that most blocks leave by above.
      __asm__ volatile("" ::: "memory");
#endif
    }
    std::uint64_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<std::uint64_t>(darkMask16(p + 64 * b, lim)) << (16 * b);
    maskRow[x >> 6] = w;
  }
  for (; x + 16 <= width; x += 16) {
    const std::uint64_t m = darkMask16(row + 4 * x, lim);
    maskRow[x >> 6] |= m << (x & 63);
  }
#endif
  for (; x < width; ++x)
    if (dark(row + 4 * x, limit)) maskRow[x >> 6] |= std::uint64_t{1} << (x & 63);
  std::uint64_t any = 0;
  for (int k = 0; k < words; ++k) any |= maskRow[k];
  return any != 0;
}

}  // namespace ar
