/*
 * Turns a Windows-style name into an absolute POSIX path by text work alone, so the file need not
 * exist. The environment and the current directory are read anew for each name that needs them,
 * and a change to either affects the next lookup.
 */
#include "profile/profile_path.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvel::profile {
namespace {

constexpr const char* missingWindowsDirectory = "/nonexistent/quorvel-windows";

std::string currentDirectory() {
  std::vector<char> buffer(256);
  // Any failure, not just a short buffer, doubles the size, so the limit is what ends the loop
  // when the directory cannot be read.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string foldedPath(const std::string& absolute) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

std::string absolute(const std::string& path) {
  return foldedPath(path.front() == '/' ? path : currentDirectory() + "/" + path);
}

}  // namespace

std::string windowsDirectory() {
  const char* configured = std::getenv("QUORVEL_WINDIR");
  return configured != nullptr && *configured != '\0' ? configured : missingWindowsDirectory;
}

std::string resolveProfilePath(const std::string& fileName) {
  if (fileName.empty()) return fileName;
  std::string name = fileName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // This test relies on the replacement above: only then does ".\x.ini" count as having a
  // separator.
  if (name.find('/') == std::string::npos) return absolute(windowsDirectory() + "/" + name);
  return absolute(name);
}

}  // namespace quorvel::profile
