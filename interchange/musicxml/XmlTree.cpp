#include "interchange/musicxml/XmlTree.h"

// The system's expat is built with DTD support; its header declares the entity limits only when
// told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <limits>
#include <memory>

#include "platform/core/CodePage.h"

namespace {

// Bytes handed to the parser at a time. Larger than the parser needs, so that a big file costs few
// calls; the parser copies each block into its own buffer.
constexpr size_t kBlockSize = 64 * 1024;

// The parser's user data during one parse: the tree, the innermost open element and the character
// data read since the last tag.
struct TXmlParseContext {
    explicit TXmlParseContext(TXmlTree& filled) : tree(&filled) {}
    TXmlTree* tree;
    CQVXmlElement* open = nullptr;
    std::string pending;
    bool failed = false;
};

// The parser hands over character data in fragments, split at every reference; a run between two tags
// is converted as one, so that a reference escaped twice in the file is seen whole.
void FlushText(TXmlParseContext& context) {
    if (context.pending.empty()) return;
    if (context.open != nullptr) {
        // Plain ASCII without references (indentation, numbers, names) goes in as it is.
        const bool plain = std::all_of(context.pending.begin(), context.pending.end(),
                                       [](char c) { return c != '&' && static_cast<unsigned char>(c) < 0x80; });
        if (plain) context.open->AppendText(context.pending);
        else context.open->AppendText(UnescapeXmlText(context.pending));
    }
    if (context.tree->IsFull()) context.failed = true;
    context.pending.clear();
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* context = static_cast<TXmlParseContext*>(data);
    FlushText(*context);
    CQVXmlElement* element = context->tree->NewElement(context->open, name);
    if (element == nullptr) {
        context->failed = true;
        return;
    }
    context->open = element;
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        if (context->tree->NewAttribute(element, pair[0], pair[1]) == nullptr) context->failed = true;
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto* context = static_cast<TXmlParseContext*>(data);
    FlushText(*context);
    if (context->open != nullptr) context->open = context->open->GetParent();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto* context = static_cast<TXmlParseContext*>(data);
    if (context->open == nullptr || length <= 0) return;
    // Text can only be as long as the file; the store refuses more than 4 GiB when it is flushed.
    context->pending.append(text, size_t(length));
}

// An entity outside the document (a file, an address) is never read: the document is refused.
int XMLCALL OnExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

using TParser = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

TParser MakeParser(TXmlParseContext& context) {
    TParser parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) return parser;
    XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &OnText);
    XML_SetUserData(parser.get(), &context);
    XML_SetExternalEntityRefHandler(parser.get(), &OnExternalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), kXmlEntityAllowance);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), kXmlMaxAmplification);
    return parser;
}

// Hands one block to the parser; false when the document is not well-formed or the tree is full.
bool ParseBlock(XML_Parser parser, const TXmlParseContext& context, const char* data, size_t size, bool last) {
    return XML_Parse(parser, data, int(size), last ? 1 : 0) != XML_STATUS_ERROR && !context.failed;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    text.swap(out);
}

}  // namespace

// ---- nodes

CQVXmlAttribute::CQVXmlAttribute(TXmlTree* tree, uint32_t name, uint32_t element, uint32_t offset, uint32_t length)
    : CQVXmlBase(tree, name), m_element(element), m_offset(offset), m_length(length) {}

std::string_view CQVXmlAttribute::GetValueView() const {
    return std::string_view(GetTree()->m_chars).substr(m_offset, m_length);
}

CQVXmlElement::CQVXmlElement(TXmlTree* tree, uint32_t name, uint32_t index, CQVXmlElement* parent)
    : CQVXmlBase(tree, name), m_index(index) {
    if (parent == nullptr) return;
    m_parent = parent->m_index;
    m_previous = parent->m_lastChild;
    if (CQVXmlElement* previous = GetPreviousSibling(); previous != nullptr) previous->m_next = index;
    else parent->m_firstChild = index;
    parent->m_lastChild = index;
    ++parent->m_childCount;
}

void CQVXmlElement::AddAttribute(CQVXmlAttribute* attribute, uint32_t index) {
    attribute->m_previous = m_lastAttribute;
    if (CQVXmlAttribute* last = GetLastAttribute(); last != nullptr) last->m_next = index;
    else m_firstAttribute = index;
    m_lastAttribute = index;
}

bool CQVXmlElement::FindAttribute(std::string_view name, std::string& value) const {
    for (const CQVXmlAttribute* a = GetFirstAttribute(); a != nullptr; a = a->GetNext()) {
        if (a->GetName() == name) {
            value = a->GetValue();
            return true;
        }
    }
    return false;
}

std::string CQVXmlElement::GetText() const {
    const TXmlTree& tree = *GetTree();
    if (m_firstRun == m_lastRun && m_firstRun != kNone) {
        const TXmlTree::TTextRun& run = tree.m_runs[m_firstRun];
        return tree.m_chars.substr(run.offset, run.length);
    }
    std::string text;
    for (uint32_t i = m_firstRun; i != kNone; i = tree.m_runs[i].next)
        text.append(tree.m_chars, tree.m_runs[i].offset, tree.m_runs[i].length);
    return text;
}

bool CQVXmlElement::TextEquals(std::string_view text) const {
    const TXmlTree& tree = *GetTree();
    if (m_firstRun == kNone) return text.empty();
    if (m_firstRun == m_lastRun) {
        const TXmlTree::TTextRun& run = tree.m_runs[m_firstRun];
        return std::string_view(tree.m_chars).substr(run.offset, run.length) == text;
    }
    return GetText() == text;
}

void CQVXmlElement::AppendText(std::string_view run) {
    if (run.empty()) return;
    TXmlTree& tree = *GetTree();
    uint32_t offset = 0;
    // A run that follows the element's last one in the store lengthens it.
    if (m_lastRun != kNone) {
        TXmlTree::TTextRun& last = tree.m_runs[m_lastRun];
        if (size_t(last.offset) + last.length == tree.m_chars.size()) {
            if (!tree.Store(run, offset)) return;
            last.length += uint32_t(run.size());
            return;
        }
    }
    if (tree.m_runs.size() >= kNone) {
        tree.m_full = true;
        return;
    }
    if (!tree.Store(run, offset)) return;
    const auto index = uint32_t(tree.m_runs.size());
    tree.m_runs.push_back({offset, uint32_t(run.size()), kNone});
    if (m_lastRun != kNone) tree.m_runs[m_lastRun].next = index;
    else m_firstRun = index;
    m_lastRun = index;
}

// ---- tree

static_assert(std::is_trivially_destructible_v<CQVXmlElement> && std::is_trivially_destructible_v<CQVXmlAttribute>);

uint32_t TXmlTree::Intern(std::string_view name) {
    const auto [found, added] = m_nameIndex.try_emplace(std::string(name), uint32_t(m_names.size()));
    if (added) m_names.push_back(&found->first);
    return found->second;
}

bool TXmlTree::Store(std::string_view text, uint32_t& offset) {
    if (m_full || text.size() > std::numeric_limits<uint32_t>::max() - m_chars.size()) {
        m_full = true;
        return false;
    }
    offset = uint32_t(m_chars.size());
    m_chars.append(text);
    return true;
}

void TXmlTree::Reserve(size_t fileSize) {
    // Character data and values take less than half of a MusicXML file, markup the rest; a run of
    // text per 32 bytes is usual.
    m_chars.reserve(std::min<size_t>(fileSize / 2, std::numeric_limits<uint32_t>::max()));
    m_runs.reserve(fileSize / 32);
}

CQVXmlElement* TXmlTree::NewElement(CQVXmlElement* parent, std::string_view name) {
    // Indexes stop short of the value that marks no node.
    if (m_full || m_elements.size() >= 0xFFFFFFFEu) {
        m_full = true;
        return nullptr;
    }
    CQVXmlElement* element = m_elements.Make(this, Intern(name), m_elements.size(), parent);
    if (parent == nullptr && m_root == nullptr) m_root = element;
    return element;
}

CQVXmlAttribute* TXmlTree::NewAttribute(CQVXmlElement* element, std::string_view name, std::string_view value) {
    uint32_t offset = 0;
    if (m_attributes.size() >= 0xFFFFFFFEu) m_full = true;
    if (!Store(value, offset)) return nullptr;
    const uint32_t index = m_attributes.size();
    CQVXmlAttribute* attribute = m_attributes.Make(this, Intern(name), element->m_index, offset, uint32_t(value.size()));
    element->AddAttribute(attribute, index);
    return attribute;
}

// ---- parsing

std::string UnescapeXmlText(std::string_view run) {
    std::string text;
    qv::AppendUtf8As1252(run.data(), run.size(), text);
    if (text.find('&') == std::string::npos) return text;
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&apos;", "'");
    ReplaceAll(text, "&#xd;", "\n");
    return text;
}

bool ParseXmlFile(TXmlTree& tree, const std::string& path) {
    TXmlParseContext context(tree);
    TParser parser = MakeParser(context);
    if (!parser) return false;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0) tree.Reserve(size_t(size));
        std::rewind(file.get());
    }
    std::vector<char> buffer(kBlockSize);
    for (;;) {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (std::ferror(file.get())) return false;
        const bool end = std::feof(file.get()) != 0;
        if (!ParseBlock(parser.get(), context, buffer.data(), count, end)) return false;
        if (end) return true;
    }
}

bool ParseXmlBuffer(TXmlTree& tree, const char* data, size_t size) {
    TXmlParseContext context(tree);
    TParser parser = MakeParser(context);
    if (!parser) return false;
    size_t at = 0;
    do {
        const size_t count = std::min(kBlockSize, size - at);
        const bool end = at + count == size;
        if (!ParseBlock(parser.get(), context, data + at, count, end)) return false;
        at += count;
    } while (at < size);
    return true;
}
