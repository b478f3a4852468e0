/*
 * Keeps a text block as separate lines plus a style index and carries out the edits of a text
 * cursor on it. Typing and deleting change one line in place, while splitting and joining shift
 * the indexes of the lines after it. Read and Write share one field order. The style index is
 * stored unchecked and compared with a table size in GetValidStyle.
 */
#include "score/symbols/text/TextData.h"

#include <algorithm>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"

CTextData::CTextData() : m_lines(1) {}

CTextData::CTextData(std::string text, int32_t style) : m_lines{std::move(text)}, m_style(style) {}

std::string CTextData::GetLine(int32_t index) const {
    if (m_lines.empty()) return {};
    if (index < 0) index = 0;
    return index < GetLineCount() ? m_lines[index] : m_lines.back();
}

void CTextData::PushBackLine(const std::string& line) { m_lines.push_back(line); }

void CTextData::InsertChar(int32_t line, int32_t position, char c) {
    if (!HasLine(line) || position < 0 || position > static_cast<int32_t>(m_lines[line].size())) return;
    m_lines[line].insert(m_lines[line].begin() + position, c);
}

void CTextData::DeleteChar(int32_t line, int32_t position) {
    if (!HasLine(line) || position < 0 || position >= static_cast<int32_t>(m_lines[line].size())) return;
    m_lines[line].erase(m_lines[line].begin() + position);
}

// A position outside the line is clamped, not ignored: "Verse" split at 2 gives "Ve" and "rse", at
// 9 "Verse" and an empty line. The insert comes last because it may move the strings and leave the
// reference dangling.
void CTextData::SplitLine(int32_t position, int32_t line) {
    if (!HasLine(line)) return;
    std::string& text = m_lines[line];
    const size_t at = position < 0 ? 0 : std::min<size_t>(position, text.size());
    std::string rest = text.substr(at);
    text.resize(at);
    m_lines.insert(m_lines.begin() + line + 1, std::move(rest));
}

void CTextData::JoinWithNext(int32_t line) {
    if (!HasLine(line) || !HasLine(line + 1)) return;
    m_lines[line] += m_lines[line + 1];
    m_lines.erase(m_lines.begin() + line + 1);
}

bool CTextData::IsEmpty() const {
    for (const std::string& line : m_lines) {
        if (!line.empty()) return false;
    }
    return true;
}

int32_t CTextData::GetValidStyle(int32_t styleCount) const {
    return m_style >= 0 && m_style < styleCount ? m_style : 0;
}

void CTextData::Read(CEnfReader& reader, const std::string& owner) {
    m_style = reader.ReadU16();
    const int count = reader.ReadU16();
    // Each line takes at least its length field (and the encoding byte of newer files).
    const int smallest = reader.GetVersion() >= enf::kVersionStringEncoding ? 3 : 2;
    // Tested before the reserve, so a damaged count allocates nothing. With 20 bytes left in a
    // newer file, 10 lines need at least 30 and fail; the block then has no lines, but the style
    // is already replaced.
    if (count * smallest > reader.BytesLeft()) {
        reader.MarkFailed(owner + " lists " + std::to_string(count) + " lines, more than its data holds");
        m_lines.clear();
        return;
    }
    m_lines.clear();
    m_lines.reserve(count);
    for (int i = 0; i < count; ++i) m_lines.push_back(reader.ReadStdString(kEncoding1252));
}

void CTextData::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(m_style), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_lines.size()), 2);
    for (const std::string& line : m_lines) writer.WriteStdString(line, kEncoding1252);
}
