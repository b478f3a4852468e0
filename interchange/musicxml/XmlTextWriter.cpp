#include "interchange/musicxml/XmlTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

void CXmlTextWriter::TFree::operator()(uint8_t* bytes) const { std::free(bytes); }

CXmlTextWriter::CXmlTextWriter() : m_buffer(static_cast<uint8_t*>(std::malloc(kGrowthStep))), m_capacity(kGrowthStep) {
    if (m_buffer == nullptr) throw std::bad_alloc();
}

CXmlTextWriter::~CXmlTextWriter() = default;

void CXmlTextWriter::Reserve(size_t n) {
    if (m_used + n < m_capacity) return;
    // Geometric growth keeps a large export linear; the step is the least it grows by.
    const size_t step = std::max(n, kGrowthStep);
    if (m_capacity > std::numeric_limits<size_t>::max() / 2 || step > std::numeric_limits<size_t>::max() - m_capacity)
        throw std::bad_alloc();
    const size_t capacity = std::max(m_capacity + step, m_capacity * 2);
    auto* grown = static_cast<uint8_t*>(std::realloc(m_buffer.get(), capacity));
    if (grown == nullptr) throw std::bad_alloc();
    (void)m_buffer.release();
    m_buffer.reset(grown);
    m_capacity = capacity;
}

void CXmlTextWriter::Append(const char* bytes, size_t n) {
    if (n == 0) return;
    Reserve(n);
    std::memcpy(m_buffer.get() + m_used, bytes, n);
    m_used += n;
}

void CXmlTextWriter::AppendByte(uint8_t byte) {
    Reserve(1);
    m_buffer.get()[m_used++] = byte;
}

void CXmlTextWriter::NewLineAndIndent() {
    Reserve(2 + m_open.size());
    m_buffer.get()[m_used++] = '\r';
    m_buffer.get()[m_used++] = '\n';
    for (size_t i = 0; i < m_open.size(); ++i) m_buffer.get()[m_used++] = '\t';
}

void CXmlTextWriter::WriteXmlDeclaration(bool standalone) {
    Append(standalone ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n");
}

void CXmlTextWriter::WriteDoctype(const std::string& text) {
    Append("<!DOCTYPE ");
    Append(text);
    Append(">\r\n");
}

void CXmlTextWriter::WriteSeparatorComment() {
    Append("<!--\r\n");
    Append(std::string(59, '='));
    Append("\r\n-->\r\n");
}

void CXmlTextWriter::OpenElement(const std::string& name, bool empty, bool attributesFollow) {
    if (!m_open.empty()) m_open.back().hasChildren = true;
    NewLineAndIndent();
    AppendByte('<');
    Append(name);
    m_open.push_back({name, false, empty, false});
    if (!attributesFollow) CloseStartTag();
}

void CXmlTextWriter::WriteAttribute(const std::string& name, const std::string& value) {
    AppendByte(' ');
    Append(name);
    Append("=\"");
    WriteText(value);
    AppendByte('"');
}

void CXmlTextWriter::WriteIntAttribute(const std::string& name, int32_t value) {
    WriteAttribute(name, std::to_string(value));
}

void CXmlTextWriter::WriteRealAttribute(const std::string& name, double value) {
    WriteAttribute(name, FormatReal(value, 4));
}

void CXmlTextWriter::WriteColorAttribute(const std::string& name, uint32_t color) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned byte = (color >> shift) & 0xFF;
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    WriteAttribute(name, text);
}

void CXmlTextWriter::CloseStartTag() {
    if (m_open.empty()) return;
    TXmlOpenElement& element = m_open.back();
    element.startTagClosed = true;
    if (element.empty) {
        Append("/>");
        m_open.pop_back();
    } else {
        AppendByte('>');
    }
}

void CXmlTextWriter::CloseElement() {
    if (m_open.empty()) return;
    const std::string name = std::move(m_open.back().name);
    const bool hadChildren = m_open.back().hasChildren;
    m_open.pop_back();
    if (hadChildren) NewLineAndIndent();
    Append("</");
    Append(name);
    AppendByte('>');
}

void CXmlTextWriter::WriteText(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text) wide.push_back(char16_t(qv::Cp1252ToUnicode(static_cast<unsigned char>(c))));
    AppendEscapedCodeUnits(wide);
}

void CXmlTextWriter::WriteText(std::u16string_view text) { AppendEscapedCodeUnits(text); }

void CXmlTextWriter::AppendCodePoint(uint32_t c) {
    char bytes[4];
    size_t n;
    if (c < 0x80) {
        bytes[0] = char(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = char(0xC0 | (c >> 6));
        bytes[1] = char(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = char(0xE0 | (c >> 12));
        bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = char(0xF0 | (c >> 18));
        bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = char(0x80 | (c & 0x3F));
        n = 4;
    }
    Append(bytes, n);
}

void CXmlTextWriter::AppendEscapedCodeUnits(std::u16string_view text) {
    Reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'\n':
                // The reference to a carriage return, as readers of our files expect.
                Append("&#xd;");
                continue;
            case u'"':
                Append("&quot;");
                continue;
            case u'&':
                Append("&amp;");
                continue;
            case u'\'':
                Append("&apos;");
                continue;
            case u'<':
                Append("&lt;");
                continue;
            case u'>':
                Append("&gt;");
                continue;
            default:
                break;
        }
        // Characters XML 1.0 does not allow (controls, U+FFFE and U+FFFF) are left out.
        if ((c < 0x20 && c != u'\t' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) continue;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                AppendCodePoint(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
                ++i;
            } else {
                AppendCodePoint(kReplacement);
            }
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            AppendCodePoint(kReplacement);
            continue;
        }
        AppendCodePoint(c);
    }
}

void CXmlTextWriter::WriteIntText(int32_t value) { WriteText(std::to_string(value)); }

void CXmlTextWriter::WriteTextElement(const std::string& name, const std::string& text) {
    OpenElement(name, false, false);
    WriteText(text);
    CloseElement();
}

void CXmlTextWriter::WriteIntElement(const std::string& name, int32_t value) {
    WriteTextElement(name, std::to_string(value));
}

void CXmlTextWriter::WriteRealElement(const std::string& name, double value) {
    WriteTextElement(name, FormatReal(value, 2));
}

std::string CXmlTextWriter::FormatReal(double value, int decimals) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(text, result.ptr);
}

bool CXmlTextWriter::SaveToFile(const std::string& path) const {
    return qv::WriteFileAtomically(path, m_buffer.get(), m_used);
}
