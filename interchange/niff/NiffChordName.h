#pragma once

#include <cstdint>
#include <string>

// A chord symbol's text read into its parts: root and bass as letter index 1..7 ("CDEFGAB") plus
// 0x40 for a sharp or 0x80 for a flat (0: none); quality, extension and the rest as written.
struct CNiffChordName {
    explicit CNiffChordName(std::string text);

    uint8_t root = 0;
    uint8_t bass = 0;
    std::string quality;
    std::string extension;
    std::string rest;
};
