/*
 * Turns the text of the system template file into records and copies a chosen record into the
 * fixed per-staff layout used to build a new score. Loading finds the file, reads it whole and
 * hands its text to Parse, which replaces the earlier list whatever the outcome. A caller then
 * looks a record up by identifier and passes its index, with the paper code, to FillFromTemplate.
 * An index without a record is still usable there, as a blank record takes its place.
 */
#include "score/tables/SystemTemplates.h"

#include <algorithm>
#include <sstream>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/StringTable.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

// The first two characters are skipped without a check, and each later one shifts the value four
// bits up. "0x01A0" goes through 0, 1, 0x1A and ends as 0x1A0, which is 416.
int ParseHexWord(const std::string& token) {
    if (token.size() != 6) return 0;
    int value = 0;
    for (size_t i = 2; i < 6; ++i) value = (value << 4) | HexDigit(token[i]);
    return value;
}

// The staff tables start as zeros here; valuesA holds its ones only after ResetStaffTables is
// called.
CNewScoreInfo::CNewScoreInfo() : title(QvLoadString(kIdsUntitled).substr(0, 15)) {}

void CNewScoreInfo::ResetStaffTables() {
    valuesA.fill(1);
    valuesB.fill(0);
}

bool CSystemTemplateList::LoadInstalled() {
    const std::string path = qv::FindDataFile(kFileName);
    if (path.empty()) {
        // Parsing an empty text clears the list, so a failed load leaves no templates from an
        // earlier one.
        Parse({});
        return false;
    }
    return Read(path);
}

bool CSystemTemplateList::Read(const std::string& path) {
    std::vector<uint8_t> data;
    if (!qv::ReadWholeFile(path, data)) {
        Parse({});
        return false;
    }
    Parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return true;
}

void CSystemTemplateList::Parse(std::string_view text) {
    m_templates.clear();
    m_count = 0;
    std::istringstream in{std::string(text)};
    int64_t count = 0;
    if (!(in >> count) || count <= 0) return;
    // A file that announces 25 records has its first 20 read and the rest ignored.
    const int64_t wanted = count > kMaxTemplates ? kMaxTemplates : count;
    // Only whole records count: the reading stops at the first one that is cut short or malformed.
    for (int64_t r = 0; r < wanted; ++r) {
        TSystemTemplate entry;
        std::string tablature;
        std::string percussion;
        // The record is built in a local and joins the list only when complete, so returning here
        // drops just the unfinished one.
        if (!(in >> entry.identifier >> entry.fileName >> entry.systemsLetter >> entry.systemsA4 >>
              entry.staffCount >> entry.measures >> tablature >> percussion))
            return;
        if (entry.staffCount < 0 || entry.staffCount > kMaxStaves) return;
        // Only the exact words "T" and "P" set the flags. Any other word means 0, but a word must
        // stand there, or the following fields would shift.
        entry.tablature = tablature == "T" ? 1 : 0;
        entry.percussion = percussion == "P" ? 1 : 0;
        for (int32_t i = 0; i < entry.staffCount; ++i) {
            TSystemTemplateStaff staff;
            std::string flags;
            if (!(in >> staff.lineSpacingLetter >> staff.lineSpacingA4 >> staff.staffNumber >>
                  staff.staffSpacingLetter >> staff.staffSpacingA4 >> flags >> staff.valueA >> staff.valueB))
                return;
            staff.flags = static_cast<uint16_t>(ParseHexWord(flags));
            entry.staves.push_back(staff);
        }
        m_templates.push_back(std::move(entry));
        // The count follows each append, so GetTemplate's range check stays right when a later
        // record ends the reading.
        m_count = static_cast<int32_t>(m_templates.size());
    }
}

const TSystemTemplate* CSystemTemplateList::GetTemplate(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return &m_templates[static_cast<size_t>(index)];
}

int32_t CSystemTemplateList::Find(const std::string& identifier) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_templates[static_cast<size_t>(i)].identifier == identifier) return i;
    }
    return -1;
}

int CStaffLayoutList::FillFromTemplate(const CSystemTemplateList& library, int32_t index, int32_t paper) {
    const TSystemTemplate* source = library.GetTemplate(index);
    const TSystemTemplate blank;
    // With no record at the index, the blank one gives zero systems, staves and measures, and
    // every entry falls to its defaults.
    const TSystemTemplate& entry = source != nullptr ? *source : blank;
    const bool a4 = paper == kPaperA4;
    systemsPerPage = static_cast<uint16_t>(a4 ? entry.systemsA4 : entry.systemsLetter);
    staffCount = static_cast<uint16_t>(entry.staffCount);
    measuresPerSystem = static_cast<uint16_t>(entry.measures);
    const size_t lines = std::min(entry.staves.size(), entries.size());
    for (size_t i = 0; i < lines; ++i) {
        const TSystemTemplateStaff& staff = entry.staves[i];
        TStaffLayoutEntry& target = entries[i];
        target.lineSpacing = static_cast<uint8_t>(a4 ? staff.lineSpacingA4 : staff.lineSpacingLetter);
        target.staffNumber = static_cast<uint8_t>(staff.staffNumber);
        target.spacing = static_cast<uint16_t>(a4 ? staff.staffSpacingA4 : staff.staffSpacingLetter);
        target.flags = staff.flags;
        target.valueA = staff.valueA;
        target.valueB = staff.valueB;
    }
    // The list may have been filled before from a template with more staves; resetting the tail
    // keeps those from showing through.
    for (size_t i = lines; i < entries.size(); ++i) entries[i] = TStaffLayoutEntry{};
    return 1;
}
