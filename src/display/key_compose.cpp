#include "display/key_compose.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tracking/convert_frame.h"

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

// Pixels are composed a short stretch at a time: the stretch's camera pixels are made
// opaque 32-bit ones in a buffer that stays in the first-level cache, then the mask
// pass reads the screen copy and writes the picture.
constexpr int stretch = 256;
constexpr long long streamedBytes = 4LL << 20;

// The camera pixels of one stretch of a view row that shows the frame at its own size:
// the frame row's bytes in order, the tracker's conversion at its fastest.
void cameraStretchDirect(const BYTE* row, int x, int count, DWORD* camera) {
  convertFrame(row + 3 * static_cast<long long>(x), reinterpret_cast<unsigned char*>(camera), count, 1);
}

// The same through the frame-to-view table. Four bytes are read per pixel where the
// frame has them (the fourth is replaced), the three alone at its very end.
void cameraStretchScaled(const BYTE* row, const int* columns, int x, int count, long long rowBytesLeft, DWORD* camera) {
  for (int i = 0; i < count; ++i) {
    const int c = columns[x + i];
    const BYTE* p = row + c;
    DWORD v;
    if (c + 4 <= rowBytesLeft) {
      std::memcpy(&v, p, sizeof v);
      if constexpr (std::endian::native != std::endian::little)
        v = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16);
    } else {
      v = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16);
    }
    camera[i] = v | 0xFF000000u;
  }
}

template <bool streamed>
void maskStretch(const KeyRange& range, const DWORD* seen, const DWORD* camera, DWORD* shown, int count) {
  int i = 0;
#if QUORVEL_KEY_SSE2
  // A byte is in range when neither saturating difference leaves anything: four
  // pixels' three channels in two subtractions, one compare per pixel.
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + i));
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(u, high), _mm_subs_epu8(low, u));
    const __m128i key = _mm_cmpeq_epi32(outside, zero);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(camera + i));
    if constexpr (streamed)
      _mm_stream_si128(reinterpret_cast<__m128i*>(shown + i), _mm_and_si128(key, c));
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(shown + i), _mm_and_si128(key, c));
  }
#endif
  for (; i < count; ++i) shown[i] = range.holds(seen[i]) ? camera[i] : 0;
}

#if QUORVEL_KEY_AVX2_BUILT
// One row, eight pixels a step, in one pass: the camera pixels come straight from the
// frame row (`frameRow`, shuffled as the tracker's conversion does, four pixels to each
// half) or from the gathered row (`camera`), and the mask of the screen copy picks
// them. Returns how many pixels it did; the rest of the row is left to the SSE2 form.
// A step reads four bytes beyond its 24 frame bytes, so it stops while the frame has them.
__attribute__((target("avx2"))) int rowByAvx2(const KeyRange& range, const DWORD* seen, const BYTE* frameRow,
                                              long long rowBytesLeft, const DWORD* camera, DWORD* shown, int count) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(range.lowest()));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(range.highest()));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i c;
    if (frameRow) {
      if (3LL * x + 28 > rowBytesLeft) break;
      const BYTE* p = frameRow + 3LL * x;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
      c = _mm256_or_si256(_mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), spread),
                          opaque);
    } else {
      c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(camera + x));
    }
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seen + x));
    const __m256i outside = _mm256_or_si256(_mm256_subs_epu8(u, high), _mm256_subs_epu8(low, u));
    const __m256i key = _mm256_cmpeq_epi32(outside, zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + x), _mm256_and_si256(key, c));
  }
  return x;
}

// The gathered row eight pixels a step, four bytes read per pixel; returns how many it
// did. The columns only grow, so the pixels too near the frame's end are a tail.
__attribute__((target("avx2"))) int gatherByAvx2(const BYTE* row, const int* columns, long long rowBytesLeft,
                                                 DWORD* camera, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= count && columns[x + 7] + 4LL <= rowBytesLeft; x += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
    const __m256i p = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(camera + x), _mm256_or_si256(p, opaque));
  }
  return x;
}

// Four pixels a step in one pass where the processor has SSSE3 but not AVX2, for a
// frame at the view's size: the frame's twelve bytes shuffled as the tracker's
// conversion does. Each step reads four bytes past them, so it stops while the frame
// has them. Returns how many pixels it did.
__attribute__((target("ssse3"))) int rowBySsse3(const KeyRange& range, const DWORD* seen, const BYTE* frameRow,
                                                long long rowBytesLeft, DWORD* shown, int count) {
  const __m128i low = _mm_set1_epi32(static_cast<int>(range.lowest()));
  const __m128i high = _mm_set1_epi32(static_cast<int>(range.highest()));
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  for (; x + 4 <= count && 3LL * x + 16 <= rowBytesLeft; x += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frameRow + 3LL * x));
    const __m128i c = _mm_or_si128(_mm_shuffle_epi8(f, spread), opaque);
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + x));
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(u, high), _mm_subs_epu8(low, u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shown + x), _mm_and_si128(_mm_cmpeq_epi32(outside, zero), c));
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

int& formWanted() {
  static int wanted = widestAvailable();
  return wanted;
}

void endStreaming() {
#if QUORVEL_KEY_SSE2
  _mm_sfence();
#endif
}

}  // namespace

void composeKeyed(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                  int viewHeight, DWORD key) {
  const KeyRange range(key);
  const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
  const long long frameBytes = stride * frame.height;
  // The view as large as the frame, column for column: the rows need no table.
  bool direct = viewWidth == frame.width;
  for (int x = 0; direct && x < viewWidth; ++x) direct = scale.columns[x] == 3 * x;
  DWORD camera[stretch];
  // A view larger than the frame shows each frame row on several view rows: the
  // row's camera pixels are gathered once, for all of them.
  thread_local std::vector<DWORD> gathered;
  if (!direct && gathered.size() < static_cast<std::size_t>(viewWidth)) gathered.resize(viewWidth);
  long long gatheredRow = -1;
  const int form = formWanted();
  // In the two-pass SSE2 form a picture larger than the caches goes straight to
  // memory, as a large memcpy's does: nothing reads it again before the layered window
  // takes it, and the cache lines are not fetched only to be overwritten. (The one-pass
  // forms store as usual: streaming gained them nothing.)
  const bool streamed = QUORVEL_KEY_SSE2 && (form == 0 || (form == 1 && !direct)) &&
                        static_cast<long long>(viewWidth) * viewHeight * 4 >= streamedBytes;
  for (int y = 0; y < viewHeight; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    const long long rowBytesLeft = frameBytes - scale.rows[y];
    const DWORD* seen = under + static_cast<long long>(y) * viewWidth;
    DWORD* shown = out + static_cast<long long>(y) * viewWidth;
    if (!direct && scale.rows[y] != gatheredRow) {
      int gatheredAlready = 0;
#if QUORVEL_KEY_AVX2_BUILT
      if (form == 2) gatheredAlready = gatherByAvx2(row, scale.columns, rowBytesLeft, gathered.data(), viewWidth);
#endif
      cameraStretchScaled(row, scale.columns, gatheredAlready, viewWidth - gatheredAlready, rowBytesLeft,
                          gathered.data() + gatheredAlready);
      gatheredRow = scale.rows[y];
    }
    int done = 0;
#if QUORVEL_KEY_AVX2_BUILT
    if (form == 2)
      done = rowByAvx2(range, seen, direct ? row : nullptr, rowBytesLeft, direct ? nullptr : gathered.data(), shown,
                       viewWidth);
    else if (form == 1 && direct)
      done = rowBySsse3(range, seen, row, rowBytesLeft, shown, viewWidth);
#endif
    for (int x = done; x < viewWidth; x += stretch) {
      const int count = viewWidth - x < stretch ? viewWidth - x : stretch;
      const DWORD* shownCamera = camera;
      if (direct)
        cameraStretchDirect(row, x, count, camera);
      else
        shownCamera = gathered.data() + x;
      if (streamed && (reinterpret_cast<std::uintptr_t>(shown + x) & 15) == 0)
        maskStretch<true>(range, seen + x, shownCamera, shown + x, count);
      else
        maskStretch<false>(range, seen + x, shownCamera, shown + x, count);
    }
  }
  if (streamed) endStreaming();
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

int keyComposeForm(int widest) {
  const int before = formWanted();
  const int available = widestAvailable();
  formWanted() = widest < 0 ? 0 : widest > available ? available : widest;
  return before;
}
