// A scratch directory per test binary run, and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fixture {

// Removed, with everything in it, when the test binary ends.
struct ScratchDirectory {
    std::filesystem::path path;
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline std::filesystem::path scratchDir() {
    static const ScratchDirectory dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("quorvel-tools-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return ScratchDirectory{d};
    }();
    return dir.path;
}

inline std::string scratchPath(const std::string& name) { return (scratchDir() / name).string(); }

inline std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = scratchPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fixture
