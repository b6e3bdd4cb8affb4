// Pixel work the filters do on the streaming thread: row strides of the formats the
// graph carries, and the colour converter's YUY2 to RGB24 conversion.
#pragma once

#include <cstddef>

namespace quorvel::dshow {

// Bytes of one RGB24 row: three per pixel, padded to a multiple of four, as a DIB is.
inline std::size_t rgb24Stride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }
// Bytes of one YUY2 row: two per pixel, no padding (a pixel pair shares U and V).
inline std::size_t yuy2Stride(int width) { return static_cast<std::size_t>(width) * 2; }

// YUY2 rows from the top (Y0 U Y1 V, BT.601 studio range) into RGB24 rows from the
// bottom (B, G, R, rows padded to 4 bytes). `width` is even.
void yuy2ToBottomUpRgb24(const unsigned char* yuy2, int width, int height, unsigned char* rgb);

// RGB24 rows in the other vertical order, same stride.
void flipRgb24Rows(const unsigned char* in, int width, int height, unsigned char* out);

}  // namespace quorvel::dshow
