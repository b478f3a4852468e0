#pragma once

#include <cstdint>

// A time signature as the search reports it and the signature frames keep it: none, cut time,
// common time, or a numeric signature, packed in 16 bits as top * 256 + bottom (2 and 4 are cut
// and common time, never a numeric signature's packing).
class TTimeCode {
public:
    constexpr TTimeCode() = default;
    static constexpr TTimeCode Cut() { return TTimeCode(2); }
    static constexpr TTimeCode Common() { return TTimeCode(4); }
    static constexpr TTimeCode Numeric(int top, int bottom) { return TTimeCode(top * 256 + bottom); }
    // The packed form (tests and vote tables write codes this way).
    static constexpr TTimeCode FromPacked(int packed) { return TTimeCode(packed); }

    constexpr int Packed() const { return m_packed; }
    constexpr bool IsNone() const { return m_packed == 0; }
    constexpr bool IsNumeric() const { return uint16_t(m_packed) > 255; }
    constexpr bool IsSymbol() const { return *this == Cut() || *this == Common(); }
    // The numeric signature's numbers; 0 for a symbol or none.
    constexpr int Top() const { return IsNumeric() ? uint16_t(m_packed) >> 8 : 0; }
    constexpr int Bottom() const { return IsNumeric() ? uint16_t(m_packed) & 0xFF : 0; }
    constexpr bool operator==(const TTimeCode&) const = default;

private:
    explicit constexpr TTimeCode(int packed) : m_packed(int16_t(packed)) {}
    int16_t m_packed = 0;
};
static_assert(sizeof(TTimeCode) == 2);
