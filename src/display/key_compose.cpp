#include "display/key_compose.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#define QUORVEL_KEY_SSE2 1
#include <emmintrin.h>
#else
#define QUORVEL_KEY_SSE2 0
#endif
// Eight pixels a step where the processor has AVX2, chosen at run time.
#if QUORVEL_KEY_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_KEY_AVX2_BUILT 1
#include <immintrin.h>
#else
#define QUORVEL_KEY_AVX2_BUILT 0
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define QUORVEL_KEY_CPUID 1
#else
#define QUORVEL_KEY_CPUID 0
#endif

void fillKeyScale(const KeyFrame& frame, int viewWidth, int viewHeight, KeyScale scale) {
  const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
  for (int x = 0; x < viewWidth; ++x)
    scale.columns[x] = static_cast<int>(static_cast<long long>(x) * frame.width / viewWidth * 3);
  // The frame's first row in memory is the bottom of the picture.
  for (int y = 0; y < viewHeight; ++y)
    scale.rows[y] =
        static_cast<int>((frame.height - 1 - static_cast<long long>(y) * frame.height / viewHeight) * stride);
}

namespace {

// The key's range per channel, so a pixel is tested with three unsigned compares.
struct KeyRange {
  DWORD low[3], span[3];
  explicit KeyRange(DWORD key) {
    for (int c = 0; c < 3; ++c) {
      const int k = static_cast<int>((key >> (8 * c)) & 0xFF);
      const int lo = k - keyTolerance < 0 ? 0 : k - keyTolerance;
      const int hi = k + keyTolerance > 255 ? 255 : k + keyTolerance;
      low[c] = static_cast<DWORD>(lo);
      span[c] = static_cast<DWORD>(hi - lo);
    }
  }
  bool holds(DWORD p) const {
    return ((p & 0xFF) - low[0]) <= span[0] && (((p >> 8) & 0xFF) - low[1]) <= span[1] &&
           (((p >> 16) & 0xFF) - low[2]) <= span[2];
  }
  // The lowest and highest value of each byte of a pixel that is the key; the fourth
  // byte (a DIB's unused one) may hold anything.
  DWORD lowest() const { return low[0] | (low[1] << 8) | (low[2] << 16); }
  DWORD highest() const {
    return (low[0] + span[0]) | ((low[1] + span[1]) << 8) | ((low[2] + span[2]) << 16) | 0xFF000000u;
  }
};

DWORD framePixel(const BYTE* p) {
  return 0xFF000000u | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
}

// Each function below works on one row from pixel `x` on and returns the pixel where it
// stopped; the plain loops finish the row. `left` counts the frame's bytes from the
// frame row's start to the frame's end: the wide loads read a few bytes past their
// pixels, and stop while the frame has them.
int keyedByPixel(const KeyRange& range, const DWORD* seen, const DWORD* camera, DWORD* shown, int x, int count) {
  for (; x < count; ++x) shown[x] = range.holds(seen[x]) ? camera[x] : 0;
  return x;
}

int keyedFrameByPixel(const KeyRange& range, const DWORD* seen, const BYTE* row, DWORD* shown, int x, int count) {
  for (; x < count; ++x) shown[x] = range.holds(seen[x]) ? framePixel(row + 3LL * x) : 0;
  return x;
}

// The first pixel of a row whose place is aligned to `bytes` (16 or 32).
int untilAligned(const DWORD* shown, int count, int bytes = 16) {
  const int misaligned = static_cast<int>((reinterpret_cast<std::uintptr_t>(shown) & (bytes - 1)) / 4);
  const int upTo = misaligned ? bytes / 4 - misaligned : 0;
  return upTo < count ? upTo : count;
}

#if QUORVEL_KEY_SSE2
// Four pixels from their twelve bytes without a byte shuffle: two eight-byte loads six
// bytes apart put two pixels in each half, and a shift by one byte moves the second
// pixel of each half to its place. Reads fourteen bytes.
inline __m128i cameraBySse2(const BYTE* p) {
  const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 6)));
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(x, first), _mm_and_si128(_mm_slli_epi64(x, 8), second)), opaque);
}

// A pixel is the key when clamping it into the key's range leaves it as it was: four
// pixels' bytes in two clamps, one compare per pixel (the fourth byte may be anything).
inline __m128i keyMaskBySse2(__m128i u, __m128i low, __m128i high) {
  return _mm_cmpeq_epi32(_mm_min_epu8(_mm_max_epu8(u, low), high), u);
}

template <bool streamed>
inline void put(DWORD* at, __m128i v) {
  if constexpr (streamed)
    _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// The frame row straight to the picture, four pixels a step.
template <bool streamed>
int frameRowBySse2(const KeyRange& range, const DWORD* seen, const BYTE* row, long long left, DWORD* shown, int x,
                   int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  // Two steps at a time up to the last pixel whose bytes the frame holds, that bound
  // worked out once for the row.
  long long end = count;
  if (3 * end + 4 > left) end = (left - 4) / 3;
  for (; x + 8 <= end; x += 8) {
    const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x + 4));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u0, low, high), cameraBySse2(row + 3LL * x)));
    put<streamed>(shown + x + 4, _mm_and_si128(keyMaskBySse2(u1, low, high), cameraBySse2(row + 3LL * x + 12)));
  }
  for (; x + 4 <= count && 3LL * x + 14 <= left; x += 4) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u, low, high), cameraBySse2(row + 3LL * x)));
  }
  return x;
}

// A row of camera pixels already made (a stretched frame row) to the picture.
template <bool streamed>
int cameraRowBySse2(const KeyRange& range, const DWORD* seen, const DWORD* camera, DWORD* shown, int x, int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  for (; x + 4 <= count; x += 4) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(camera + x));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u, low, high), c));
  }
  return x;
}

// A stretched row four view pixels a step gathered from the frame's bytes, four bytes
// a pixel (SSE2 has no byte shuffle), the camera pixels shared by `rows` view rows
// that show one frame row, the second `width` pixels on. Reads a byte past each pixel.
template <bool streamed, int rows>
int gatheredRowBySse2(const KeyRange& range, const DWORD* seen, const BYTE* row, const int* at, DWORD* shown,
                      long long width, int x, int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto pixel = [row](int at) {
    int v;
    std::memcpy(&v, row + 3LL * at, 4);
    return _mm_cvtsi32_si128(v);
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i c = _mm_or_si128(_mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(at[x]), pixel(at[x + 1])),
                                                      _mm_unpacklo_epi32(pixel(at[x + 2]), pixel(at[x + 3]))),
                                   opaque);
    for (int r = 0; r < rows; ++r) {
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + r * width + x));
      put<streamed>(shown + r * width + x, _mm_and_si128(keyMaskBySse2(u, low, high), c));
    }
  }
  return x;
}

// The same camera pixels with no mask, for the runs of the key kept from a copy.
int gatheredCameraBySse2(const BYTE* row, const int* at, DWORD* camera, int x, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto pixel = [row](int at) {
    int v;
    std::memcpy(&v, row + 3LL * at, 4);
    return _mm_cvtsi32_si128(v);
  };
  for (; x + 4 <= count; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(camera + x),
                     _mm_or_si128(_mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(at[x]), pixel(at[x + 1])),
                                                     _mm_unpacklo_epi32(pixel(at[x + 2]), pixel(at[x + 3]))),
                                  opaque));
  return x;
}

int convertBySse2(const BYTE* row, long long left, DWORD* camera, int x, int count) {
  for (; x + 4 <= count && 3LL * x + 14 <= left; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(camera + x), cameraBySse2(row + 3LL * x));
  return x;
}

// The stretch of a converted row where the view is wider than the frame. A view two
// or three times as wide repeats each pixel as often: dword unpacks and fixed shuffles
// do it. Otherwise four view pixels take at most four neighbouring frame pixels, each
// the one before or the next, so one of eight fixed dword shuffles places them.
int stretchBySse2(const DWORD* converted, const int* at, int times, DWORD* stretched, int x, int count) {
  if (times == 2 || times == 3) {
    for (; x < count && x % times; ++x) stretched[x] = converted[at[x]];
    for (; x + 4 * times <= count; x += 4 * times) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + x / times));
      __m128i* out = reinterpret_cast<__m128i*>(stretched + x);
      if (times == 2) {
        _mm_storeu_si128(out, _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(v, v));
      } else {
        _mm_storeu_si128(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
    }
    return x;
  }
  for (; x + 4 <= count; x += 4) {
    const int base = at[x], d1 = at[x + 1] - base, d2 = at[x + 2] - at[x + 1], d3 = at[x + 3] - at[x + 2];
    if ((d1 | d2 | d3) & ~1) {
      for (int i = 0; i < 4; ++i) stretched[x + i] = converted[at[x + i]];
      continue;
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + base));
    __m128i s;
    switch (d1 | (d2 << 1) | (d3 << 2)) {
      case 0:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0));
        break;
      case 1:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 0));
        break;
      case 2:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 0, 0));
        break;
      case 3:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 0));
        break;
      case 4:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0));
        break;
      case 5:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 1, 1, 0));
        break;
      case 6:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 1, 0, 0));
        break;
      default:
        s = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 1, 0));
        break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stretched + x), s);
  }
  return x;
}
#endif

#if QUORVEL_KEY_AVX2_BUILT
// A pixel is the key when clamping it into the key's range leaves it as it was: two
// byte-wise clamps and one compare per pixel (the fourth byte's range is all values).
__attribute__((target("avx2"))) inline __m256i keyMaskByAvx2(__m256i u, __m256i low, __m256i high) {
  return _mm256_cmpeq_epi32(_mm256_min_epu8(_mm256_max_epu8(u, low), high), u);
}

template <bool streamed>
__attribute__((target("avx2"))) inline void put(DWORD* at, __m256i v) {
  if constexpr (streamed)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// Eight pixels a step: the camera pixels come straight from the frame row (`row`) or
// from a row of camera pixels (`camera`), and the mask of the screen copy picks them.
// From the frame, one 32-byte load four bytes before the step's pixels puts four of
// them in each half at the places one byte shuffle spreads; so a step reads the four
// bytes before its 24 and four past them, and needs `before` (the frame's bytes ahead
// of the row) to hold the first.
template <bool streamed>
__attribute__((target("avx2"))) int rowByAvx2(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                              long long before, long long left, const DWORD* camera, DWORD* shown,
                                              int x, int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i spread = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1, 0, 1, 2, -1, 3, 4,
                                          5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // From the frame, two steps at a time up to the last pixel whose bytes the frame
  // holds, that bound worked out once for the row: 5-7 % off at 640 x 480.
  if (row && 3LL * x + before >= 4) {
    long long end = count;
    if (3 * end + 4 > left) end = (left - 4) / 3;
    for (; x + 16 <= end; x += 16) {
      const __m256i c0 = _mm256_or_si256(
          _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 3LL * x - 4)), spread), opaque);
      const __m256i c1 = _mm256_or_si256(
          _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 3LL * x + 20)), spread),
          opaque);
      const __m256i u0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
      const __m256i u1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x + 8));
      put<streamed>(shown + x, _mm256_and_si256(keyMaskByAvx2(u0, low, high), c0));
      put<streamed>(shown + x + 8, _mm256_and_si256(keyMaskByAvx2(u1, low, high), c1));
    }
  }
  for (; x + 8 <= count; x += 8) {
    __m256i c;
    if (row) {
      if (3LL * x + 28 > left || 3LL * x + before < 4) break;
      c = _mm256_or_si256(
          _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 3LL * x - 4)), spread), opaque);
    } else {
      c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(camera + x));
    }
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
    put<streamed>(shown + x, _mm256_and_si256(keyMaskByAvx2(u, low, high), c));
  }
  return x;
}

// A stretched row eight pixels a step in one pass: the stretch of the converted frame
// row (as stretchByAvx2) picked by the mask of the screen copy.
template <bool streamed>
__attribute__((target("avx2"))) int stretchedRowByAvx2(const KeyRange& range, const DWORD* seen, const DWORD* converted,
                                                       const int* at, DWORD* shown, int x, int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 8 <= count; x += 8) {
    const int base = at[x];
    if (at[x + 7] - base > 7) break;
    const __m256i order =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x)), _mm256_set1_epi32(base));
    const __m256i c =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(converted + base)), order);
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
    const __m256i outside = _mm256_or_si256(_mm256_subs_epu8(u, high), _mm256_subs_epu8(low, u));
    put<streamed>(shown + x, _mm256_and_si256(_mm256_cmpeq_epi32(outside, zero), c));
  }
  return x;
}

// The same straight from the frame row: the eight frame pixels at the first one's
// place are shuffled out of their 24 bytes (28 read) as the direct form does, then
// permuted; so no row is converted first.
template <bool streamed>
__attribute__((target("avx2"))) int stretchedFrameRowByAvx2(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                                            long long left, const int* at, DWORD* shown, int x,
                                                            int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (; x + 8 <= count; x += 8) {
    const int base = at[x];
    if (at[x + 7] - base > 7 || 3LL * base + 28 > left) break;
    const BYTE* p = row + 3LL * base;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m256i frame8 =
        _mm256_or_si256(_mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), spread), opaque);
    const __m256i order =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x)), _mm256_set1_epi32(base));
    const __m256i c = _mm256_permutevar8x32_epi32(frame8, order);
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
    const __m256i outside = _mm256_or_si256(_mm256_subs_epu8(u, high), _mm256_subs_epu8(low, u));
    put<streamed>(shown + x, _mm256_and_si256(_mm256_cmpeq_epi32(outside, zero), c));
  }
  return x;
}

__attribute__((target("avx2"))) int convertByAvx2(const BYTE* row, long long left, DWORD* camera, int x, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (; x + 8 <= count && 3LL * x + 28 <= left; x += 8) {
    const BYTE* p = row + 3LL * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(camera + x),
        _mm256_or_si256(_mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), spread), opaque));
  }
  return x;
}

// The stretch by a table, eight view pixels a step from the eight frame pixels at the
// first one's place (the converted row has room for them), where the step's pixels all
// lie among those eight: always so when the view is wider than the frame.
__attribute__((target("avx2"))) int stretchByAvx2(const DWORD* converted, const int* at, DWORD* stretched, int x,
                                                  int count) {
  for (; x + 8 <= count; x += 8) {
    const int base = at[x];
    if (at[x + 7] - base > 7) {
      for (int i = 0; i < 8; ++i) stretched[x + i] = converted[at[x + i]];
      continue;
    }
    const __m256i order =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + x)), _mm256_set1_epi32(base));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(converted + base));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stretched + x), _mm256_permutevar8x32_epi32(v, order));
  }
  return x;
}

// Four pixels a step in one pass where the processor has SSSE3 but not AVX2: the
// frame's twelve bytes shuffled as the tracker's conversion does (sixteen read).
template <bool streamed>
__attribute__((target("ssse3"))) int frameRowBySsse3(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                                     long long left, DWORD* shown, int x, int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // Two steps at a time up to the last pixel whose bytes the frame holds, that bound
  // worked out once for the row: 7-16 % off.
  long long end = count;
  if (3 * end + 4 > left) end = (left - 4) / 3;
  for (; x + 8 <= end; x += 8) {
    const __m128i c0 = _mm_or_si128(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3LL * x)), spread), opaque);
    const __m128i c1 = _mm_or_si128(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3LL * x + 12)), spread), opaque);
    const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x + 4));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u0, low, high), c0));
    put<streamed>(shown + x + 4, _mm_and_si128(keyMaskBySse2(u1, low, high), c1));
  }
  for (; x + 4 <= count && 3LL * x + 16 <= left; x += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3LL * x));
    const __m128i c = _mm_or_si128(_mm_shuffle_epi8(f, spread), opaque);
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u, low, high), c));
  }
  return x;
}

// A stretched row four pixels a step in one pass with SSSE3: the stretch of the
// converted frame row (as stretchBySsse3) picked by the mask of the screen copy.
template <bool streamed>
__attribute__((target("ssse3"))) int stretchedRowBySsse3(const KeyRange& range, const DWORD* seen,
                                                         const DWORD* converted, const int* at, DWORD* shown, int x,
                                                         int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i byDword = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m128i bytes = _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
  for (; x + 4 <= count; x += 4) {
    const int base = at[x];
    if (at[x + 3] - base > 3) break;
    const __m128i d = _mm_slli_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + x)), _mm_set1_epi32(base)), 2);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + base)),
                                       _mm_add_epi8(_mm_shuffle_epi8(d, byDword), bytes));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    put<streamed>(shown + x, _mm_and_si128(keyMaskBySse2(u, low, high), c));
  }
  return x;
}

// A view wider than the frame, four view pixels a step straight from the frame's bytes:
// the four lie among the five frame pixels at the first one's place, so one 16-byte
// load and one byte shuffle made for that step once per composition (`order`, 16 bytes
// a step; `from`, the step's first byte in the frame row) give their camera pixels.
// Neither a converted nor a stretched row is made. Two view rows that show one frame
// row (`rows` 2, the second `width` pixels on) share the camera pixels.
template <bool streamed, int rows>
__attribute__((target("ssse3"))) int shuffledRowBySsse3(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                                        const int* from, const BYTE* order, DWORD* shown,
                                                        long long width, int x, int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from[x / 4]));
    const __m128i c =
        _mm_or_si128(_mm_shuffle_epi8(f, _mm_loadu_si128(reinterpret_cast<const __m128i*>(order + 4LL * x))), opaque);
    for (int r = 0; r < rows; ++r) {
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + r * width + x));
      put<streamed>(shown + r * width + x, _mm_and_si128(keyMaskBySse2(u, low, high), c));
    }
  }
  return x;
}

// The same camera pixels with no mask, for the runs of the key kept from a copy.
__attribute__((target("ssse3"))) int shuffledCameraBySsse3(const BYTE* row, const int* from, const BYTE* order,
                                                           DWORD* camera, int x, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from[x / 4]));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(camera + x),
        _mm_or_si128(_mm_shuffle_epi8(f, _mm_loadu_si128(reinterpret_cast<const __m128i*>(order + 4LL * x))), opaque));
  }
  return x;
}

__attribute__((target("ssse3"))) int convertBySsse3(const BYTE* row, long long left, DWORD* camera, int x, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (; x + 4 <= count && 3LL * x + 16 <= left; x += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3LL * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(camera + x), _mm_or_si128(_mm_shuffle_epi8(f, spread), opaque));
  }
  return x;
}

// The stretch four view pixels a step from the four frame pixels at the first one's
// place, the byte shuffle made from the table as it goes.
__attribute__((target("ssse3"))) int stretchBySsse3(const DWORD* converted, const int* at, DWORD* stretched, int x,
                                                    int count) {
  const __m128i byDword = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m128i bytes = _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
  for (; x + 4 <= count; x += 4) {
    const int base = at[x];
    if (at[x + 3] - base > 3) {
      for (int i = 0; i < 4; ++i) stretched[x + i] = converted[at[x + i]];
      continue;
    }
    const __m128i d = _mm_slli_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + x)), _mm_set1_epi32(base)), 2);
    const __m128i order = _mm_add_epi8(_mm_shuffle_epi8(d, byDword), bytes);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stretched + x), _mm_shuffle_epi8(v, order));
  }
  return x;
}

// The eight camera pixels of the step at view column `x`, shuffled out of the frame
// row's bytes, opaque.
template <bool wide>
__attribute__((target("avx2"))) inline __m256i shuffledStepByAvx2(const BYTE* row, const int* from, const BYTE* order,
                                                                  int x, __m256i opaque) {
  const __m256i f =
      wide ? _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from[x / 4])))
           : _mm256_inserti128_si256(
                 _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from[x / 4]))),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from[x / 4 + 1])), 1);
  return _mm256_or_si256(_mm256_shuffle_epi8(f, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(order + 4LL * x))),
                         opaque);
}

// The same eight view pixels a step: two steps' 16 bytes, one in each half; or, `wide`
// (the eight pixels within one step's 16 bytes, as where the view is at least about
// twice the frame's width), those 16 bytes in both halves from one load, the second
// half's order counted from the first step's bytes. The second load and its insert
// were the largest part of the time above the loads and stores themselves.
template <bool streamed, int rows, bool wide>
__attribute__((target("avx2"))) int shuffledRowByAvx2(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                                      const int* from, const BYTE* order, DWORD* shown, long long width,
                                                      int x, int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 8 <= count; x += 8) {
    const __m256i c = shuffledStepByAvx2<wide>(row, from, order, x, opaque);
    for (int r = 0; r < rows; ++r) {
      const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + r * width + x));
      put<streamed>(shown + r * width + x, _mm256_and_si256(keyMaskByAvx2(u, low, high), c));
    }
  }
  return x;
}

// The same where the wide steps repeat every `period` steps, `advance` frame bytes on
// (a view two or three times the frame's width): the orders and the steps' places
// within a period in registers, the frame's place carried from period to period, in
// place of two table loads a step.
template <bool streamed, int rows, int period>
__attribute__((target("avx2"))) int periodicRowByAvx2(const KeyRange& range, const DWORD* seen, const BYTE* row,
                                                      const int* from, const BYTE* order, long long advance,
                                                      DWORD* shown, long long width, int x, int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i orders[period];
  int places[period];
  for (int i = 0; i < period; ++i) {
    orders[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(order + 32 * i));
    places[i] = from[2 * i] - from[0];
  }
  for (const BYTE* p = row + from[0]; x + 8 * period <= count; p += advance)
    for (int i = 0; i < period; ++i, x += 8) {
      const __m256i f = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + places[i])));
      const __m256i c = _mm256_or_si256(_mm256_shuffle_epi8(f, orders[i]), opaque);
      for (int r = 0; r < rows; ++r) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + r * width + x));
        put<streamed>(shown + r * width + x, _mm256_and_si256(keyMaskByAvx2(u, low, high), c));
      }
    }
  return x;
}

template <bool wide>
__attribute__((target("avx2"))) int shuffledCameraByAvx2(const BYTE* row, const int* from, const BYTE* order,
                                                         DWORD* camera, int x, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 8 <= count; x += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(camera + x), shuffledStepByAvx2<wide>(row, from, order, x, opaque));
  }
  return x;
}

int ssse3Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? 1 : 0;
}

int avx2Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 1 : 0;
}
#endif

// The widest form this processor runs: 2 AVX2, 1 SSSE3, 0 SSE2 (or none).
int widestAvailable() {
#if QUORVEL_KEY_AVX2_BUILT
  return avx2Available() ? 2 : ssse3Available() ? 1 : 0;
#else
  return 0;
#endif
}

// The largest cache the processor describes, in bytes (0 if it does not): the
// deterministic cache leaves (Intel's 4, AMD's 0x8000001D), else AMD's older L3 leaf.
long long lastLevelCacheBytes() {
  long long largest = 0;
#if QUORVEL_KEY_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned leaves[] = {4, 0x8000001Du};
  for (const unsigned leaf : leaves) {
    if (__get_cpuid_max(leaf & 0x80000000u, nullptr) < leaf) continue;
    for (unsigned i = 0; i < 16; ++i) {
      __cpuid_count(leaf, i, a, b, c, d);
      if (!(a & 31)) break;  // no more caches
      const long long bytes = static_cast<long long>((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) *
                              (static_cast<long long>(c) + 1);
      if (bytes > largest) largest = bytes;
    }
    if (largest) return largest;
  }
  if (__get_cpuid(0x80000006u, &a, &b, &c, &d)) largest = static_cast<long long>(d >> 18) * (512 << 10);
#endif
  return largest;
}

// A picture from this size on goes out with streaming stores. The layered window
// reads the picture right after the composition, so streaming pays only where the
// picture could not have stayed in the cache anyway: where it and the screen copy,
// which both pass through in one composition, are larger than the last-level cache.
// Where the two fit, the streamed picture saved less in the composition than its
// read from memory then cost (1080p here, side by side: at most 85 us saved in the
// composition, and the composition with the read took 110-170 us longer).
long long& streamedFrom() {
  static long long from = [] {
    const long long cache = lastLevelCacheBytes();
    return cache > 0 ? cache / 2 : 8LL << 20;
  }();
  return from;
}

int& formWanted() {
  static int wanted = widestAvailable();
  return wanted;
}

// What a composition's set-up found, kept for the next while the frame's width, the
// view's width, its columns and the form stay: at 1280 x 720 from 640 x 480 the set-up
// was about a twelfth of the composition.
// What the set-up decides, from the frame's width, the view's width, its columns and
// the form alone (the tables it fills live in the composition's buffers).
struct RowPlan {
  bool direct = false;  // the view is the frame, pixel for pixel
  // `wide`: the AVX2 steps' eight pixels lie within one step's 16 frame bytes.
  // A frame row with at least `farBytes` of the frame from its start goes on with the
  // steps up to `shuffledFar`, reading into the next row's bytes: all rows but the
  // frame's last in memory, which would otherwise leave a view row's last frame pixels
  // (about one step in a hundred at 1280 x 720 from 640 x 480, an eighth of the time)
  // to go one by one.
  bool wide = false;
  int shuffled = 0, shuffledFar = 0;
  long long farBytes = 0;
  // The wide steps repeat every `period` steps (1-3; 0 if not), `advance` bytes on.
  int period = 0;
  long long advance = 0;
  bool byTable = false;
  int times = 0;  // the view this many times the frame's width exactly, else 0
};

struct Layout {
  int frameWidth = -1, viewWidth = -1, form = -1;
  std::vector<int> columns;
  RowPlan plan;
};

// One composition's set-up and its row steps, shared by the composition from the
// screen copy and the one from the key's runs.
struct Composer : RowPlan {
  const KeyFrame& frame;
  const KeyScale& scale;
  KeyRange range;
  int viewWidth, viewHeight;
  long long frameBytes;
  int form;
  bool streamed;
  // A view not as large as the frame: each frame row is converted once (`converted`)
  // and stretched to the view's width (`stretched`) for all the view rows that show it.
  // `at` is the frame pixel of each view column, where the table holds whole pixels
  // in order; else `byTable` is false and the row is read through the byte offsets.
  std::vector<int>& at;
  std::vector<DWORD>& converted;
  std::vector<DWORD>& stretched;
  // Where the view is wider: the first `shuffled` view pixels go four a step straight
  // from the frame (shuffledRowBySsse3), `shuffleFrom` and `shuffleOrder` per step; in
  // the SSE2 form, for any stretch, gathered (gatheredRowBySse2).
  std::vector<int>& shuffleFrom;
  std::vector<BYTE>& shuffleOrder;
  // `wideOrder`: the AVX2 steps' orders where `wide` (shuffledRowByAvx2).
  std::vector<BYTE>& wideOrder;
  long long stretchedRow = -1, convertedRow = -1;

  Composer(const KeyFrame& f, const KeyScale& s, const DWORD* picture, int width, int height, DWORD key,
           std::vector<int>& a, std::vector<DWORD>& c, std::vector<DWORD>& st, std::vector<int>& sf,
           std::vector<BYTE>& so, std::vector<BYTE>& wo, Layout& kept)
      : frame(f),
        scale(s),
        range(key),
        viewWidth(width),
        viewHeight(height),
        at(a),
        converted(c),
        stretched(st),
        shuffleFrom(sf),
        shuffleOrder(so),
        wideOrder(wo) {
    const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
    frameBytes = stride * frame.height;
    form = formWanted();
    // The AVX2 form streams only where every row is whole cache lines from its start (a
    // DIB section's rows of a width in sixteens): a line shared with ordinary stores cost
    // more than streaming saved.
    streamed = QUORVEL_KEY_SSE2 && static_cast<long long>(viewWidth) * viewHeight * 4 >= streamedFrom() &&
               (form < 2 || (viewWidth % 16 == 0 && (reinterpret_cast<std::uintptr_t>(picture) & 63) == 0));
    if (kept.frameWidth == frame.width && kept.viewWidth == viewWidth && kept.form == form &&
        std::equal(kept.columns.begin(), kept.columns.end(), scale.columns)) {
      static_cast<RowPlan&>(*this) = kept.plan;
      return;
    }
    kept.frameWidth = -1;
    layOut(stride);
    kept.columns.assign(scale.columns, scale.columns + viewWidth);
    kept.plan = *this;
    kept.frameWidth = frame.width;
    kept.viewWidth = viewWidth;
    kept.form = form;
  }

  // Which way each row goes, and the tables of the steps straight from the frame.
  void layOut(long long stride) {
    direct = viewWidth == frame.width;
    for (int x = 0; direct && x < viewWidth; ++x) direct = scale.columns[x] == 3 * x;
    if (direct) return;
    if (stretched.size() < static_cast<std::size_t>(viewWidth)) stretched.resize(viewWidth);
    at.resize(viewWidth);
    byTable = true;
    for (int x = 0; byTable && x < viewWidth; ++x) {
      const int c = scale.columns[x];
      at[x] = c / 3;
      byTable = c >= 0 && c % 3 == 0 && at[x] < frame.width && (x == 0 || at[x] >= at[x - 1]);
    }
    for (int t = 2; byTable && !times && t <= 3; ++t) {
      times = viewWidth == t * frame.width ? t : 0;
      for (int x = 0; times && x < viewWidth; ++x) times = at[x] == x / t ? t : 0;
    }
    // Room for the wide steps' reads past the row's last pixel.
    if (byTable && converted.size() < static_cast<std::size_t>(frame.width) + 8) converted.resize(frame.width + 8);
    if (!byTable) return;
    // SSE2 gathers as far as every pixel's four bytes lie within the frame row (so
    // within the frame on its last row).
    if (form == 0) {
      while (shuffled < viewWidth && 3LL * at[shuffled] + 4 <= stride) ++shuffled;
      shuffled &= ~3;
      shuffledFar = shuffled;
      return;
    }
    // The steps straight from the frame, as far as each step's pixels lie among five
    // and its 16 bytes within the frame row.
    shuffleFrom.resize(static_cast<std::size_t>(viewWidth) / 4 + 1);
    shuffleOrder.resize(static_cast<std::size_t>(viewWidth) * 4 + 16);
    for (; shuffledFar + 4 <= viewWidth; shuffledFar += 4) {
      const int first = at[shuffledFar];
      if (at[shuffledFar + 3] - first > 4) break;
      // The columns only grow, so the steps within the row are the first ones.
      if (3LL * first + 16 <= stride) shuffled = shuffledFar + 4;
      farBytes = 3LL * first + 16;
      shuffleFrom[shuffledFar / 4] = 3 * first;
      BYTE* order = shuffleOrder.data() + 4LL * shuffledFar;
      for (int i = 0; i < 4; ++i) {
        const int byte = 3 * (at[shuffledFar + i] - first);
        order[4 * i] = static_cast<BYTE>(byte);
        order[4 * i + 1] = static_cast<BYTE>(byte + 1);
        order[4 * i + 2] = static_cast<BYTE>(byte + 2);
        order[4 * i + 3] = 0x80;  // zero, for the alpha to be put in
      }
    }
    // The AVX2 steps from one load of 16 bytes where every step's eight pixels lie in it.
    if (form == 2 && shuffledFar >= 8) {
      wide = true;
      wideOrder.resize(static_cast<std::size_t>(shuffledFar) * 4);
      for (int s = 0; wide && s + 8 <= shuffledFar; s += 8) {
        const int d = shuffleFrom[s / 4 + 1] - shuffleFrom[s / 4];
        BYTE* o = wideOrder.data() + 4LL * s;
        std::memcpy(o, shuffleOrder.data() + 4LL * s, 32);
        for (int i = 16; i < 32; ++i)
          if (o[i] != 0x80) {
            o[i] = static_cast<BYTE>(o[i] + d);
            wide = wide && o[i] < 16;
          }
      }
    }
    const int steps = wide ? shuffledFar / 8 : 0;
    for (int p = 1; !period && p <= 3 && 2 * p <= steps; ++p) {
      const long long by = shuffleFrom[2 * p] - shuffleFrom[0];
      bool repeats = true;
      for (int s = 0; repeats && s + p < steps; ++s)
        repeats = shuffleFrom[2 * (s + p)] - shuffleFrom[2 * s] == by &&
                  std::memcmp(wideOrder.data() + 32LL * s, wideOrder.data() + 32LL * (s + p), 32) == 0;
      if (repeats) {
        period = p;
        advance = by;
      }
    }
  }

  const BYTE* frameRow(int y) const { return frame.pixels + scale.rows[y]; }
  // How far a frame row with `left` bytes of the frame from its start goes in steps.
  int stepsFor(long long left) const { return form >= 1 && left >= farBytes ? shuffledFar : shuffled; }
  long long bytesLeft(int y) const { return frameBytes - scale.rows[y]; }

  // The row's camera pixels [0, count) of a frame row at its own width.
  // `left` bounds the SIMD steps' wide loads; a build without them leaves it unread.
  void convert(const BYTE* row, [[maybe_unused]] long long left, DWORD* camera, int x, int count) const {
#if QUORVEL_KEY_AVX2_BUILT
    if (form == 2) x = convertByAvx2(row, left, camera, x, count);
    if (form >= 1) x = convertBySsse3(row, left, camera, x, count);
#endif
#if QUORVEL_KEY_SSE2
    x = convertBySse2(row, left, camera, x, count);
#endif
    for (; x < count; ++x) camera[x] = framePixel(row + 3LL * x);
  }

  // The frame row of view row y as camera pixels, where the view is not the frame's
  // size and the table holds whole pixels.
  const DWORD* convertedFor(int y) {
    if (scale.rows[y] != convertedRow) {
      convertedRow = scale.rows[y];
      convert(frameRow(y), bytesLeft(y), converted.data(), 0, frame.width);
    }
    return converted.data();
  }

  // View pixels [x, count) of a row from its converted frame row.
  void stretch(const DWORD* from, DWORD* out, int x, int count) const {
#if QUORVEL_KEY_AVX2_BUILT
    if (form == 2 && !times) x = stretchByAvx2(from, at.data(), out, x, count);
    if (form == 1 && !times) x = stretchBySsse3(from, at.data(), out, x, count);
#endif
#if QUORVEL_KEY_SSE2
    x = stretchBySse2(from, at.data(), times, out, x, count);
#endif
    for (; x < count; ++x) out[x] = from[at[x]];
  }

  // The camera pixels of view row y where the view is not the frame's size.
  const DWORD* stretchedFor(int y) {
    if (scale.rows[y] == stretchedRow) return stretched.data();
    stretchedRow = scale.rows[y];
    DWORD* out = stretched.data();
    if (!byTable) {
      const BYTE* row = frameRow(y);
      for (int x = 0; x < viewWidth; ++x) out[x] = framePixel(row + scale.columns[x]);
      return out;
    }
    stretch(convertedFor(y), out, 0, viewWidth);
    return out;
  }

#if QUORVEL_KEY_SSE2
  // The first `steps` pixels of `rows` view rows straight from the frame.
  template <int rows>
  int shuffledRows(const DWORD* seen, const BYTE* row, DWORD* shown, int steps) const {
    if (form == 0)
      return streamed ? gatheredRowBySse2<true, rows>(range, seen, row, at.data(), shown, viewWidth, 0, steps)
                      : gatheredRowBySse2<false, rows>(range, seen, row, at.data(), shown, viewWidth, 0, steps);
#if QUORVEL_KEY_AVX2_BUILT
    int x = 0;
    if (form == 2 && period == 1)
      x = streamed ? periodicRowByAvx2<true, rows, 1>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                      shown, viewWidth, x, steps)
                   : periodicRowByAvx2<false, rows, 1>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                       shown, viewWidth, x, steps);
    if (form == 2 && period == 2)
      x = streamed ? periodicRowByAvx2<true, rows, 2>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                      shown, viewWidth, x, steps)
                   : periodicRowByAvx2<false, rows, 2>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                       shown, viewWidth, x, steps);
    if (form == 2 && period == 3)
      x = streamed ? periodicRowByAvx2<true, rows, 3>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                      shown, viewWidth, x, steps)
                   : periodicRowByAvx2<false, rows, 3>(range, seen, row, shuffleFrom.data(), wideOrder.data(), advance,
                                                       shown, viewWidth, x, steps);
    if (form == 2 && wide)
      x = streamed ? shuffledRowByAvx2<true, rows, true>(range, seen, row, shuffleFrom.data(), wideOrder.data(), shown,
                                                         viewWidth, x, steps)
                   : shuffledRowByAvx2<false, rows, true>(range, seen, row, shuffleFrom.data(), wideOrder.data(), shown,
                                                          viewWidth, x, steps);
    else if (form == 2)
      x = streamed ? shuffledRowByAvx2<true, rows, false>(range, seen, row, shuffleFrom.data(), shuffleOrder.data(),
                                                          shown, viewWidth, x, steps)
                   : shuffledRowByAvx2<false, rows, false>(range, seen, row, shuffleFrom.data(), shuffleOrder.data(),
                                                           shown, viewWidth, x, steps);
    return streamed ? shuffledRowBySsse3<true, rows>(range, seen, row, shuffleFrom.data(), shuffleOrder.data(), shown,
                                                     viewWidth, x, steps)
                    : shuffledRowBySsse3<false, rows>(range, seen, row, shuffleFrom.data(), shuffleOrder.data(), shown,
                                                      viewWidth, x, steps);
#else
    return 0;
#endif
  }
#endif

  // View row y from the screen copy's row `seen`, and the next with it where it shows
  // the same frame row and the whole row goes straight from the frame. Returns how
  // many rows it made.
  int keyedRows(int y, const DWORD* seen, DWORD* shown) {
    // Streamed stores need 16-byte aligned places: the pixels up to one go the plain way.
    const int aligned = streamed ? untilAligned(shown, viewWidth) : 0;
    int x = 0;
    if (direct) {
      const BYTE* row = frameRow(y);
      [[maybe_unused]] const long long left = bytesLeft(y);
      x = keyedFrameByPixel(range, seen, row, shown, x, aligned);
#if QUORVEL_KEY_AVX2_BUILT
      if (form == 2) {
        // From a 32-byte aligned place on, no store splits a cache line; the first pixels
        // of the frame, with no bytes before them, go the plain way too.
        // Streamed, every step's place is aligned already, and stays so past the first eight.
        int from = streamed ? 0 : untilAligned(shown, viewWidth, 32);
        if (scale.rows[y] < 4 && from < 2) from = streamed ? 8 : viewWidth < 2 ? viewWidth : 2;
        x = keyedFrameByPixel(range, seen, row, shown, x, from);
        x = streamed ? rowByAvx2<true>(range, seen, row, scale.rows[y], left, nullptr, shown, x, viewWidth)
                     : rowByAvx2<false>(range, seen, row, scale.rows[y], left, nullptr, shown, x, viewWidth);
      }
      if (form == 1)
        x = streamed ? frameRowBySsse3<true>(range, seen, row, left, shown, x, viewWidth)
                     : frameRowBySsse3<false>(range, seen, row, left, shown, x, viewWidth);
#endif
#if QUORVEL_KEY_SSE2
      x = streamed ? frameRowBySse2<true>(range, seen, row, left, shown, x, viewWidth)
                   : frameRowBySse2<false>(range, seen, row, left, shown, x, viewWidth);
#endif
      keyedFrameByPixel(range, seen, row, shown, x, viewWidth);
      return 1;
    }
#if QUORVEL_KEY_SSE2
    // Straight from the frame where the steps allow, and the row's last few pixels one
    // by one; else on from there as below.
    if (shuffled && aligned == 0) {
      const BYTE* row = frameRow(y);
      const int steps = stepsFor(bytesLeft(y));
      const bool two = viewWidth - steps <= 16 && y + 1 < viewHeight && scale.rows[y + 1] == scale.rows[y] &&
                       (!streamed || untilAligned(shown + viewWidth, viewWidth) == 0);
      if (two) {
        x = shuffledRows<2>(seen, row, shown, steps);
        for (int r = 0; r < 2; ++r)
          for (int i = x; i < viewWidth; ++i)
            shown[r * viewWidth + i] = range.holds(seen[r * viewWidth + i]) ? framePixel(row + 3LL * at[i]) : 0;
        return 2;
      }
      x = shuffledRows<1>(seen, row, shown, steps);
      // On from a whole eight-pixel step, which the AVX2 form's streamed stores need.
      const int whole = viewWidth - x <= 16 ? viewWidth : (x + 7) & ~7;
      for (; x < whole; ++x) shown[x] = range.holds(seen[x]) ? framePixel(row + 3LL * at[x]) : 0;
      if (x == viewWidth) return 1;
    }
#endif
#if QUORVEL_KEY_AVX2_BUILT
    // Eight view pixels take at most eight frame pixels where the view is wider: the
    // stretch and the mask in one pass, until a step that is not so.
    // (Three times as wide, SSSE3 does better with the row stretched once.)
    // Fewer than two view rows to a frame row: each view row shuffles its pixels out of
    // the frame's bytes; more, and the row converted once serves them all better.
    if (byTable && form == 2 && viewHeight < 2LL * frame.height) {
      const BYTE* row = frameRow(y);
      x = streamed ? stretchedFrameRowByAvx2<true>(range, seen, row, bytesLeft(y), at.data(), shown, x, viewWidth)
                   : stretchedFrameRowByAvx2<false>(range, seen, row, bytesLeft(y), at.data(), shown, x, viewWidth);
      if (viewWidth - x < 8) {
        for (; x < viewWidth; ++x) shown[x] = range.holds(seen[x]) ? framePixel(row + 3LL * at[x]) : 0;
        return 1;
      }
    }
    if (byTable && (form == 2 || (form == 1 && times != 3))) {
      const DWORD* from = convertedFor(y);
      if (form == 2)
        x = streamed ? stretchedRowByAvx2<true>(range, seen, from, at.data(), shown, x, viewWidth)
                     : stretchedRowByAvx2<false>(range, seen, from, at.data(), shown, x, viewWidth);
      else if (streamed) {
        for (; x < aligned; ++x) shown[x] = range.holds(seen[x]) ? from[at[x]] : 0;
        x = stretchedRowBySsse3<true>(range, seen, from, at.data(), shown, x, viewWidth);
      } else
        x = stretchedRowBySsse3<false>(range, seen, from, at.data(), shown, x, viewWidth);
      if (viewWidth - x < 8) {
        for (; x < viewWidth; ++x) shown[x] = range.holds(seen[x]) ? from[at[x]] : 0;
        return 1;
      }
    }
#endif
    const DWORD* camera = stretchedFor(y);
    x = keyedByPixel(range, seen, camera, shown, x, aligned > x ? aligned : x);
#if QUORVEL_KEY_AVX2_BUILT
    if (form == 2)
      x = streamed ? rowByAvx2<true>(range, seen, nullptr, 0, 0, camera, shown, x, viewWidth)
                   : rowByAvx2<false>(range, seen, nullptr, 0, 0, camera, shown, x, viewWidth);
#endif
#if QUORVEL_KEY_SSE2
    x = streamed ? cameraRowBySse2<true>(range, seen, camera, shown, x, viewWidth)
                 : cameraRowBySse2<false>(range, seen, camera, shown, x, viewWidth);
#endif
    keyedByPixel(range, seen, camera, shown, x, viewWidth);
    return 1;
  }

  // View row y from its runs of the key, [runs[0], runs[1]), [runs[2], runs[3]), ...
  // A stretched row's runs are stretched straight into the picture.
  // The camera pixels of view columns [x, end) straight from the frame row: by the
  // steps straight from the frame as far as they go, the rest one by one.
  void straightCamera(const BYTE* row, long long left, DWORD* out, int x, int end) const {
    const int reach = stepsFor(left);
    const int steps = end < reach ? end & ~3 : reach;
    for (; x < steps && x % 4; ++x) out[x] = framePixel(row + 3LL * at[x]);
#if QUORVEL_KEY_AVX2_BUILT
    if (form == 2 && wide) {
      // The wide table holds the eight-pixel steps from the row's start.
      if (x % 8 && x + 4 <= steps)
        x = shuffledCameraBySsse3(row, shuffleFrom.data(), shuffleOrder.data(), out, x, x + 4);
      x = shuffledCameraByAvx2<true>(row, shuffleFrom.data(), wideOrder.data(), out, x, steps);
    }
    if (form == 2 && !wide)
      x = shuffledCameraByAvx2<false>(row, shuffleFrom.data(), shuffleOrder.data(), out, x, steps);
    if (form >= 1) x = shuffledCameraBySsse3(row, shuffleFrom.data(), shuffleOrder.data(), out, x, steps);
#endif
#if QUORVEL_KEY_SSE2
    if (form == 0) x = gatheredCameraBySse2(row, at.data(), out, x, steps);
#endif
    for (; x < end; ++x) out[x] = framePixel(row + 3LL * at[x]);
  }

  void spannedRow(int y, const int* runs, int runCount, DWORD* shown) {
    const BYTE* row = frameRow(y);
    const long long left = bytesLeft(y);
    // Straight from the frame where its steps cover the row but for its last pixels;
    // SSE2 and SSSE3 stretch a view two or three times as wide faster from the row
    // converted once.
    const bool straight = !direct && shuffled && viewWidth - shuffled <= 16 && (form == 2 || !times);
    const DWORD* from = !direct && byTable && !straight && runCount ? convertedFor(y) : nullptr;
    const DWORD* camera = !direct && !byTable && runCount ? stretchedFor(y) : nullptr;
    int x = 0;
    for (int r = 0; r < runCount; ++r) {
      const int start = runs[2 * r], end = runs[2 * r + 1];
      std::memset(shown + x, 0, sizeof(DWORD) * static_cast<std::size_t>(start - x));
      if (direct)
        convert(row + 3LL * start, left - 3LL * start, shown + start, 0, end - start);
      else if (straight)
        straightCamera(row, left, shown, start, end);
      else if (from)
        stretch(from, shown, start, end);
      else
        std::memcpy(shown + start, camera + start, sizeof(DWORD) * static_cast<std::size_t>(end - start));
      x = end;
    }
    std::memset(shown + x, 0, sizeof(DWORD) * static_cast<std::size_t>(viewWidth - x));
  }

  void finish() const {
#if QUORVEL_KEY_SSE2
    if (streamed) _mm_sfence();
#endif
  }
};

struct ComposeBuffers {
  std::vector<int> at, shuffleFrom;
  std::vector<DWORD> converted, stretched;
  std::vector<BYTE> shuffleOrder, wideOrder;
  Layout layout;
};

ComposeBuffers& buffers() {
  thread_local ComposeBuffers b;
  return b;
}

// The runs of the key in one row of a screen copy, appended to `runs`.
void findRuns(const KeyRange& range, const DWORD* seen, int width, std::vector<int>& runs) {
  int x = 0;
  bool inside = false;
#if QUORVEL_KEY_SSE2
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  for (; x + 4 <= width; x += 4) {
    const int bits = _mm_movemask_ps(
        _mm_castsi128_ps(keyMaskBySse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x)), low, high)));
    if (bits == (inside ? 0xF : 0)) continue;
    for (int i = 0; i < 4; ++i) {
      const bool key = (bits >> i) & 1;
      if (key != inside) {
        runs.push_back(x + i);
        inside = key;
      }
    }
  }
#endif
  for (; x < width; ++x) {
    const bool key = range.holds(seen[x]);
    if (key != inside) {
      runs.push_back(x);
      inside = key;
    }
  }
  if (inside) runs.push_back(width);
}

}  // namespace

void composeKeyed(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                  int viewHeight, DWORD key) {
  ComposeBuffers& b = buffers();
  Composer c(frame, scale, out, viewWidth, viewHeight, key, b.at, b.converted, b.stretched, b.shuffleFrom,
             b.shuffleOrder, b.wideOrder, b.layout);
  for (int y = 0; y < viewHeight;)
    y += c.keyedRows(y, under + static_cast<long long>(y) * viewWidth, out + static_cast<long long>(y) * viewWidth);
  c.finish();
}

void composeKeyedOnCopy(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, unsigned long long copy,
                        KeySpans& spans, DWORD* out, int viewWidth, int viewHeight, DWORD key) {
  const bool sameCopy = spans.state != KeySpans::none && spans.under == under && spans.copy == copy &&
                        spans.width == viewWidth && spans.height == viewHeight && spans.key == key;
  if (!sameCopy) {
    spans.state = KeySpans::seenOnce;
    spans.under = under;
    spans.copy = copy;
    spans.width = viewWidth;
    spans.height = viewHeight;
    spans.key = key;
    composeKeyed(frame, scale, under, out, viewWidth, viewHeight, key);
    return;
  }
  if (spans.state == KeySpans::seenOnce) {
    const KeyRange range(key);
    // Runs shorter than this on average cost more one by one than the whole row; the
    // search stops as soon as there are too many.
    constexpr long long shortestWorthwhile = 64;
    const long long mostRuns = static_cast<long long>(viewWidth) * viewHeight / shortestWorthwhile;
    spans.runs.clear();
    spans.rowStart.assign(1, 0);
    spans.state = KeySpans::made;
    for (int y = 0; y < viewHeight && spans.state == KeySpans::made; ++y) {
      findRuns(range, under + static_cast<long long>(y) * viewWidth, viewWidth, spans.runs);
      spans.rowStart.push_back(static_cast<int>(spans.runs.size() / 2));
      if (static_cast<long long>(spans.runs.size() / 2) > mostRuns) spans.state = KeySpans::tooMany;
    }
  }
  if (spans.state == KeySpans::tooMany) {
    composeKeyed(frame, scale, under, out, viewWidth, viewHeight, key);
    return;
  }
  ComposeBuffers& b = buffers();
  Composer c(frame, scale, out, viewWidth, viewHeight, key, b.at, b.converted, b.stretched, b.shuffleFrom,
             b.shuffleOrder, b.wideOrder, b.layout);
  for (int y = 0; y < viewHeight; ++y) {
    const int first = spans.rowStart[y];
    c.spannedRow(y, spans.runs.data() + 2LL * first, spans.rowStart[y + 1] - first,
                 out + static_cast<long long>(y) * viewWidth);
  }
  c.finish();
}

void composeKeyedByPixel(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                         int viewHeight, DWORD key) {
  const KeyRange range(key);
  for (int y = 0; y < viewHeight; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    const DWORD* seen = under + static_cast<long long>(y) * viewWidth;
    DWORD* shown = out + static_cast<long long>(y) * viewWidth;
    for (int x = 0; x < viewWidth; ++x) {
      if (!range.holds(seen[x])) {
        shown[x] = 0;
        continue;
      }
      const BYTE* p = row + scale.columns[x];  // blue, green, red
      shown[x] = 0xFF000000u | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
    }
  }
}

long long keyComposeStreamedFrom(long long bytes) {
  const long long before = streamedFrom();
  streamedFrom() = bytes;
  return before;
}

int keyComposeForm(int widest) {
  const int before = formWanted();
  const int available = widestAvailable();
  formWanted() = widest < 0 ? 0 : widest > available ? available : widest;
  return before;
}
