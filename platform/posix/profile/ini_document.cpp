/*
 * Splits a profile text into sections and lines in one pass and copies every name, key and value,
 * so the result can outlive the text. Duplicate sections and keys stay in file order, so a caller
 * that stops at the first match gets the first one written. Search names should go through trimmed
 * before sameName, because the parser has already trimmed the stored ones.
 */
#include "profile/ini_document.h"

namespace quorvel::profile {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Only ASCII letters fold; bytes outside A-Z must match exactly, whatever the locale.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lines end at CR LF, at LF, or at a CR alone.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(start, end - start));
    // CR LF counts as one break: in "a\r\nb" end moves from 1 to 2, so the next line starts at 3.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

std::vector<IniSection> parseIni(std::string_view text) {
  constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
  if (text.substr(0, utf8Mark.size()) == utf8Mark) text.remove_prefix(utf8Mark.size());

  std::vector<IniSection> sections(1);  // the unnamed one, before any header
  forEachLine(text, [&](std::string_view raw) {
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == ';') return;  // '#' is no comment here
    // The last ']' closes the header, so "[a]b] x" names the section "a]b". A '[' line without any
    // ']' is kept as an ordinary line.
    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      IniSection section;
      section.name = std::string(trimmed(line.substr(1, close - 1)));
      section.named = true;
      sections.push_back(std::move(section));
      return;
    }
    IniLine entry;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      entry.key = std::string(line);
    } else {
      entry.key = std::string(trimmed(line.substr(0, equals)));
      entry.value = std::string(trimmed(line.substr(equals + 1)));
      entry.hasValue = true;
    }
    sections.back().lines.push_back(std::move(entry));
  });
  return sections;
}

}  // namespace quorvel::profile
