#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An element whose start tag the writer has written and whose end tag is still to come.
struct TXmlOpenElement {
    std::string name;
    bool startTagClosed = false;
    bool empty = false;
    bool hasChildren = false;
};

// A small streaming XML writer: the whole document is built in one growing byte buffer, character
// data is written as UTF-8 with XML escaping, every start tag begins a line of its own indented by
// one TAB per open element, and the buffer goes to a file in one write. Lines end in CR LF. Texts
// in memory are code page 1252 bytes. The caller pairs every open with a close; nothing is checked.
class CXmlTextWriter {
public:
    // The first allocation and the smallest growth step.
    static constexpr size_t kGrowthStep = 10240;

    CXmlTextWriter();
    ~CXmlTextWriter();
    CXmlTextWriter(const CXmlTextWriter&) = delete;
    CXmlTextWriter& operator=(const CXmlTextWriter&) = delete;

    void WriteXmlDeclaration(bool standalone);
    // The text is written as it is, not escaped.
    void WriteDoctype(const std::string& text);
    void WriteSeparatorComment();

    // With attributesFollow the start tag stays open for WriteAttribute until CloseStartTag; an
    // empty element is finished by CloseStartTag and takes no CloseElement.
    void OpenElement(const std::string& name, bool empty, bool attributesFollow);
    void WriteAttribute(const std::string& name, const std::string& value);
    void WriteIntAttribute(const std::string& name, int32_t value);
    // Four decimals.
    void WriteRealAttribute(const std::string& name, double value);
    // A colour word 0x00BBGGRR as "#RRGGBB".
    void WriteColorAttribute(const std::string& name, uint32_t color);
    void CloseStartTag();
    void WriteText(const std::string& text);
    // UTF-16 text: a surrogate pair becomes one four-byte sequence, a lone surrogate U+FFFD.
    void WriteText(std::u16string_view text);
    void WriteIntText(int32_t value);
    void CloseElement();
    // The element and its text on one line.
    void WriteTextElement(const std::string& name, const std::string& text);
    void WriteIntElement(const std::string& name, int32_t value);
    // Two decimals.
    void WriteRealElement(const std::string& name, double value);

    // The used bytes to the file, through a temporary file renamed over it, so a failed save
    // leaves an existing file as it was. True on success.
    bool SaveToFile(const std::string& path) const;

    const uint8_t* GetData() const { return m_buffer.get(); }
    size_t GetSize() const { return m_used; }
    size_t GetCapacity() const { return m_capacity; }
    std::string GetBytes() const { return std::string(reinterpret_cast<const char*>(m_buffer.get()), m_used); }
    size_t GetDepth() const { return m_open.size(); }

    // Makes room for n more bytes. The buffer grows when the bytes used plus n reach the
    // capacity, by n or the growth step, whichever is more, and at least to double its capacity.
    void Reserve(size_t n);

    // The decimal forms used for numbers, with a point whatever the locale.
    static std::string FormatReal(double value, int decimals);

private:
    void Append(const char* bytes, size_t n);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void AppendByte(uint8_t byte);
    void NewLineAndIndent();
    void AppendEscapedCodeUnits(std::u16string_view text);
    void AppendCodePoint(uint32_t c);

    struct TFree {
        void operator()(uint8_t* bytes) const;
    };
    // Grown with realloc, which moves a large block by remapping its pages rather than copying.
    std::unique_ptr<uint8_t, TFree> m_buffer;
    size_t m_used = 0;
    size_t m_capacity = 0;
    std::vector<TXmlOpenElement> m_open;  // innermost last
};
