#include "user/codepage.h"

namespace quorvel::ui {
namespace {

// 0x80..0x9F are where Windows-1252 differs from Latin-1; the five unassigned bytes
// map to the C1 control of the same value, as Windows maps them.
constexpr wchar_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

wchar_t ansiToWide(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? high[c - 0x80] : static_cast<wchar_t>(c); }

char wideToAnsi(wchar_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (high[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

std::wstring ansiToWide(const char* text) {
  std::wstring out;
  if (text)
    for (const char* p = text; *p; ++p) out.push_back(ansiToWide(static_cast<unsigned char>(*p)));
  return out;
}

std::string wideToAnsi(const wchar_t* text) {
  std::string out;
  if (text)
    for (const wchar_t* p = text; *p; ++p) out.push_back(wideToAnsi(*p));
  return out;
}

}  // namespace quorvel::ui
