#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "score/tables/GuitarChunkData.h"

class CArticulationSet;
class CEnfReader;

namespace legacy {

constexpr uint32_t Tag(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// A length of the page in dots as score units (1/9144 inch); dpi is never 0 here.
int32_t DotsToUnits(int32_t dots, int32_t dpi);

// The measure position of an offset in a measure of the span (0 when the span is not positive),
// kept inside the 32-bit range for offsets far outside the measure.
int32_t MeasurePosition(int32_t offset, int32_t span);

// An old string: 16-bit length, then that many bytes, of which the first max are kept up to the
// first zero byte.
std::string ReadOldString(CEnfReader& reader, int max);

}  // namespace legacy

// One symbol record of an old score file's staff row: header (tag, count, flags, offset and,
// unless the tag ends in '~' or '^', a rectangle), then the body of its tag. Lengths are kept in
// score units.
class CLegacyRecord {
public:
    explicit CLegacyRecord(CEnfReader& reader);

    void ReadHeader(int32_t dpi);
    void ReadBody(int32_t dpi);
    // Header and body; returns the count byte.
    int32_t Read(int32_t dpi);

    // Derived values.
    int32_t GetBarlineKind() const;
    bool HasBarlineFlags() const;
    uint32_t GetBarlineStaffMask() const;
    int32_t GetClefKind() const { return kind & 0x7F; }
    bool IsInnerClef() const { return (kind & 0x80) != 0; }
    int32_t GetVoice() const { return voice % 4; }
    int32_t GetDurationCode() const { return durationCode; }
    int32_t GetDotCount() const { return dotCount; }
    int32_t GetStaffStep() const { return pitchWord >> 8; }
    int32_t GetAccidental() const;
    bool IsRestRecord() const;
    bool KeepsStemDirection() const;
    int32_t GetNumber() const { return number; }
    std::string GetTupletLabel() const;
    bool IsKind1() const { return kind == 1; }
    bool IsKind4() const { return kind == 4; }
    int32_t GetKindIndex() const { return kind - 1; }
    CArticulationSet GetArticulations() const;
    int32_t GetFermata() const;

    CEnfReader& reader;
    uint32_t tag = 0;
    uint8_t count = 0;
    uint8_t flags = 0;
    int32_t offset = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    CGuitarChunkData chord{};
    int32_t kind = 0;
    int32_t number = 0;
    int32_t secondNumber = 0;
    int32_t accidental = 0;
    // Also the barline's staff byte and span.
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t pitchWord = 0;
    int32_t durationCode = 0;
    int32_t dotCount = 0;
    int32_t voice = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t valueC = 0;
    int32_t stemFlags = 0;
    std::array<int32_t, 6> articulations{};
    int32_t poolOffset = 0;
    int32_t fourthValue = 0;
    struct TPoint {
        int32_t x = 0;
        int32_t y = 0;
    };
    std::array<TPoint, 4> points{};
    int32_t measureIndex = 0;

private:
    void ReadArcPoints(int32_t dpi);
    void ComputeOldArc();
};
