// GetPrivateProfileStringA: one value, the key names of a section, or the section names,
// with Windows' rules for defaults and for buffers that are too small. The file is read
// again on every call, so a change on disk is seen at once.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "profile/file_text.h"
#include "profile/ini_document.h"
#include "profile/profile_path.h"
#include "quorvel/posix/winbase.h"

using namespace quorvel::profile;

namespace {

// The whole file, or false with the Windows error for why not.
bool readProfile(LPCSTR fileName, std::string* text, DWORD* error) {
  *error = ERROR_FILE_NOT_FOUND;
  if (fileName == nullptr || *fileName == '\0') return false;
  std::FILE* file = std::fopen(resolveProfilePath(fileName).c_str(), "rb");
  if (file == nullptr) {
    if (errno == EACCES) *error = ERROR_ACCESS_DENIED;
    return false;
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  const bool readAll = !std::ferror(file);  // a directory opens, but does not read
  std::fclose(file);
  *text = ansiFileText(std::move(*text));
  return readAll;
}

// A single string: as much as fits with its NUL; the result never counts the NUL, so a
// value cut short and one that just fits both give size - 1.
DWORD copyString(std::string_view text, LPSTR buffer, DWORD size) {
  const std::size_t count = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<DWORD>(count);
}

DWORD copyDefault(LPCSTR defaultValue, LPSTR buffer, DWORD size) {
  std::string_view text = defaultValue != nullptr ? defaultValue : "";
  // Trailing blanks go, leading ones stay; the caller's string is left as it is.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return copyString(text, buffer, size);
}

// A list of names, each with its NUL, and one more NUL at the end. The result counts the
// names' NULs but not the last one. A list needs two spare characters to count as
// complete; otherwise it is cut at size - 2 and closed with two NULs.
DWORD copyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
  std::string list;
  for (std::string_view name : names) {
    list.append(name);
    list.push_back('\0');
  }
  if (list.size() + 2 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  const DWORD count = size - 2;
  std::memcpy(buffer, list.data(), count);
  buffer[count] = '\0';
  buffer[count + 1] = '\0';
  return count;
}

// A value wrapped in one pair of the same quote character loses that pair.
std::string_view unquoted(std::string_view value) {
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The first section of that name; "" matches none, not even the lines before the first
// header.
const IniSection* findSection(const std::vector<IniSection>& sections, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const IniSection& section : sections) {
    if (section.named && sameName(section.name, name)) return &section;
  }
  return nullptr;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
  if (size == 0 || buffer == nullptr) return 0;

  std::string text;
  DWORD error = ERROR_SUCCESS;
  const bool found = readProfile(fileName, &text, &error);
  if (!found) SetLastError(error);

  if (section == nullptr) {
    if (!found) {
      buffer[0] = '\0';
      return 0;
    }
    const std::vector<IniSection> sections = parseIni(text);
    std::vector<std::string_view> names;
    for (const IniSection& s : sections) {
      // A nameless section would end the list early.
      if (s.named && !s.name.empty()) names.push_back(s.name);
    }
    return copyList(names, buffer, size);
  }
  if (!found) return copyDefault(defaultValue, buffer, size);

  const std::vector<IniSection> sections = parseIni(text);
  const IniSection* match = findSection(sections, trimmed(section));
  if (match == nullptr) return copyDefault(defaultValue, buffer, size);

  if (key == nullptr) {
    std::vector<std::string_view> names;
    for (const IniLine& line : match->lines) {
      if (line.hasValue && !line.key.empty()) names.push_back(line.key);
    }
    return copyList(names, buffer, size);
  }

  const std::string_view wanted = trimmed(key);
  if (wanted.empty()) return copyDefault(defaultValue, buffer, size);
  for (const IniLine& line : match->lines) {
    if (!sameName(line.key, wanted)) continue;
    // The first line of that name decides, even when it has no '=' and so no value.
    if (!line.hasValue) break;
    return copyString(unquoted(line.value), buffer, size);
  }
  return copyDefault(defaultValue, buffer, size);
}
