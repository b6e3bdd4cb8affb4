// UTF-8 to UTF-32 and back; wchar_t holds one code point on this host.
#include "com/wide_text.h"

namespace quorvel::com {

std::wstring wideFromUtf8(const std::string& text) {
  std::wstring out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they get
    // -1, as does a stray continuation byte.
    int extra = lead < 0x80                   ? 0
                : lead >= 0xC2 && lead < 0xE0 ? 1
                : lead >= 0xE0 && lead < 0xF0 ? 2
                : lead >= 0xF0 && lead < 0xF5 ? 3
                                              : -1;
    // Keeps p[k] below inside the text: E2 82 at the very end has 2 bytes left but needs 3, so it
    // fails here.
    if (extra < 0 || end - p <= extra) {
      out.push_back(L'\xFFFD');
      ++p;
      continue;
    }
    // The shift leaves the lead's payload bits: mask 1F, 0F or 07 for one, two or three extra
    // bytes.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[k] & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(L'\xFFFD');
      // Only the lead is skipped, so E2 41 42 gives U+FFFD and then A and B.
      ++p;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    p += extra + 1;
  }
  return out;
}

std::string utf8FromWide(const wchar_t* text) {
  std::string out;
  // Null gives an empty string; a U+0000 inside the text ends it early.
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    char32_t c = static_cast<char32_t>(*p);
    // Replaced before the length is chosen, so a bad value goes out as EF BF BD.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example, U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace quorvel::com
