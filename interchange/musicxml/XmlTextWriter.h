#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
struct TByteSpan;
}

// A small streaming XML writer: the document is written in order into a list of blocks, character
// data as UTF-8 with XML escaping, every start tag on a line of its own indented by one TAB per
// open element, and the blocks go to a file in one gathered write. Lines end in CR LF. Texts in
// memory are code page 1252 bytes. The caller pairs every open with a close; nothing is checked.
class CXmlTextWriter {
public:
    // The first block's size and the smallest growth step.
    static constexpr size_t kGrowthStep = 10240;

    CXmlTextWriter();
    ~CXmlTextWriter();
    CXmlTextWriter(const CXmlTextWriter&) = delete;
    CXmlTextWriter& operator=(const CXmlTextWriter&) = delete;

    void WriteXmlDeclaration(bool standalone);
    // The text is written as it is, not escaped.
    void WriteDoctype(std::string_view text);
    void WriteSeparatorComment();

    // With attributesFollow the start tag stays open for WriteAttribute until CloseStartTag; an
    // empty element is finished by CloseStartTag and takes no CloseElement.
    void OpenElement(std::string_view name, bool empty, bool attributesFollow);
    void WriteAttribute(std::string_view name, std::string_view value);
    void WriteIntAttribute(std::string_view name, int32_t value);
    // Four decimals.
    void WriteRealAttribute(std::string_view name, double value);
    // A colour word 0x00BBGGRR as "#RRGGBB".
    void WriteColorAttribute(std::string_view name, uint32_t color);
    void CloseStartTag();
    void WriteText(std::string_view text);
    void WriteText(const std::string& text) { WriteText(std::string_view(text)); }
    void WriteText(const char* text) { WriteText(std::string_view(text)); }
    // UTF-16 text: a surrogate pair becomes one four-byte sequence, a lone surrogate U+FFFD.
    void WriteText(std::u16string_view text);
    void WriteIntText(int32_t value);
    void CloseElement();
    // The element and its text on one line.
    void WriteTextElement(std::string_view name, std::string_view text);
    void WriteIntElement(std::string_view name, int32_t value);
    // Two decimals.
    void WriteRealElement(std::string_view name, double value);

    // The bytes to the file, through a temporary file renamed over it, so a failed save leaves an
    // existing file as it was. True on success.
    bool SaveToFile(const std::string& path) const;

    // The document's bytes, joined.
    std::string GetBytes() const;
    size_t GetSize() const { return m_sealedBytes + size_t(m_next - m_blockStart); }
    // The bytes of every block together.
    size_t GetCapacity() const { return m_capacity; }
    size_t GetDepth() const { return m_open.size(); }
    size_t GetBlockCount() const { return m_blocks.size(); }

    // Makes room for n more bytes in a row. A new block is begun when the free bytes of the last
    // one are n or fewer; it takes n, the growth step or all the blocks before it, whichever is
    // most, so the capacity at least doubles.
    void Reserve(size_t n) {
        if (size_t(m_end - m_next) <= n) NewBlock(n);
    }

    // The decimal forms used for numbers, with a point whatever the locale.
    static std::string FormatReal(double value, int decimals);

private:
    // An element whose start tag is written and whose end tag is still to come; its name is the
    // tail of m_openNames from nameStart.
    struct TOpenElement {
        uint32_t nameStart = 0;
        bool empty = false;
        bool hasChildren = false;
    };
    struct TBlock {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0;  // set once a later block is begun
    };

    void NewBlock(size_t n);
    void Append(const char* bytes, size_t n);
    // Appends n bytes that Reserve has made room for.
    void Put(const char* bytes, size_t n) {
        if (n == 0) return;
        std::memcpy(m_next, bytes, n);
        m_next += n;
    }
    // The start tag's line break, indentation, "<" and name, room made for them and for extra
    // more bytes; the parent element, if any, is marked as having children.
    void BeginStartTag(std::string_view name, size_t extra);
    // A line break and one TAB per open element; room made by the caller.
    void PutLineBreak();
    // "</name>"; room made by the caller.
    void PutEndTag(std::string_view name);
    // The start tag, the text and the end tag of an element without children, on one line.
    void WriteLeafElement(std::string_view name, std::string_view text, bool escape);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void AppendByte(uint8_t byte) {
        if (m_next + 1 >= m_end) Reserve(1);
        *m_next++ = byte;
    }
    void AppendEscapedCodeUnits(std::u16string_view text);
    void AppendCodePoint(uint32_t c);
    void AppendDecimal(int32_t value);
    // The used bytes of every block, in order.
    std::vector<qv::TByteSpan> GetSpans() const;

    // Full blocks are never moved or copied: the document is touched once, in order.
    std::vector<TBlock> m_blocks;
    uint8_t* m_blockStart = nullptr;
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    size_t m_sealedBytes = 0;  // used bytes of every block but the last
    size_t m_capacity = 0;
    std::vector<TOpenElement> m_open;  // innermost last
    std::string m_openNames;
};
