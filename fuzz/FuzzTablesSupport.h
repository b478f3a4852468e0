#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/MessageBox.h"

// Shared set-up of the table fuzz targets: the data and user folders point at an empty folder of
// the process, messages are swallowed, and inputs that need a file are written to one.
namespace qvfuzz {

inline const std::filesystem::path& Sandbox() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("qv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "user");
        std::filesystem::create_directories(path / "data");
        setenv("QUAVERTINE_USER_DIR", (path / "user").c_str(), 1);
        setenv("QUAVERTINE_DATA_DIR", (path / "data").c_str(), 1);
        QvSetMessageBoxSink([](unsigned, const std::string&, unsigned) { return 1; });
        return path;
    }();
    return folder;
}

// Writes the input to the sandbox's scratch file and answers its path.
inline std::string WriteInput(const uint8_t* data, size_t size) {
    const std::string path = (Sandbox() / "input").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return path;
}

}  // namespace qvfuzz
