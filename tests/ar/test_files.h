// Temporary files for the marker library tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace artest {

// A path in a per-process scratch folder; the file is removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& name) {
    // CTest runs each test as a process of its own, side by side: the pid keeps
    // their folders apart, so one can go when its last file has.
    dir_ = std::filesystem::temp_directory_path() / ("quorvel_ar_tests." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / (name + "." + std::to_string(counter()++))).string();
    std::filesystem::remove(path_);
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(dir_, ignored);  // only while empty: another file may still be in use
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const char* c_str() const { return path_.c_str(); }
  char* data() { return path_.data(); }

  std::vector<unsigned char> bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::vector<unsigned char>& content) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  void write(const std::string& text) const { write(std::vector<unsigned char>(text.begin(), text.end())); }

 private:
  std::filesystem::path dir_;
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::string path_;
};

}  // namespace artest
