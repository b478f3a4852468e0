#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "interchange/musicxml/XmlTree.h"

// Reading numbers and children of the element tree as the MusicXML reader does.
namespace qvxml {

// C atoi semantics (leading blanks, a sign, the leading digits; 0 when none) with the value
// clamped to the 32-bit range instead of overflowing.
inline int32_t Atoi(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

inline int32_t ValueOf(const CQVXmlElement* element) { return Atoi(element->GetText()); }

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
