#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "interchange/musicxml/XmlTree.h"

// Reading numbers and children of the element tree as the MusicXML reader does.
namespace qvxml {

// Every number read from a file lies within +-2^30, so that a reader may add, subtract or double
// it in 32 bits without overflow.
constexpr int32_t kMaxFileNumber = int32_t(1) << 30;

// One tenth of the files' scaling (40 tenths = 6 mm) in score units.
constexpr int32_t kTenth = 54;

// C atoi semantics (leading blanks, a sign, the leading digits; 0 when none) with the value
// clamped to +-kMaxFileNumber.
inline int32_t Atoi(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kMaxFileNumber) break;
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, -kMaxFileNumber, kMaxFileNumber));
}

// A double from a file brought into [low, high] before it is converted to an integer; NaN gives low.
inline int32_t ClampToInt(double value, int32_t low, int32_t high) {
    if (!(value >= low)) return low;
    if (value > high) return high;
    return int32_t(value);
}

inline int32_t ValueOf(const CQVXmlElement* element) { return Atoi(element->GetText()); }

// A decimal number of the text, whatever the locale; the fallback when the text holds none or one
// that is not finite.
inline double RealOfText(const std::string& text, double fallback) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
    if (begin != end && *begin == '+') ++begin;
    double value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr == begin || !(value - value == 0)) return fallback;
    return value;
}

// The number of the element's text (RealOfText).
inline double RealOf(const CQVXmlElement* element, double fallback) {
    return RealOfText(element != nullptr ? element->GetText() : std::string(), fallback);
}

// The first (last) child of the name; null when there is none.
inline const CQVXmlElement* FirstChild(const CQVXmlElement* element, std::string_view name) {
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
        if (c->IsNamed(name)) return c;
    return nullptr;
}
inline const CQVXmlElement* LastChild(const CQVXmlElement* element, std::string_view name) {
    for (const CQVXmlElement* c = element->GetLastChild(); c != nullptr; c = c->GetPreviousSibling())
        if (c->IsNamed(name)) return c;
    return nullptr;
}

// The attribute's value, or the fallback when absent.
inline std::string Attribute(const CQVXmlElement* element, std::string_view name, std::string fallback = {}) {
    element->FindAttribute(name, fallback);
    return fallback;
}
inline bool HasAttribute(const CQVXmlElement* element, std::string_view name) {
    std::string value;
    return element->FindAttribute(name, value);
}

}  // namespace qvxml
