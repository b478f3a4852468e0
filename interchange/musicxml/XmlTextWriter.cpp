/*
 * Builds an XML document in memory as a chain of byte blocks and hands their used parts to a file
 * write. The element methods reserve room, then write through the m_next cursor, which must stay
 * inside the last block. Escaped text takes one path: plain runs are copied, and the rest goes
 * through AppendEscapedCodeUnits and comes out as references or UTF-8. OpenElement pushes onto
 * m_open and m_openNames, and CloseElement, or CloseStartTag for an empty element, pops both, so
 * the two must change together. The depth of m_open also sets the indentation.
 */
#include "interchange/musicxml/XmlTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace {

// Replaces a surrogate that has no partner; in UTF-8 it takes the bytes EF BF BD.
constexpr uint32_t kReplacement = 0xFFFD;

// Code page 1252 bytes that character data writes as they are: printable ASCII but the five
// characters XML escapes.
struct TPlainBytes {
    // The table must agree with AppendEscapedCodeUnits, since bytes marked here bypass it. Line
    // feed stays unmarked because it is written as a reference there.
    bool plain[256] = {};
    constexpr TPlainBytes() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '&' && c != '\'' && c != '<' && c != '>';
        plain[int('\t')] = true;
        plain[int('\r')] = true;
    }
};
constexpr TPlainBytes kPlain;

}  // namespace

// Reserving nothing still begins the first block, because zero free bytes count as too few, so
// m_blocks is never empty afterwards.
CXmlTextWriter::CXmlTextWriter() { Reserve(0); }

CXmlTextWriter::~CXmlTextWriter() = default;

// With small requests the sizes run 10240, 10240, 20480, 40960, each new block equal to the
// capacity so far.
void CXmlTextWriter::NewBlock(size_t n) {
    // Each block is as large as all before it together: few blocks, and none is ever copied.
    const size_t size = std::max({n, kGrowthStep, m_capacity});
    if (size > std::numeric_limits<size_t>::max() - m_capacity) throw std::bad_alloc();
    // Nothing changes until both allocations have succeeded.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    m_blocks.reserve(m_blocks.size() + 1);
    if (!m_blocks.empty()) {
        // The fill level has to be stored before m_next moves to the new block, as GetSpans reads
        // it from here. Bytes still free in the old block stay unused.
        m_blocks.back().used = size_t(m_next - m_blockStart);
        m_sealedBytes += m_blocks.back().used;
    }
    m_blockStart = m_next = bytes.get();
    m_end = m_blockStart + size;
    m_blocks.push_back({std::move(bytes), 0});
    m_capacity += size;
}

void CXmlTextWriter::Append(const char* bytes, size_t n) {
    // Reserve(0) would begin a new block if the last one were exactly full.
    if (n == 0) return;
    Reserve(n);
    Put(bytes, n);
}

// Elements are rarely nested more than a few levels deep: the TABs are stored one by one.
void CXmlTextWriter::PutLineBreak() {
    *m_next++ = '\r';
    *m_next++ = '\n';
    for (size_t i = 0, depth = m_open.size(); i < depth; ++i) *m_next++ = '\t';
}

void CXmlTextWriter::PutEndTag(std::string_view name) {
    *m_next++ = '<';
    *m_next++ = '/';
    Put(name.data(), name.size());
    *m_next++ = '>';
}

// Room is needed for CR LF, one TAB per open element, "<", the name and the caller's extra bytes.
// It must run before the new element is pushed, so that the tag is indented by its parents only
// and the parent gets the hasChildren mark.
void CXmlTextWriter::BeginStartTag(std::string_view name, size_t extra) {
    if (!m_open.empty()) m_open.back().hasChildren = true;
    Reserve(2 + m_open.size() + 1 + name.size() + extra);
    PutLineBreak();
    *m_next++ = '<';
    Put(name.data(), name.size());
}

void CXmlTextWriter::WriteLeafElement(std::string_view name, std::string_view text, bool escape) {
    const size_t endTag = 3 + name.size();
    // Unescaped text has a known length, so the whole element is reserved at once. Escaping can
    // lengthen the text, so it is left out of the sum here.
    BeginStartTag(name, 1 + (escape ? 0 : text.size()) + endTag);
    *m_next++ = '>';
    if (escape) {
        WriteText(text);
        // WriteText may have used up the room reserved above or begun another block, so the end
        // tag needs its own.
        Reserve(endTag);
    } else {
        Put(text.data(), text.size());
    }
    PutEndTag(name);
}

void CXmlTextWriter::WriteXmlDeclaration(bool standalone) {
    Append(standalone ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n");
}

void CXmlTextWriter::WriteDoctype(std::string_view text) {
    Append("<!DOCTYPE ");
    Append(text);
    Append(">\r\n");
}

void CXmlTextWriter::WriteSeparatorComment() {
    Append("<!--\r\n");
    // XML forbids two hyphens in a row inside a comment, so the rule is drawn with equals signs.
    Append(std::string(59, '='));
    Append("\r\n-->\r\n");
}

void CXmlTextWriter::OpenElement(std::string_view name, bool empty, bool attributesFollow) {
    BeginStartTag(name, 0);
    // The name's start is taken before the name is appended. With "score-partwise" open and "part"
    // inside it, the starts are 0 and 14.
    m_open.push_back({uint32_t(m_openNames.size()), empty, false});
    m_openNames.append(name);
    if (!attributesFollow) CloseStartTag();
}

void CXmlTextWriter::WriteAttribute(std::string_view name, std::string_view value) {
    AppendByte(' ');
    Append(name);
    Append("=\"");
    // Escaping turns a quote in the value into a reference, so it cannot end the attribute early.
    WriteText(value);
    AppendByte('"');
}

void CXmlTextWriter::WriteIntAttribute(std::string_view name, int32_t value) {
    AppendByte(' ');
    Append(name);
    Append("=\"");
    AppendDecimal(value);
    AppendByte('"');
}

void CXmlTextWriter::WriteRealAttribute(std::string_view name, double value) {
    WriteAttribute(name, FormatReal(value, 4));
}

void CXmlTextWriter::WriteColorAttribute(std::string_view name, uint32_t color) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[7] = {'#'};
    for (int i = 0; i < 3; ++i) {
        // The lowest byte is red and comes first: 0x00112233 gives "#332211".
        const unsigned byte = (color >> (8 * i)) & 0xFF;
        text[1 + 2 * i] = kHex[byte >> 4];
        text[2 + 2 * i] = kHex[byte & 0xF];
    }
    WriteAttribute(name, std::string_view(text, sizeof(text)));
}

void CXmlTextWriter::CloseStartTag() {
    if (m_open.empty()) return;
    // An empty element leaves the stack here, so the next CloseElement closes its parent.
    if (m_open.back().empty) {
        Append("/>");
        m_openNames.resize(m_open.back().nameStart);
        m_open.pop_back();
    } else {
        AppendByte('>');
    }
}

void CXmlTextWriter::CloseElement() {
    if (m_open.empty()) return;
    // Copied because pop_back destroys the entry. Popping before the line break gives the end tag
    // the same indentation as its start tag.
    const TOpenElement element = m_open.back();
    m_open.pop_back();
    const std::string_view name = std::string_view(m_openNames).substr(element.nameStart);
    const size_t endTag = 3 + name.size();
    if (element.hasChildren) {
        Reserve(2 + m_open.size() + endTag);
        PutLineBreak();
    } else {
        Reserve(endTag);
    }
    PutEndTag(name);
    // The name view points into m_openNames, so the string is cut only after the end tag is
    // written.
    m_openNames.resize(element.nameStart);
}

void CXmlTextWriter::WriteText(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // Runs of plain bytes are copied as they are.
        size_t run = i;
        while (run < text.size() && kPlain.plain[static_cast<unsigned char>(text[run])]) ++run;
        Append(text.data() + i, run - i);
        if (run == text.size()) break;
        // Bytes from 0x80 up become UTF-8 by way of Unicode: 0xE9 is U+00E9 and is written as C3
        // A9.
        const char16_t c = char16_t(qv::Cp1252ToUnicode(static_cast<unsigned char>(text[run])));
        AppendEscapedCodeUnits(std::u16string_view(&c, 1));
        i = run + 1;
    }
}

void CXmlTextWriter::WriteText(std::u16string_view text) { AppendEscapedCodeUnits(text); }

void CXmlTextWriter::AppendCodePoint(uint32_t c) {
    Reserve(4);
    if (c < 0x80) {
        *m_next++ = uint8_t(c);
    } else if (c < 0x800) {
        *m_next++ = uint8_t(0xC0 | (c >> 6));
        *m_next++ = uint8_t(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *m_next++ = uint8_t(0xE0 | (c >> 12));
        *m_next++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
        *m_next++ = uint8_t(0x80 | (c & 0x3F));
    } else {
        *m_next++ = uint8_t(0xF0 | (c >> 18));
        *m_next++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
        *m_next++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
        *m_next++ = uint8_t(0x80 | (c & 0x3F));
    }
}

void CXmlTextWriter::AppendEscapedCodeUnits(std::u16string_view text) {
    // One byte per code unit is only a starting estimate; the appends below reserve for
    // themselves.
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
                // D834 DD1E gives 0x10000 + 0xD000 + 0x11E = U+1D11E, written as F0 9D 84 9E. The
                // extra step of i skips the low half.
                AppendCodePoint(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
                ++i;
            } else {
                // Only the high half is consumed; the unit after it is handled on its own in the
                // next round.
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

void CXmlTextWriter::AppendDecimal(int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char text[12];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    Append(text, size_t(result.ptr - text));
}

void CXmlTextWriter::WriteIntText(int32_t value) { AppendDecimal(value); }

void CXmlTextWriter::WriteTextElement(std::string_view name, std::string_view text) {
    WriteLeafElement(name, text, true);
}

void CXmlTextWriter::WriteIntElement(std::string_view name, int32_t value) {
    char text[12];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    // Digits and a minus sign need no escaping.
    WriteLeafElement(name, std::string_view(text, size_t(result.ptr - text)), false);
}

void CXmlTextWriter::WriteRealElement(std::string_view name, double value) {
    WriteTextElement(name, FormatReal(value, 2));
}

std::string CXmlTextWriter::FormatReal(double value, int decimals) {
    // The largest double has 309 digits before the point, so sign, point and the two or four
    // decimals used here fit. A result too long for the buffer gives "0".
    char text[400];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(text, result.ptr);
}

std::vector<qv::TByteSpan> CXmlTextWriter::GetSpans() const {
    std::vector<qv::TByteSpan> spans;
    spans.reserve(m_blocks.size());
    for (size_t b = 0; b + 1 < m_blocks.size(); ++b) spans.push_back({m_blocks[b].bytes.get(), m_blocks[b].used});
    // The last block's used field is not set yet, so its length comes from the cursor. The spans
    // point into the blocks and are valid only while the writer lives.
    spans.push_back({m_blockStart, size_t(m_next - m_blockStart)});
    return spans;
}

std::string CXmlTextWriter::GetBytes() const {
    std::string bytes;
    bytes.reserve(GetSize());
    for (const qv::TByteSpan& span : GetSpans()) bytes.append(static_cast<const char*>(span.data), span.size);
    return bytes;
}

// Elements still open are not closed here; the bytes go out as they stand.
bool CXmlTextWriter::SaveToFile(const std::string& path) const { return qv::WriteFileAtomically(path, GetSpans()); }
