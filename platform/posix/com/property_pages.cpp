// Page CLSIDs of our own: the known pages are numbered in one family of GUIDs, and
// other names are hashed into a second family, so neither can meet a real class.
#include "com/property_pages.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace quorvel::com {
namespace {

constexpr DWORD knownFamily = 0x5175A9E0;
constexpr DWORD namedFamily = 0x5175A9FF;

const char* const knownPages[] = {
    "Video Proc Amp", "Camera Control", "Stream Format", "Video Capture Pin", "Video Capture Filter", "Video Decoder",
};

constexpr GUID knownPage(std::size_t index) {
  return {knownFamily, static_cast<WORD>(index), 0x4C1B, {0x8E, 0x2D, 0x3F, 0x6A, 0x7B, 0x9C, 0x0D, 0x10}};
}

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};

// Names handed out for pages outside the known list, so that the frame can name them.
struct NamedPages {
  std::mutex mutex;
  std::map<GUID, std::string, GuidLess> names;
};

NamedPages& namedPages() {
  static NamedPages n;
  return n;
}

GUID hashedPage(const std::string& name, std::uint64_t salt) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ salt;  // FNV-1a
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  GUID g{namedFamily, static_cast<WORD>(h >> 48), static_cast<WORD>(h >> 32), {}};
  for (int i = 0; i < 4; ++i) g.Data4[i] = static_cast<BYTE>(h >> (8 * (3 - i)));
  const std::uint64_t length = name.size();
  for (int i = 4; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(length >> (8 * (7 - i)));
  return g;
}

}  // namespace

CLSID propertyPageClsid(const std::string& name) {
  for (std::size_t i = 0; i < std::size(knownPages); ++i)
    if (name == knownPages[i]) return knownPage(i);
  NamedPages& n = namedPages();
  std::lock_guard<std::mutex> lock(n.mutex);
  // Two names that hash alike: the later one moves on until it finds its own GUID.
  for (std::uint64_t salt = 0;; ++salt) {
    const GUID g = hashedPage(name, salt);
    auto [it, added] = n.names.emplace(g, name);
    if (added || it->second == name) return g;
  }
}

std::optional<std::string> propertyPageName(REFCLSID clsid) {
  if (clsid.Data1 == knownFamily) {
    for (std::size_t i = 0; i < std::size(knownPages); ++i)
      if (clsid == knownPage(i)) return knownPages[i];
    return std::nullopt;
  }
  NamedPages& n = namedPages();
  std::lock_guard<std::mutex> lock(n.mutex);
  auto it = n.names.find(clsid);
  if (it == n.names.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorvel::com
