#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CEnfReader;
class CEnfWriter;

// The format of one page: size, margins with their per-page adjustments, paper and orientation,
// in 1/9144 inch.
struct CPageFormat {
    static constexpr uint16_t kVersionLongMargins = 518;  // before: 16-bit margins, no adjustments
    static constexpr uint16_t kVersionSideAdjust = 578;   // left and right adjustments

    int32_t width = 77724;
    int32_t height = 100584;
    int32_t topMargin = 4572;
    int32_t bottomMargin = 4572;
    int32_t leftMargin = 4572;
    int32_t rightMargin = 4572;
    int32_t topAdjust = 0;
    int32_t bottomAdjust = 0;
    int32_t leftAdjust = 0;
    int32_t rightAdjust = 0;
    int32_t paperKind = 4;
    int32_t orientation = 2;
    std::string name;
    int32_t templateKind = 5;

    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;
    // Every field but the template kind.
    bool operator==(const CPageFormat& other) const;
};

// The page formats of a part: four default formats (centred, header, left, right page), one
// format per page, and the mode that chooses among them.
class CPageTemplates {
public:
    int32_t layoutMode = 1;
    int32_t paperKind = 0;
    int32_t orientation = 0;
    std::array<CPageFormat, 4> defaultFormats{};
    std::vector<CPageFormat> pageFormats;

    // The block of the part record; a count the data cannot hold marks the reader as failed.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;
    // Appends a per-page format named "Recognized page <n>", n the 1-based number of the new entry.
    void AddRecognizedPage(const CPageFormat& format);
    bool operator==(const CPageTemplates& other) const = default;
};
