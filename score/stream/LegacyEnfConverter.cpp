// Old score files: header, parts, staves, pages, lines of music, columns, barlines and measures.
// The symbols of a row are converted in LegacySymbols.cpp.
#include "score/stream/LegacyEnfConverter.h"

#include <algorithm>

#include "edit/ObjectIdCounter.h"
#include "platform/core/EnfReader.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "platform/core/StringTable.h"

namespace {

using legacy::ReadOldString;
using legacy::Tag;

// Bytes of one text style in the data, used both to read a record and to test the table's count
// against the bytes left.
constexpr int kTextStyleRecordSize = 132;
// The resolution a page of resolution 0 is read with.
constexpr int32_t kDefaultDpi = 300;
constexpr int kStringDefault = 24580;
constexpr int kStringLyric = 24581;
// Measures a file may make: one per so many bytes of it, and besides.
constexpr int64_t kBytesPerMeasure = 8;
// A file of 40000 bytes may make 40000 / 8 + 2000 = 7000 measures; BuildColumns refuses the line
// that passes the limit.
constexpr int64_t kMeasuresBesides = 2000;

// Keeps the sign of a stored word: 0xFFFF becomes -1, which ConvertPart takes to mean that a staff
// has no instrument index.
int16_t ReadSigned16(CEnfReader& reader) { return static_cast<int16_t>(reader.ReadU16()); }

// The folder keeps its closing backslash, so "C:\a\b" gives "C:\a\". Only backslashes separate; a
// path without one gives an empty folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CLegacyEnfConverter::CLegacyEnfConverter(CEnfReader& reader, CScore& score, TObjectList& list,
                                         std::vector<uint32_t>& partIds)
    : m_reader(reader), m_score(score), m_list(list), m_partIds(partIds), m_idCounter(score.GetIdCounter()) {
    // A score without a counter still needs distinct ids for the new objects, as they refer to
    // each other by id. The counter made here lives as long as the converter.
    if (m_idCounter == nullptr) {
        m_ownCounter = std::make_unique<CObjectIdCounter>();
        m_idCounter = m_ownCounter.get();
    }
}

CLegacyEnfConverter::~CLegacyEnfConverter() { FreeRecords(); }

uint32_t CLegacyEnfConverter::NextId() { return static_cast<uint32_t>(m_idCounter->Next()); }

// The first reason is kept for the message, since later failures are often only results of it.
// Marking the reader is what stops the loops, which test HasFailed; the answer is always false.
bool CLegacyEnfConverter::Fail(const std::string& reason) {
    if (m_failure.empty()) m_failure = reason;
    m_reader.MarkFailed(reason);
    return false;
}

// A skip past the end goes to the end and fails the reader without a reason; Run then supplies a
// general one if the reader has none.
void CLegacyEnfConverter::SkipBytes(int n) {
    if (n > m_reader.BytesLeft()) {
        m_reader.SetPosition(m_reader.GetSize());
        m_reader.MarkFailed();
        return;
    }
    m_reader.SetPosition(m_reader.GetPosition() + n);
}

// Passes over a counted table that stands in the header and again in each part, up to version 275.
// In version 270 a count of 3 skips 4 bytes, the count word and 3 * 15 bytes.
void CLegacyEnfConverter::SkipOldTable() {
    if (m_reader.GetVersion() >= 276) return;
    SkipBytes(4);
    const int count = m_reader.ReadU16();
    SkipBytes(count * (m_reader.GetVersion() < 273 ? 15 : 11));
}

bool CLegacyEnfConverter::Run(CEnfReader& reader, CScore& score, TObjectList& list, std::vector<uint32_t>& partIds,
                              std::string* error) {
    // Objects that were in the list before the conversion lie below this index and survive a
    // failure.
    const size_t firstNew = list.GetCount();
    bool converted = false;
    {
        // The inner block ends the converter before the list is cut back, so its bare pointers to
        // the new objects are gone before the objects are.
        CLegacyEnfConverter converter(reader, score, list, partIds);
        converted = converter.Run(error);
    }
    if (!converted) {
        // Nothing is linked yet: the list frees every object made on its own.
        list.Resize(firstNew);
        partIds.clear();
    }
    return converted;
}

// Reads the header in the order of the data and then the parts. Fields without a use here must
// still be consumed with the width their version has, because each later read starts where the
// last one stopped. Failures on the way are not tested one by one but gathered at the end.
bool CLegacyEnfConverter::Run(std::string* error) {
    const uint16_t version = m_reader.GetVersion();
    if (version >= 267) ReadTextStyles();
    const int16_t sizes = ReadSigned16(m_reader);
    m_staffSizeCount = std::clamp<int32_t>(sizes, 0, kMaxStaffSizes);
    // Sizes beyond the array are read but not stored, so that the reader stands behind the table.
    // A negative count reads nothing and leaves m_staffSizeCount at 0.
    for (int i = 0; i < sizes && !m_reader.HasFailed(); ++i) {
        const int16_t first = ReadSigned16(m_reader);
        const int16_t height = ReadSigned16(m_reader);
        if (i < kMaxStaffSizes) {
            m_staffSizes[i][0] = first;
            m_staffSizes[i][1] = height;
        }
    }
    if (sizes > kMaxStaffSizes) {
        m_reader.NoteRepair("the staff-size table holds " + std::to_string(sizes) + " sizes; the first " +
                            std::to_string(kMaxStaffSizes) + " are kept");
    }
    // The table is read into a copy and handed over only if the reader is still good, so a damaged
    // table leaves the score's own in place.
    CInstrumentTemplateTable templates = m_score.GetInstrumentTemplates();
    templates.Read(m_reader);
    if (!m_reader.HasFailed()) m_score.SetInstrumentTemplates(templates);
    if (version >= 292 && !m_reader.HasFailed()) m_score.GetDrumStyles().Read(m_reader);
    SkipBytes(22);
    SkipOldTable();
    m_partCount = m_reader.ReadU16();
    m_score.SetTitle(ReadOldString(m_reader, 48));
    m_score.SetSubtitle(ReadOldString(m_reader, 48));
    if (version >= 286) m_reader.ReadU16();
    m_reader.ReadU16();
    if (version >= 265) m_reader.ReadU16();
    if (version >= 271) SkipBytes(m_reader.ReadU16());
    if (version >= 276) SkipBytes(518);
    if (version >= 287) SkipBytes(33);
    for (int32_t i = 0; i < m_partCount && !m_reader.HasFailed(); ++i) ConvertPart();
    if (m_reader.HasFailed()) {
        // The reason comes from the converter's first Fail, else from the reader, else from the
        // general text, so the message has a cause in each case.
        std::string reason = m_failure.empty() ? m_reader.GetFailureReason() : m_failure;
        if (reason.empty()) reason = "the old score file ends before its last part";
        if (error != nullptr) *error = "Damaged score data: " + reason + ".";
        return false;
    }
    return true;
}

// Before version 298 the data lacks the styles at 2 to 4. The count is raised by three and the
// stored styles from 2 on move up: four stored styles make seven slots, and records 0, 1, 2, 3 go
// to 0, 1, 5, 6. GetPoolText moves the style numbers of texts in the same way.
void CLegacyEnfConverter::ReadTextStyles() {
    const uint16_t version = m_reader.GetVersion();
    int count = m_reader.ReadU16();
    if (version < 298) count += 3;
    // The slack of three records answers to the three added styles, which take no bytes. Testing
    // before SetSize keeps a damaged count from making a large table.
    if (count * kTextStyleRecordSize > m_reader.BytesLeft() + 3 * kTextStyleRecordSize) {
        Fail("the text-style table holds more styles than the data");
        return;
    }
    CETextStyleMgr& styles = m_score.GetTextStyles();
    styles.SetSize(count);
    // The bytes are consumed even when the slot does not exist, which keeps the reader in step.
    const auto readInto = [&](int index) {
        uint8_t bytes[kTextStyleRecordSize];
        m_reader.ReadBytes(bytes, kTextStyleRecordSize);
        if (index < styles.GetSize()) styles.SetAt(index, tagETextStyle::FromBytes(bytes));
    };
    if (version >= 298) {
        for (int i = 0; i < count; ++i) readInto(i);
    } else {
        readInto(0);
        readInto(1);
        if (count >= 2) {
            styles.ElementAt(0).SetName(QvLoadString(kStringDefault));
            styles.ElementAt(1).SetName(QvLoadString(kStringLyric));
        }
        // Starts at 5: slots 2 to 4 keep what SetSize gave them.
        for (int i = 5; i < count; ++i) readInto(i);
    }
    for (int i = 0; i < styles.GetSize(); ++i) {
        TLogFont& font = styles.ElementAt(i).font;
        // A character height; the most negative height has no positive one and stays.
        if (font.height > 0) font.height = -font.height;
        // As in a Windows LOGFONT, a width of 0 leaves the character width to the font mapper.
        font.width = 0;
    }
}

void CLegacyEnfConverter::FreeRecords() { m_records.clear(); }

// Reads one staff row's block: the line's rectangle in dots, the symbol records, then the pool
// that holds their texts. It replaces m_records and m_pool, so whatever is needed from the block
// before must be used by then.
void CLegacyEnfConverter::ReadRowBlock(int32_t dpi) {
    const uint16_t version = m_reader.GetVersion();
    SkipBytes(2);
    m_lineLeft = legacy::DotsToUnits(m_reader.ReadU16(), dpi);
    m_lineTop = legacy::DotsToUnits(m_reader.ReadU16(), dpi);
    m_lineRight = legacy::DotsToUnits(m_reader.ReadU16(), dpi);
    m_lineBottom = legacy::DotsToUnits(m_reader.ReadU16(), dpi);
    if (version >= 279) SkipBytes(2);
    SkipBytes(4);
    m_reader.ReadU16();
    m_reader.ReadU16();
    m_reader.ReadU16();
    m_rowTotal = m_reader.ReadU16();
    const int poolSize = version >= 266 ? m_reader.ReadU16() : 0;
    FreeRecords();
    int32_t sum = 0;
    // The loops end at the data's end too: a read past it fails the reader.
    while (!m_reader.HasFailed()) {
        // The record "send" closes the list and is itself kept, because NumberMeasures and
        // BuildColumns treat it as the last barline. A record cut short by the end of the data is
        // dropped.
        auto record = std::make_unique<CLegacyRecord>(m_reader);
        sum += record->Read(dpi);
        const bool last = record->tag == Tag("send");
        if (m_reader.HasFailed()) break;
        m_records.push_back(std::move(record));
        if (last) break;
    }
    // Records behind "send" are read only to get past them, until the sum of what Read answers
    // exceeds the block's total; the pool starts after them.
    while (sum <= m_rowTotal && !m_reader.HasFailed()) {
        CLegacyRecord scratch(m_reader);
        sum += scratch.Read(dpi);
    }
    m_pool.assign(static_cast<size_t>(std::max(poolSize, 0)), 0);
    // The size is tested before reading. Versions before 266 have no pool, and with size 0 the
    // lookups below find nothing.
    if (poolSize > m_reader.BytesLeft()) {
        m_reader.SetPosition(m_reader.GetSize());
        m_reader.MarkFailed();
        return;
    }
    m_reader.ReadBytes(m_pool.data(), poolSize);
}

// Offsets count back from the end of the pool. In a pool of 100 bytes offset 20 names the slot at
// 80, which holds a distance back and a style; a distance of 30 leads to a record at 50 whose text
// starts 6 bytes on, at 56. An offset outside the pool gives an empty text and style 0.
void CLegacyEnfConverter::GetPoolText(int32_t offset, uint16_t version, std::string& text, int32_t& style) const {
    text.clear();
    style = 0;
    const int32_t size = static_cast<int32_t>(m_pool.size());
    const int32_t slot = size - offset;
    if (offset <= 0 || slot < 0 || slot + 4 > size) return;
    const int32_t back = static_cast<int16_t>(m_pool[slot] | (m_pool[slot + 1] << 8));
    style = static_cast<int16_t>(m_pool[slot + 2] | (m_pool[slot + 3] << 8));
    // Follows the shift of ReadTextStyles: stored style 2 is slot 5, while 0 and 1 stay.
    if (version < 298 && style >= 2) style += 3;
    const int32_t start = slot - back + 6;
    if (slot - back < 0 || start >= size) return;
    // The text ends at its zero byte or, without one, at the end of the pool.
    for (int32_t i = start; i < size && m_pool[i] != 0; ++i) text.push_back(static_cast<char>(m_pool[i]));
}

// Finds its data as GetPoolText does, then splits it into syllables. A kind byte precedes each
// syllable; byte 4 ends one with another to follow, byte 0 ends the last. Kind 0x0C, "Glo", 4,
// kind 0, "ri", 0 gives "Glo" with '-' and "ri" with a space. Both vectors get one entry per
// syllable, so they stay equal in length.
void CLegacyEnfConverter::GetPoolLyrics(int32_t offset, std::vector<std::string>& syllables,
                                        std::vector<char>& separators) const {
    syllables.clear();
    separators.clear();
    const int32_t size = static_cast<int32_t>(m_pool.size());
    const int32_t slot = size - offset;
    if (offset <= 0 || slot < 0 || slot + 2 > size) return;
    const int32_t back = static_cast<int16_t>(m_pool[slot] | (m_pool[slot + 1] << 8));
    const int32_t data = slot - back;
    if (data < 0 || data + 6 > size) return;
    int32_t kind = m_pool[data + 5];
    int32_t at = data + 6;
    while (true) {
        std::string syllable;
        while (at < size && m_pool[at] != 0 && m_pool[at] != 4) syllable.push_back(static_cast<char>(m_pool[at++]));
        char separator = ' ';
        // Only the low four bits choose the separator. Kinds 0xC and 0xF also turn an empty
        // syllable into a visible sign; 0xE leaves it empty.
        switch (kind & 0x0F) {
            case 0xC:
                separator = '-';
                if (syllable.empty()) syllable = "-";
                break;
            case 0xE:
                separator = '-';
                break;
            case 0xF:
                separator = '_';
                if (syllable.empty()) syllable = "_";
                break;
            default:
                break;
        }
        syllables.push_back(syllable);
        separators.push_back(separator);
        // A syllable without its end byte is the last: nothing past the pool is read.
        if (at >= size || m_pool[at] == 0 || at + 1 >= size) break;
        kind = m_pool[at + 1];
        at += 2;
    }
}

// Gives each record the number of its measure, and each barline the number of the measure it
// opens. "sbeg", note, barline, note, "send" get 0, 0, 1, 1, 2, and the answer 2 is the number of
// columns. Without records the answer is -1, which BuildColumns takes as 0.
int32_t CLegacyEnfConverter::NumberMeasures() {
    int32_t c = -1;
    bool afterBarline = false;
    for (auto& record : m_records) {
        if (record->tag == Tag("barl")) {
            afterBarline = true;
            record->measureIndex = ++c;
        } else if (record->tag == Tag("send")) {
            // A barline directly before "send" has closed the last measure already. Counting
            // "send" as well would add an empty column, so it gets -1 and BuildColumns passes over
            // it.
            if (afterBarline) {
                record->measureIndex = -1;
                break;
            }
            afterBarline = true;
            record->measureIndex = ++c;
        } else {
            afterBarline = false;
            if (record->tag == Tag("sbeg")) {
                c = -1;
            } else if (c == -1) {
                // A symbol stands before the first barline, so the first record of the line takes
                // the part of the barline that opens measure 0.
                m_records.front()->measureIndex = 0;
                c = 0;
            }
            record->measureIndex = c;
        }
    }
    return c;
}

// A linear search through the whole list that skips cleared entries; null when no object has the
// id.
CScoreObject* CLegacyEnfConverter::FindObjectById(uint32_t id) const {
    for (CScoreObject* object : m_list) {
        if (object != nullptr && object->GetId() == id) return object;
    }
    return nullptr;
}

void CLegacyEnfConverter::ConvertPart() {
    const uint16_t version = m_reader.GetVersion();
    m_part = Make<CPart>();
    m_partIds.push_back(m_part->GetId());
    // With no barline carried over, the part's first line makes its own opening barline. On later
    // lines BuildColumns reuses the closing barline of the line before.
    m_barline = nullptr;
    m_event = TEvent();
    m_stem = nullptr;
    m_note = nullptr;
    // Numbers join symbols of one part only.
    m_ties.clear();
    m_arpeggios.clear();
    m_pedals.clear();
    m_beams.clear();
    m_tupletEnds.clear();

    SkipBytes(4);
    SkipBytes(22);
    SkipOldTable();
    SkipBytes(4);
    const int staffCount = m_reader.ReadU16();
    if (m_reader.HasFailed()) return;
    // Tested before a staff is made, so a damaged count cannot fill the list with objects.
    if (staffCount > CPart::kMaxStaves) {
        Fail("a part has " + std::to_string(staffCount) + " staves");
        return;
    }
    m_staves.assign(staffCount, nullptr);
    for (int i = 0; i < staffCount; ++i) {
        CStaff* staff = Make<CStaff>();
        m_staves[i] = staff;
        staff->SetIndex(i);
        staff->SetPartRef(m_part->GetId());
        m_part->AddStaffRef(staff->GetId());
        SkipBytes(3);
        for (int voice = 0; voice < 4; ++voice) {
            // Only the program is replaced; the rest of the voice's instrument stays as the new
            // staff has it.
            TVoiceInstrument instrument = staff->GetVoiceInstrument(voice);
            instrument.program = m_reader.ReadU8();
            staff->SetVoiceInstrument(voice, instrument);
        }
        if (version < 273) SkipBytes(4);
        m_reader.ReadU16();
        staff->SetBracketing(m_reader.ReadU16());
    }
    // A second loop, because the fixed fields of all staves come first in the data and their names
    // follow.
    for (int i = 0; i < staffCount; ++i) {
        const int32_t instrument = version >= 276 ? ReadSigned16(m_reader) : -1;
        const std::string name = ReadOldString(m_reader, 128);
        const std::string abbreviation = ReadOldString(m_reader, 16);
        // Both names are read in either case to keep the reader in step, but they are used only
        // where no instrument index is given.
        if (instrument != -1) {
            m_staves[i]->SetInstrumentIndex(instrument);
        } else {
            m_staves[i]->SetName(name);
            m_staves[i]->SetAbbreviation(abbreviation);
        }
    }
    if (version >= 276) SkipBytes((version >= 288 ? 36 : 32) * 40);
    if (version >= 282) SkipBytes(3);
    if (version >= 283) SkipBytes(1);
    m_part->SetName(ReadOldString(m_reader, 128));
    ReadOldString(m_reader, 16);
    const std::string folder = FolderOf(m_reader.GetPath());
    // A copy that collects the recognized pages; it takes effect only when it is set back after
    // the last page.
    CPageTemplates templates = m_part->GetPageTemplates();
    const int pageCount = m_reader.ReadU16();
    for (int page = 0; page < pageCount && !m_reader.HasFailed(); ++page) {
        SkipBytes(2);
        uint16_t values[11];
        // Eleven words are read though only the orientation, the resolution, the sizes and the
        // margins are used; the others just hold their places.
        for (uint16_t& value : values) value = m_reader.ReadU16();
        int32_t dpi = values[3];
        if (dpi == 0) {
            m_reader.NoteRepair("page " + std::to_string(page + 1) + " has the resolution 0; it is read with " +
                                std::to_string(kDefaultDpi) + " dots per inch");
            dpi = kDefaultDpi;
        }
        CPageFormat format;
        format.orientation = values[1];
        format.width = legacy::DotsToUnits(values[5], dpi);
        format.height = legacy::DotsToUnits(values[6], dpi);
        format.topMargin = legacy::DotsToUnits(values[7], dpi);
        format.bottomMargin = legacy::DotsToUnits(values[8], dpi);
        format.leftMargin = legacy::DotsToUnits(values[9], dpi);
        format.rightMargin = legacy::DotsToUnits(values[10], dpi);
        format.CheckRanges(m_reader);
        templates.AddRecognizedPage(format);
        const std::string path = ReadOldString(m_reader, 256);
        const int imagePage = m_reader.ReadU16();
        // A path without a backslash is taken as no image. The path and its page number have been
        // read by then in any case.
        if (path.find('\\') != std::string::npos && !m_reader.HasFailed()) {
            m_part->SetPageImage(page, path, imagePage, folder);
        }
        const int lines = m_reader.ReadU16();
        for (int line = 0; line < lines && !m_reader.HasFailed(); ++line) ConvertLine(dpi);
    }
    templates.layoutMode = 0;
    m_part->SetPageTemplates(templates);
}

// Reads the list of staff rows, builds the line's columns and measures from the first row's block,
// then converts one block per listed row. The measures must exist before a row is converted, since
// its symbols are placed in them.
void CLegacyEnfConverter::ConvertLine(int32_t dpi) {
    const uint16_t version = m_reader.GetVersion();
    SkipBytes(2);
    m_reader.ReadU16();
    m_reader.ReadU16();
    struct TEntry {
        int32_t row, sizeIndex, gap;
    };
    const int entryCount = m_reader.ReadU16();
    const int entrySize = version < 273 ? 15 : 11;
    // Tested before the vector is sized, with the entry size of the version: 15 bytes before 273,
    // 11 from then on.
    if (entryCount * entrySize > m_reader.BytesLeft()) {
        Fail("a line of music lists more staff rows than the data holds");
        return;
    }
    std::vector<TEntry> entries(entryCount);
    for (TEntry& entry : entries) {
        entry.row = m_reader.ReadU8();
        SkipBytes(1);
        entry.sizeIndex = m_reader.ReadU8();
        SkipBytes(version < 273 ? 8 : 4);
        entry.gap = legacy::DotsToUnits(m_reader.ReadU16(), dpi);
        m_reader.ReadU16();
    }
    SkipBytes(8);
    m_reader.ReadU16();
    if (m_reader.HasFailed()) return;
    BuildColumns(dpi);
    int32_t gap = 0;
    for (const TEntry& entry : entries) {
        if (m_reader.HasFailed()) return;
        if (entry.row >= static_cast<int32_t>(m_staves.size())) {
            // A row the part does not have: its block is passed over.
            m_reader.NoteRepair("a line names staff row " + std::to_string(entry.row) + " of a part with " +
                                std::to_string(m_staves.size()) + " staves");
            ReadRowBlock(dpi);
            FreeRecords();
            continue;
        }
        // A size index outside the table leaves the height at 0, which gives a start margin of 0
        // and, further down, a staff space of one unit.
        int32_t height = 0;
        if (entry.sizeIndex < m_staffSizeCount) {
            height = m_staffSizes[entry.sizeIndex][1];
        } else {
            m_reader.NoteRepair("a staff row names staff size " + std::to_string(entry.sizeIndex) + " of " +
                                std::to_string(m_staffSizeCount));
        }
        // Held to what the measure record stores and its reader takes.
        const int32_t startMargin = qvrange::Checked(m_reader, legacy::DotsToUnits(height / 4, dpi), 0, 0xFFFF,
                                                     [] { return "a staff row's start margin"; });
        const auto padding = [this](int32_t value) {
            return qvrange::Checked(m_reader, value / 2, -qvrange::kMaxLength, qvrange::kMaxLength,
                                    [] { return "the padding beside a staff row"; });
        };
        // The first measure's left padding is the gap before the row; the later ones take the row's own.
        int32_t leftPadding = padding(gap);
        const int32_t rightPadding = padding(entry.gap);
        for (CMeasure* measure : m_rowMeasures[entry.row]) {
            // BuildColumns makes a hidden measure for each staff of the part; only staves listed
            // for this line become visible.
            measure->SetVisible(true);
            measure->SetParam(CMeasure::kParamStartMargin, startMargin);
            measure->SetParam(CMeasure::kParamLeftPadding, leftPadding);
            measure->SetParam(CMeasure::kParamRightPadding, rightPadding);
            leftPadding = rightPadding;
            gap = entry.gap;
        }
        // The distance between two staff lines: the height of five lines spans four spaces.
        int32_t space = legacy::DotsToUnits(height, dpi) / 4;
        if (space <= 0) {
            m_reader.NoteRepair("a staff row has no staff space; one unit is taken");
            space = 1;
        }
        ConvertRow(entry.row, space, dpi);
    }
}

// Looks ahead into the first row's block for the barlines and then goes back to its start, so that
// ConvertRow reads the same block again for its symbols. The barlines of that row thus set the
// columns for the whole line.
void CLegacyEnfConverter::BuildColumns(int32_t dpi) {
    const int start = m_reader.GetPosition();
    ReadRowBlock(dpi);
    m_reader.SetPosition(std::min(start, m_reader.GetSize()));
    if (m_reader.HasFailed()) return;
    const int32_t n = std::max(NumberMeasures(), 0);
    // Every line makes a measure per staff and column: far more than its bytes describe is damage.
    m_measuresMade += static_cast<int64_t>(n) * static_cast<int64_t>(m_staves.size());
    if (m_measuresMade > m_reader.GetSize() / kBytesPerMeasure + kMeasuresBesides) {
        Fail("the lines of music make " + std::to_string(m_measuresMade) + " measures, more than the data describes");
        FreeRecords();
        return;
    }
    m_columns.assign(n, nullptr);
    m_widths.assign(n, CSystem::kDefaultWidth);
    m_startBarlines.assign(n, nullptr);
    m_endBarlines.assign(n, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        CSystem* column = Make<CSystem>(0, nullptr, -1);
        m_columns[i] = column;
        column->SetPartRef(m_part->GetId());
        m_part->AddColumnRef(column->GetId());
    }
    for (const auto& record : m_records) {
        const uint32_t tag = record->tag;
        const int32_t m = record->measureIndex;
        // The barline numbered m ends column m - 1 and starts column m. With two columns, 0 only
        // starts the first, 1 ends it and starts the second, and 2 only ends the second.
        if ((tag != Tag("sbeg") && tag != Tag("barl") && tag != Tag("send")) || m < 0) continue;
        if (m_barline == nullptr || m != 0) {
            m_barline = Make<CBarlineChunk>();
            // The barline record keeps no flag byte or staff mask: only the kind goes over.
            m_barline->SetParam(CBarlineChunk::kParamKind, record->GetBarlineKind());
        }
        if (m == 0) m_runningX = 0;
        if (m > 0 && m - 1 < n) {
            m_columns[m - 1]->SetEndBarlineRef(m_barline->GetId());
            m_endBarlines[m - 1] = m_barline;
            const int32_t x = tag == Tag("send") ? m_lineRight - m_lineLeft : record->offset + record->left;
            // The width the column's reader allows; the places of the symbols use the width found.
            m_columns[m - 1]->SetWidth(qvrange::Checked(m_reader, int64_t{x} - m_runningX, 1, qvrange::kMaxLength,
                                                        [] { return "a column's width"; }));
            m_widths[m - 1] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} - m_runningX, 1, INT32_MAX));
            m_runningX = x;
        }
        if (m < n) {
            m_columns[m]->SetStartBarlineRef(m_barline->GetId());
            m_startBarlines[m] = m_barline;
        }
        // An id of 0 says that this line has no column on that side of the barline.
        m_barline->SetLinkIds(m_part->GetId(), m > 0 && m - 1 < n ? m_columns[m - 1]->GetId() : 0,
                              m < n ? m_columns[m]->GetId() : 0);
    }
    m_rowMeasures.assign(m_staves.size(), {});
    // Space at the start of a measure that does not count for positions; it starts at 0 and is
    // changed through Leading.
    m_leading.assign(m_staves.size(), std::vector<int32_t>(n, 0));
    for (size_t r = 0; r < m_staves.size(); ++r) {
        for (int32_t c = 0; c < n; ++c) {
            CMeasure* measure = Make<CMeasure>();
            measure->SetVisible(false);
            m_rowMeasures[r].push_back(measure);
            measure->SetRefIds(m_staves[r]->GetId(), m_columns[c]->GetId());
            m_staves[r]->AddMeasureRef(measure->GetId());
        }
    }
    // A column lists its measures in staff order.
    for (int32_t c = 0; c < n; ++c) {
        // This needs a loop of its own, since the one above goes staff by staff and would list the
        // measures in the order of columns.
        for (size_t r = 0; r < m_staves.size(); ++r) m_columns[c]->AddMeasureRef(m_rowMeasures[r][c]->GetId());
    }
    FreeRecords();
}

// Converts the symbols of one row in the order of the data. The order matters: space noted through
// Leading counts only for positions worked out after it.
void CLegacyEnfConverter::ConvertRow(int32_t row, int32_t space, int32_t dpi) {
    ReadRowBlock(dpi);
    if (m_reader.HasFailed()) return;
    m_space = std::max(space, 1);
    for (const auto& record : m_records) ConvertRecord(row, *record);
    FreeRecords();
}

// With widths 1200 and 1800, x 1200 is column 1 at offset 0 and x 1500 is column 1 at offset 300.
// An x left of the line is column 0 with a negative offset; without columns the answer is -1. The
// sum is kept in 64 bits because a single width may be near the 32-bit limit.
int32_t CLegacyEnfConverter::FindColumn(int32_t x, int32_t& offset) const {
    offset = x;
    if (m_widths.empty()) return -1;
    int64_t before = 0;
    for (size_t i = 0; i < m_widths.size(); ++i) {
        if (before + m_widths[i] > x) {
            offset = static_cast<int32_t>(x - before);
            return static_cast<int32_t>(i);
        }
        before += m_widths[i];
    }
    offset = static_cast<int32_t>(x - before);
    return static_cast<int32_t>(m_widths.size()) - 1;
}

// Answers a reference for writing and tests no bounds: row and column must belong to the current
// line.
int32_t& CLegacyEnfConverter::Leading(int32_t row, int32_t column) { return m_leading[row][column]; }

// Takes the leading space off both the offset and the width: offset 1050 in a column of 1800 with
// 300 leading is 750 of 1500. Null, with position 0, when the line has no such column or row.
CMeasure* CLegacyEnfConverter::XToMeasurePosition(int32_t row, int32_t x, int32_t& position) const {
    position = 0;
    int32_t offset = 0;
    const int32_t column = FindColumn(x, offset);
    if (column < 0 || row < 0 || row >= static_cast<int32_t>(m_rowMeasures.size())) return nullptr;
    const int32_t leading = m_leading[row][column];
    const int32_t span = m_widths[column] - leading;
    position = CheckedPosition(legacy::MeasurePosition(offset - leading, span));
    return m_rowMeasures[row][column];
}

// The range reaches below zero because a symbol may stand within the leading space, before the
// point where positions start.
int32_t CLegacyEnfConverter::CheckedPosition(int32_t position) const {
    return qvrange::Checked(m_reader, position, -qvrange::kMaxPosition, qvrange::kMaxPosition,
                            [] { return "a symbol's position in its measure"; });
}

// Finds the stems by tag in the flat list, so it does not depend on the parts being linked. The
// unchecked cast relies on that tag belonging to CStemChunk alone.
void RearrangeConvertedStems(TObjectList& list) {
    for (CScoreObject* object : list) {
        if (object != nullptr && object->GetTag() == Tag("stem")) static_cast<CStemChunk*>(object)->ArrangeNoteheads();
    }
}

// Goes through the parts' system managers and not the object list, so it finds measures only once
// the converted objects are linked; a part without a manager is passed over.
void RemoveConvertedUselessClefs(CScore& score) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* manager = score.GetPart(p)->GetSystemManager();
        if (manager == nullptr) continue;
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            CSystem* column = manager->GetSystem(c);
            // The test for a missing column stands in the loop condition, ahead of the count,
            // which is asked again on each pass.
            for (int32_t m = 0; column != nullptr && m < column->GetMeasureCount(); ++m) {
                if (CMeasure* measure = column->GetMeasure(m)) measure->RemoveUselessClefs(nullptr);
            }
        }
    }
}
