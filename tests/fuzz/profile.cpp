// The private-profile reader on any file: every section and key it lists is read
// back with buffers of several sizes, and every answer must fit its buffer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quorvel/win.h"

namespace {

// The names in a double-NUL list as the reader returns them.
std::vector<std::string> names(const char* list, DWORD length) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < length && list[i];) {
    out.emplace_back(list + i);
    i += static_cast<DWORD>(out.back().size()) + 1;
  }
  return out;
}

DWORD read(const char* section, const char* key, char* buffer, DWORD size, const std::string& file) {
  std::memset(buffer, 'x', size + 1);
  const DWORD n = GetPrivateProfileStringA(section, key, "dflt", buffer, size, file.c_str());
  if (size > 0 && n >= size) fuzz::broken("result as long as the buffer");
  if (size > 0 && buffer[n] != '\0') fuzz::broken("result not terminated where its length says");
  if (buffer[size] != 'x') fuzz::broken("wrote past the buffer");
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::writeScratchFile("Fuzzed.ini", data, size);
  static char buffer[4097];
  const std::vector<DWORD> sizes = {1, 2, 3, 64, 260, 4096};
  const DWORD sections = read(nullptr, nullptr, buffer, 4096, file);
  for (const std::string& section : names(buffer, sections)) {
    char keys[4097];
    const DWORD keyLength = read(section.c_str(), nullptr, keys, 4096, file);
    for (const std::string& key : names(keys, keyLength))
      for (DWORD s : sizes) read(section.c_str(), key.c_str(), buffer, s, file);
  }
  for (DWORD s : sizes) read("MARKER", "width", buffer, s, file);
  return 0;
}
