#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CEnfReader;
class CEnfWriter;

// A place of a palette or pop-up bar: its floating frame's top-left in screen pixels.
struct TPalettePlace {
    bool visible = false;
    int32_t left = 0;
    int32_t top = 0;
    bool operator==(const TPalettePlace&) const = default;
};

// The palettes as a score document last showed them: the tool selection, the custom tool values,
// the place of every palette and pop-up bar, the edit-mode word. Not valid until stored once.
struct TPaletteState {
    static constexpr int kToolCount = 174;
    static constexpr int kValueCount = 5;
    static constexpr int kPaletteCount = 7;
    static constexpr int kPopupCount = 18;

    bool valid = false;
    std::array<bool, kToolCount> selected{};
    std::array<int16_t, kValueCount> customValues{};
    std::array<TPalettePlace, kPaletteCount> palettes{};
    std::array<TPalettePlace, kPopupCount> popups{};
    int32_t editMode = 0;

    bool operator==(const TPaletteState&) const = default;

    // The record's stream form. Reading is tolerant: a count other than the expected one makes the
    // record not valid and its items are read past.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;
    // The stream form as bytes, and read back from them (bytes that do not read leave it not valid).
    std::vector<uint8_t> ToBytes() const;
    void FromBytes(const std::vector<uint8_t>& bytes);
};
