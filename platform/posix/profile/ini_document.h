// A private-profile file, parsed by Windows' rules into sections and their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::profile {

struct IniLine {
  std::string key;
  std::string value;      // as written, blanks removed, quotes still on
  bool hasValue = false;  // the line had an '='
};

struct IniSection {
  std::string name;
  bool named = false;  // false for the lines before the first [section]
  std::vector<IniLine> lines;
};

std::vector<IniSection> parseIni(std::string_view text);

// Blanks as the profile rules trim them.
std::string_view trimmed(std::string_view text);
bool sameName(std::string_view a, std::string_view b);

}  // namespace quorvel::profile
