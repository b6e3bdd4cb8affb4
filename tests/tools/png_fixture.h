// Builds small PNG files byte by byte (zlib for the data, CRC per chunk), so
// the reader is checked against an encoder other than the one it shares a
// library with.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

inline void putBe32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
}

inline void putChunk(std::string& out, const char* type, const std::string& data) {
  putBe32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  putBe32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// rows: the raw samples of each row, without the filter byte (filter 0 is used).
inline std::string png(int width, int height, int bitDepth, int colourType, const std::vector<std::string>& rows) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBe32(ihdr, static_cast<std::uint32_t>(width));
  putBe32(ihdr, static_cast<std::uint32_t>(height));
  ihdr += static_cast<char>(bitDepth);
  ihdr += static_cast<char>(colourType);
  ihdr += std::string(3, '\0');
  putChunk(out, "IHDR", ihdr);

  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  putChunk(out, "IDAT", packed);
  putChunk(out, "IEND", "");
  return out;
}

}  // namespace fixture
