// A scratch directory per test binary run, and small file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fixture {

// Removed when the process ends; the path is never destroyed, so it is still there
// for the removal, which runs after static objects are gone.
inline std::filesystem::path scratchDir() {
    static const std::filesystem::path* dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("quorvel-tools-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDir(), ignored);
        });
        return new std::filesystem::path(d);
    }();
    return *dir;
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
