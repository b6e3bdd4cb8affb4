#include "profile/file_text.h"

#include "user/codepage.h"

namespace quorvel::profile {

std::string ansiFileText(std::string bytes) {
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) return bytes;
  std::string text;
  text.reserve(bytes.size() / 2);
  // An odd last byte is half a character and is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto second = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    const wchar_t unit = static_cast<wchar_t>(first | second << 8);
    // Half of a surrogate pair names no character the code page has: '?', as for any
    // other character it lacks.
    text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? '?' : ui::wideToAnsi(unit));
  }
  return text;
}

}  // namespace quorvel::profile
