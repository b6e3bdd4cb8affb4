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
    explicit TempFile(const std::string &name)
    {
        auto dir = std::filesystem::temp_directory_path() / "quorvel_ar_tests";
        std::filesystem::create_directories(dir);
        // CTest runs each test as a process of its own, side by side: the pid keeps them apart.
        path_ = (dir / (name + "." + std::to_string(::getpid()) + "." + std::to_string(counter()++))).string();
        std::filesystem::remove(path_);
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const char *c_str() const { return path_.c_str(); }
    char *data() { return path_.data(); }

    std::vector<unsigned char> bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::vector<unsigned char> &content) const
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    }
    void write(const std::string &text) const { write(std::vector<unsigned char>(text.begin(), text.end())); }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }
    std::string path_;
};

} // namespace artest
