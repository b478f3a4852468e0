/*
 * Stores one lyric syllable, joins it with its successor, saves and loads it, and caches its
 * measured width.
 */
#include "score/symbols/text/LyricSyllable.h"

#include <utility>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/text/TextData.h"
#include "score/tables/ETextStyleMgr.h"

// m_empty reads the member m_text, which is initialised first; the parameter has been moved from
// by then.
CLyricSyllable::CLyricSyllable(std::string text, char separator, int32_t verse)
    : m_text(std::move(text)), m_separator(separator), m_verse(verse), m_empty(m_text.empty()) {}

bool CLyricSyllable::Append(const CLyricSyllable& other) {
    if (m_empty && other.m_empty) return false;
    if (other.m_empty) return true;
    if (m_empty) {
        *this = other;
        return true;
    }
    // The verse and the cached width stay as they were, so MeasureWidth has to run again after a
    // join.
    m_text += other.m_text;
    m_separator = other.m_separator;
    return true;
}

void CLyricSyllable::Read(CEnfReader& reader) {
    // Only a marker of exactly 1 means empty.
    if (reader.ReadU8() == 1) {
        *this = CLyricSyllable();
        return;
    }
    m_verse = reader.ReadU8();
    m_separator = static_cast<char>(reader.ReadU8());
    m_text = reader.ReadStdString(kEncoding1252);
    m_width = 0;
    // A record marked as full but without text still counts as empty, and Write then saves only
    // its marker.
    m_empty = m_text.empty();
}

void CLyricSyllable::Write(CEnfWriter& writer) const {
    if (m_empty) {
        writer.WriteBigEndian(1, 1);
        return;
    }
    writer.WriteBigEndian(0, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_verse), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_separator), 1);
    writer.WriteStdString(m_text, kEncoding1252);
}

void CLyricSyllable::MeasureWidth(ITextBlockMeasurer& measurer, const CETextStyleMgr& styles) {
    m_width = IsLineOnly() ? 0 : measurer.Measure(CTextData(m_text, CETextStyleMgr::kLyric), styles).width;
}
