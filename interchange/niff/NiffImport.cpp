/*
 * Turns a loaded NIFF file into a new part of a score, walking the file twice. Part descriptions,
 * texts and fonts are read first, since the staves look up the templates made from them. The
 * structure pass then adds the page formats, systems, staves and barlines, and the conversion pass
 * walks the same pages, systems and staves again to fill in signatures, rhythm, marks and groups.
 * Both passes drive a reader cursor and the part builder side by side, so the two must stay on the
 * same system and staff. They share the page scale and the index of the first system that could
 * not be split, where the conversion stops.
 */
#include "interchange/niff/NiffImport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "interchange/niff/NiffFormat.h"
#include "platform/core/MessageBox.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

constexpr unsigned kIdsNotSupported = 57368;
// Score units to the inch, which Scale divides by the file's own units per inch.
constexpr int32_t kUnitsPerInch = 9144;
constexpr int kMaxSystems = 100;
constexpr int kMaxStaves = 100;
constexpr int kMaxTextStyles = 0x10000;
// The score's title and subtitle share its header.
constexpr size_t kHeaderTextRoom = 1024;

// Barline kinds of the codes a time slice's barline chunks add up to. A lone thick line is a final
// barline, as files written before the final barline had its thin line carry it.
int32_t BarlineKind(int code) {
    // The code is a sum that SplitSystem builds: the first line adds 2 when thin or 4 when thick,
    // the second 8 or 16, the third 32 or 64, while repeat dots add 1 before the lines and 128
    // after them. Thin then thick is 2 + 16 = 18 and gives kind 3; thick, thin, dots is 4 + 8 +
    // 128 = 140 and gives kind 4. A sum not listed becomes a single line.
    switch (code) {
    case 10: case 12: case 20: case 42: return 2;
    case 4: case 18: return 3;
    case 138: case 140: case 148: return 4;
    case 11: case 19: case 21: case 149: return 5;
    case 133: case 139: case 179: return 6;
    default: return 1;
    }
}

}  // namespace

CNiffImport::CNiffImport(CScore* score) : m_score(score), m_reader(std::make_unique<CNiffRead>()) {}

// The builder exists only once Convert has created it, so a file refused earlier has nothing to
// finish.
CNiffImport::~CNiffImport() {
    if (m_builder != nullptr) m_builder->Finish();
}

// Reports a refusal over the limits, and shortened texts, in message boxes. True means the file
// was accepted, even if the conversion stopped at a system that could not be split.
bool CNiffImport::ImportFile(CUndoTransaction* transaction, const std::string& path) {
    m_path = path;
    if (!m_reader->OpenFile(path)) return false;
    // The limits are checked before Convert touches the score, so a refused file leaves it
    // unchanged.
    if (!CheckLimits()) {
        QvMessageBox(kIdsNotSupported, {}, qvmb::kOk | qvmb::kIconInformation);
        return false;
    }
    Convert(transaction);
    if (m_textCut) {
        QvMessageBox(0, "The file was read with these changes:\nTexts longer than a score can store were shortened.",
                     qvmb::kOk | qvmb::kIconWarning);
    }
    return true;
}

// Does the work of ImportFile on bytes already in memory, but shows no box here: the caller gets
// the reader's code or kRefusedLimits. The path serves only to name the file in error reports.
int CNiffImport::ImportBytes(CUndoTransaction* transaction, std::vector<uint8_t> bytes, const std::string& path) {
    m_path = path;
    const int code = m_reader->Load(std::move(bytes));
    if (code != CNiffRead::kOk) return code;
    if (!CheckLimits()) return kRefusedLimits;
    Convert(transaction);
    return CNiffRead::kOk;
}

// Walks each staff of the file before anything is built. Later code relies on what passes here: at
// least one page, 1 to 100 systems on a page, 1 to 100 staves in a system, five lines on each
// staff. Each loop also tests fits, so the first failure ends the walk and still reaches the line
// that closes the cursor.
bool CNiffImport::CheckLimits() {
    CNiffRead& r = *m_reader;
    if (r.GetPageCount() < 1) return false;
    const int c = r.OpenCursor();
    bool fits = c >= 0;
    for (int p = 0; fits && p < r.GetPageCount(); ++p) {
        const int systems = r.GetSystemCount(p);
        if (systems < 1 || systems > kMaxSystems) fits = false;
        for (int s = 0; fits && s < systems; ++s) {
            const int staves = r.GetStaffCount(p, s);
            if (staves < 1 || staves > kMaxStaves) fits = false;
            for (int k = 0; fits && k < staves; ++k) {
                if (r.GetStaffLineCount(p, s, k) != 5) fits = false;
                // A staff's ID numbers its part staff: no more part staves than a system may hold.
                r.MovePage(c, p);
                r.MoveSystem(c, s);
                r.MoveStaff(c, k);
                // A negative ID passes, because StructurePass then numbers the staff by its
                // position in the system, which is below the limit too.
                if (r.GetCursorStaffId(c) >= kMaxStaves) fits = false;
            }
        }
    }
    if (c >= 0) r.CloseCursor(c);
    return fits;
}

// The order matters: the title and subtitle must be in the score before the part decides whether
// to show them, and the templates must exist before StructurePass assigns them to staves.
// ConversionPass needs the columns StructurePass made.
void CNiffImport::Convert(CUndoTransaction* transaction) {
    if (m_score == nullptr) return;
    ReadPartsAndTexts();
    auto part = std::make_unique<CPart>(uint32_t(transaction->NextObjectId()));
    part->InitDefault(m_score);
    part->GetPageTemplates().layoutMode = 0;
    // The part's first page makes room for what the header holds.
    constexpr int32_t kParamShowTitle = 0;
    constexpr int32_t kParamShowSubtitle = 1;
    if (!m_score->GetTitle().empty()) part->SetParam(kParamShowTitle, 1);
    if (!m_score->GetSubtitle().empty()) part->SetParam(kParamShowSubtitle, 1);
    // The plain pointer is taken before the move gives the part to the score; the builder and
    // later steps reach the part through it.
    m_part = part.get();
    m_score->AppendPart(std::move(part));
    m_builder = std::make_unique<CNiffPartBuilder>(m_part, transaction);
    ReadFonts();
    const int c = m_reader->OpenCursor();
    if (c < 0) return;
    StructurePass(c);
    ConversionPass(c);
    m_reader->CloseCursor(c);
    // Qualities are stored in one form and shown in the form the document chooses: the file's form.
    if (m_longQualities >= 0 && m_score->GetDocument() != nullptr)
        m_score->GetDocument()->SetPrefBool(kPrefChordLongNames, m_longQualities == 1);
}

// ----- setup -----

int32_t CNiffImport::StringOffset(CNiffRead::TChunk chunk, int offset) const {
    // Reads a string offset of 4 bytes or 2, as the file's layout has it, and gives -1 when the
    // field cannot be read.
    int32_t at = -1;
    if (m_reader->HasLongStringOffsets()) return CNiffRead::ReadLong(chunk, offset, &at) ? at : -1;
    int shortAt = -1;
    return CNiffRead::ReadShort(chunk, offset, &shortAt) ? shortAt : -1;
}

std::string CNiffImport::ReadText(CNiffRead::TChunk chunk, int offset) const {
    // A staff's record holds the text twice, as its name and its abbreviation.
    return FitText(m_reader->GetString(StringOffset(chunk, offset)), kRecordTextRoom / 2);
}

// Counts one byte for a character below 0x80 and three for one from 0x80 up, so four plain letters
// and one accented one take 7. FitText measures by the same rule, and the two must agree.
size_t CNiffImport::StoredTextSize(const std::string& text) {
    size_t size = 0;
    for (const char c : text) size += static_cast<unsigned char>(c) < 0x80 ? 1 : 3;
    return size;
}

// Cuts before the first character that would pass the room, so none is stored in part. With room
// 4, two plain letters use 2, an accented one would bring it to 5, and only the two letters stay.
// A cut sets m_textCut, which ImportFile turns into one warning for the whole file.
std::string CNiffImport::FitText(const std::string& text, size_t room) const {
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        used += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 3;
        if (used > room) {
            m_textCut = true;
            return text.substr(0, i);
        }
    }
    return text;
}

// A part chunk holds its ID at 0, the name's offset at 2, the abbreviation's after it and the
// transposition in its last byte. With 2-byte offsets these lie at 0, 2, 4 and 9, with 4-byte
// offsets at 0, 2, 6 and 13.
void CNiffImport::ReadPartsAndTexts() {
    const int width = m_reader->HasLongStringOffsets() ? 4 : 2;
    CInstrumentTemplateTable templates = m_score->GetInstrumentTemplates();
    for (int i = 0; i < m_reader->GetPartCount(); ++i) {
        CNiffRead::TChunk chunk = m_reader->GetPartChunk(i);
        if (chunk == nullptr) continue;
        const std::string name = ReadText(chunk, 2);
        const std::string abbreviation = ReadText(chunk, 2 + width);
        int transpose = 0;
        CNiffRead::ReadSignedByte(chunk, 2 + 2 * width + 3, &transpose);
        const int slot = templates.AddTemplate();
        // A part that gets no slot is left out of m_partTemplates, so its staves later find no
        // template by their part ID.
        if (slot < 0) continue;
        int partId = 0;
        // If two parts carry the same ID, emplace keeps the first one's slot for the staves; the
        // second still gets its own template.
        if (CNiffRead::ReadShort(chunk, 0, &partId)) m_partTemplates.emplace(partId, slot);
        TInstrumentTemplate* entry = templates.GetTemplate(slot);
        entry->SetName(name);
        entry->SetAbbreviation(abbreviation);
        entry->transposition = int16_t(transpose);
    }
    m_score->SetInstrumentTemplates(templates);
    // The information texts: the title and the subtitle.
    CNiffRead::TChunk info = m_reader->GetInfoList();
    for (CNiffRead::TChunk text = info != nullptr ? m_reader->NextChild(info, nullptr) : nullptr; text != nullptr;
         text = m_reader->NextChild(info, text)) {
        const int32_t size = CNiffRead::GetChunkSize(text);
        const char* data = reinterpret_cast<const char*>(CNiffRead::GetChunkData(text));
        // The text ends at its first zero byte or at the chunk's end, whichever comes first, so a
        // text without a terminator is not read past its chunk. A negative size counts as 0.
        const std::string value(data, strnlen(data, size_t(std::max(size, 0))));
        const uint32_t id = CNiffRead::GetChunkId(text);
        if (id == niff::FourCC("INAM")) m_score->SetTitle(FitText(value, kHeaderTextRoom));
        if (id == niff::FourCC("IART")) m_score->SetSubtitle(FitText(value, kHeaderTextRoom));
    }
}

// Fills m_fonts so that a font's index in the file gives its text style in the score. A font
// without a chunk keeps 0, the first style.
void CNiffImport::ReadFonts() {
    CETextStyleMgr& styles = m_score->GetTextStyles();
    m_fonts.assign(size_t(m_reader->GetFontCount()), 0);
    const int width = m_reader->HasLongStringOffsets() ? 4 : 2;
    // The first style of each height, weight, slant, underline and face: a file of many fonts
    // looks each up once, not through every style added before it.
    using TKey = std::tuple<int32_t, bool, bool, bool, std::string>;
    const auto keyOf = [](const tagETextStyle& style) {
        return TKey(style.font.height, style.font.weight == 700, style.font.italic != 0, style.font.underline != 0,
                    style.font.GetFaceName());
    };
    std::map<TKey, int> known;
    // try_emplace keeps the lowest index when existing styles share a key.
    for (int s = 0; s < styles.GetSize(); ++s) known.try_emplace(keyOf(styles.GetAt(s)), s);
    for (int i = 0; i < m_reader->GetFontCount(); ++i) {
        CNiffRead::TChunk chunk = m_reader->GetFontChunk(i);
        if (chunk == nullptr) continue;
        const std::string name = ReadText(chunk, 0);
        int size = 0, style = 0;
        CNiffRead::ReadShort(chunk, width, &size);
        CNiffRead::ReadByte(chunk, width + 6, &style);
        const bool bold = style & 1, italic = style & 2, underline = style & 4;
        tagETextStyle added;
        added.SetName(name);
        // The size is divided by 20, its fraction dropped, and stored negative: 240 gives -12, and
        // so does 250.
        added.font.height = -int32_t(double(size) * 0.05);
        added.font.charSet = 1;
        // Only bold sets the weight, to the exact 700 that keyOf compares with; another value here
        // would make bold fonts match plain styles.
        if (bold) added.font.weight = 700;
        added.font.italic = italic ? 1 : 0;
        added.font.underline = underline ? 1 : 0;
        added.font.SetFaceName(name);
        // One lookup both finds a matching style and reserves the key. The -1 is a placeholder
        // that the branch below replaces before it is used.
        const auto [found, fresh] = known.try_emplace(keyOf(added), -1);
        if (fresh) {
            // A text names its style in 16 bits: past that the file's fonts share the first style.
            found->second = styles.GetSize() < kMaxTextStyles ? styles.Add(added) : 0;
        }
        m_fonts[size_t(i)] = found->second;
    }
}

// Gives the score units in one file unit, in whole numbers and never below 1. With 1000 units to
// the centimetre there are 2540 to the inch, and 9144 / 2540 gives 3. With 20000 to the inch the
// quotient is 0 and becomes 1, as a scale of 0 would collapse the page to a point.
int32_t CNiffImport::Scale() const {
    // Units per inch; a file that names no standard unit counts in inches.
    int64_t perInch = m_reader->GetAbsoluteUnits();
    switch (m_reader->GetStandardUnits()) {
    case niff::kUnitsCentimetres: perInch = perInch * 254 / 100; break;
    case niff::kUnitsPoints: perInch *= 72; break;
    default: break;
    }
    if (perInch <= 0) return 1;
    return int32_t(std::max<int64_t>(kUnitsPerInch / perInch, 1) < 2 ? 1 : kUnitsPerInch / perInch);
}

// Uses m_scale, which both passes set on each page before converting anything. The product is
// formed in 64 bits and held within 2^28 either way, which leaves room to add and subtract a few
// converted values in 32 bits.
int32_t CNiffImport::Convert(int32_t value) const {
    return int32_t(std::clamp<int64_t>(int64_t(value) * m_scale, -(int64_t(1) << 28), int64_t(1) << 28));
}

// Adds up positions in file units within the same bounds as Convert, so a long run of large
// offsets stops at the bound instead of overflowing.
int32_t CNiffImport::Advance(int32_t a, int32_t b) {
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, -(int64_t(1) << 28), int64_t(1) << 28));
}

// The file's right and bottom edges belong to the rectangle, while the result's lie just past it,
// hence the + 1. At scale 7, left 100 and right 199 are 100 units wide and become 700 and 1400.
// Converting the size, not the far edge, keeps the width exact.
CNiffRead::TRect CNiffImport::ConvertRect(const CNiffRead::TRect& rect) const {
    CNiffRead::TRect out;
    out.left = Convert(rect.left);
    out.top = Convert(rect.top);
    out.right = out.left + Convert(rect.right - rect.left + 1);
    out.bottom = out.top + Convert(rect.bottom - rect.top + 1);
    return out;
}

// Stretches a distance from the staff's left edge by the ratio of the built staff's width to the
// file's. On a staff of 1000 file units built 7000 wide, 250 becomes 1750. The cursor and the
// builder must stand on the same staff, or the ratio mixes two widths. A file staff without width
// leaves x as it is.
int32_t CNiffImport::MapX(int c, int32_t x) const {
    const CNiffRead::TRect niffRect = m_reader->GetStaffRect(c);
    const CNiffRead::TRect rect = m_builder->GetStaffRect();
    const int64_t from = int64_t(niffRect.right) - niffRect.left + 1;
    const int64_t to = int64_t(rect.right) - rect.left;
    if (from == to || from <= 0) return x;
    const int64_t mapped = int64_t(x) * to / from;
    return int32_t(std::clamp<int64_t>(mapped, -0x3FFFFFFF, 0x3FFFFFFF));
}

// ----- structure -----

void CNiffImport::StructurePass(int c) {
    CNiffRead& r = *m_reader;
    int systemIndex = 0;
    std::set<int> placedStaves;
    for (int p = 0; p < r.GetPageCount(); ++p) {
        r.MovePage(c, p);
        m_scale = Scale();
        int width = 0, height = 0;
        r.GetPageSize(c, &width, &height);
        // A page is as large as a score file holds, and no smaller than nothing.
        const int32_t pageWidth = std::clamp(Convert(width), 0, qvrange::kMaxLength);
        const int32_t pageHeight = std::clamp(Convert(height), 0, qvrange::kMaxLength);
        // Both start at the largest value so that the first system replaces them; CheckLimits has
        // made sure that each page has one.
        int32_t smallestRight = 0x7FFFFFFF, smallestLeft = 0x7FFFFFFF;
        for (int s = 0; s < r.GetSystemCount(p); ++s) {
            r.MoveSystem(c, s);
            const CNiffRead::TRect system = ConvertRect(r.GetSystemRect(c));
            smallestRight = std::min(smallestRight, pageWidth - system.right);
            smallestLeft = std::min(smallestLeft, system.left);
        }
        // The left margin is the smaller of the two free spaces, and the indents make up the rest.
        // On a page 6000 wide with one system from 600 to 5700, the spaces are 600 and 300: both
        // margins become 300, the left indent 300 and the right indent 0.
        CPageFormat format;
        format.width = pageWidth;
        format.height = pageHeight;
        // A system reaching past the page's edge gives no margin beyond the page.
        format.leftMargin = std::clamp(std::min(smallestLeft, smallestRight), 0, std::max(pageWidth, 0));
        format.rightMargin = std::clamp(smallestRight, 0, std::max(pageWidth, 0));
        // The vertical room lies in the staves' paddings, which PlaceStaffSpaces measures from the
        // page's edges; a margin here would count it twice.
        format.topMargin = format.bottomMargin = 0;
        m_part->GetPageTemplates().AddRecognizedPage(format);
        // The systems are walked a second time because the indents are measured from margins that
        // need all of the page's systems first.
        for (int s = 0; s < r.GetSystemCount(p); ++s) {
            r.MoveSystem(c, s);
            CSystem* column = m_builder->AddColumn();
            if (column == nullptr) continue;
            const CNiffRead::TRect system = ConvertRect(r.GetSystemRect(c));
            // A system far off the page is indented no further than a score file holds.
            const auto indent = [](int64_t value) {
                return int32_t(std::clamp<int64_t>(value, -qvrange::kMaxLength, qvrange::kMaxLength));
            };
            column->SetParam(CSystem::kParamLeftIndent, indent(int64_t(system.left) - format.leftMargin));
            column->SetParam(CSystem::kParamRightIndent,
                             indent(int64_t(pageWidth) - format.rightMargin - system.right));
            for (int k = 0; k < r.GetStaffCount(p, s); ++k) {
                r.MoveStaff(c, k);
                const int id = r.GetCursorStaffId(c);
                // The staff's ID keeps it on the same part staff when other systems leave staves
                // out; without one, its position in the system counts.
                const int index = id >= 0 ? id : k;
                const bool known = placedStaves.count(index) != 0;
                CMeasure* measure = m_builder->PlaceStaff(index, ConvertRect(r.GetStaffRect(c)));
                // A staff plays and is named as the part it belongs to.
                if (measure != nullptr && !known) {
                    // Only a staff's first placement applies a template, so a later system does
                    // not change the instrument of a staff already set up.
                    placedStaves.insert(index);
                    // Without a PartID a staff belongs to the file's part when there is only one.
                    const int partId = r.GetCursorPartId(c);
                    const auto part = partId < 0 && m_partTemplates.size() == 1 ? m_partTemplates.begin()
                                                                                  : m_partTemplates.find(partId);
                    // A staff of no listed part follows no template, whose name would label it.
                    measure->GetStaff()->ApplyTemplate(m_builder->GetTransaction(),
                                                       part != m_partTemplates.end() ? part->second : CStaff::kNoInstrument);
                }
                if (measure != nullptr) PlaceStaffSpaces(c, p, s, k, measure);
            }
            // The system is split at its barlines while its columns are the part's last ones, so
            // that every new column is appended. The conversion stops at a system that cannot be.
            if (m_failedSystem < 0) {
                // The loop left the cursor on the last staff, and SplitSystem reads the barlines
                // from the staff the cursor is on: the first stands for the whole system.
                r.MoveStaff(c, 0);
                if (!SplitSystem(c)) m_failedSystem = systemIndex;
            }
            ++systemIndex;
        }
    }
}

// Shares the gap between neighbouring staves evenly: with one staff ending at 1000 and the next
// starting at 1600, each gets 300. The first and last staff of a system measure to the
// neighbouring system instead, and at the page's top or bottom the staff takes the whole distance.
void CNiffImport::PlaceStaffSpaces(int c, int32_t page, int32_t system, int32_t staff, CMeasure* measure) {
    CNiffRead& r = *m_reader;
    const CNiffRead::TRect own = ConvertRect(r.GetStaffRect(c));
    int width = 0, height = 0;
    r.GetPageSize(c, &width, &height);
    // The search for neighbours moves a clone, so the caller's cursor stays on its staff.
    const int look = r.CloneCursor(c);
    if (look < 0) return;
    int32_t below = 0, above = 0;
    if (staff + 1 < r.GetStaffCount(page, system)) {
        r.MoveStaff(look, staff + 1);
        below = (ConvertRect(r.GetStaffRect(look)).top - own.bottom) / 2;
    } else if (system + 1 < r.GetSystemCount(page)) {
        r.MoveSystem(look, system + 1);
        below = (ConvertRect(r.GetSystemRect(look)).top - own.bottom) / 2;
    } else {
        below = Convert(height) - own.bottom - 1;
    }
    // The look below may have moved the clone to the next system, so it returns to this one before
    // looking above.
    r.MovePage(look, page);
    r.MoveSystem(look, system);
    if (staff > 0) {
        r.MoveStaff(look, staff - 1);
        above = (own.top - ConvertRect(r.GetStaffRect(look)).bottom) / 2;
    } else if (system > 0) {
        r.MoveSystem(look, system - 1);
        above = (own.top - ConvertRect(r.GetSystemRect(look)).bottom) / 2;
    } else {
        above = own.top;
    }
    r.CloseCursor(look);
    // The room beside a staff far off the page is what a score file holds.
    measure->SetParam(CMeasure::kParamLeftPadding, std::clamp(above, 0, qvrange::kMaxLength));
    measure->SetParam(CMeasure::kParamRightPadding, std::clamp(below, 0, qvrange::kMaxLength));
}

// Walks the systems in the order of StructurePass, with one NextColumn for each system and one
// NextStaff for each staff. The scale is set again for each page because Convert reads it here
// too.
void CNiffImport::ConversionPass(int c) {
    CNiffRead& r = *m_reader;
    m_builder->ResetColumns();
    int system = 0;
    for (int p = 0; p < r.GetPageCount(); ++p) {
        r.MovePage(c, p);
        m_scale = Scale();
        for (int s = 0; s < r.GetSystemCount(p); ++s, ++system) {
            r.MoveSystem(c, s);
            if (!m_builder->NextColumn()) return;
            // Systems before the failed one keep their content; from it on, nothing is converted.
            if (system == m_failedSystem) {
                CNiffRead::ReportError(CNiffRead::kNoGeometry, m_path);
                return;
            }
            m_builder->ResetStaff();
            // Holds the part staff at each position of this line, which ConvertGroups needs
            // because the file numbers a group's staves by position.
            std::vector<int32_t> staves;
            for (int k = 0; k < r.GetStaffCount(p, s) && m_builder->NextStaff(); ++k) {
                staves.push_back(m_builder->GetCurrentStaff());
                r.MoveStaff(c, k);
                ConvertSignatures(c);
                bool graceSeen = false;
                {
                    // The staff's measures get their accidentals and voice times once its notes are in.
                    CMeasure::CEventBatch events;
                    ConvertRhythm(c, false, &graceSeen);
                    // The rhythm is read again with the grace flag set only when the first reading
                    // reported grace notes.
                    if (graceSeen) ConvertRhythm(c, true, &graceSeen);
                }
                // The marks wait until the event batch has gone out of scope, so they meet
                // measures whose accidentals and voice times are settled.
                ConvertMarks(c);
                CompleteSlurs();
                CompleteTrills();
            }
            // The first system with a group list decides the grouping for the whole part; lists on
            // later systems are not read.
            if (!m_groupsRead) m_groupsRead = ConvertGroups(c, staves);
        }
    }
    // Slurs and trills are completed staff by staff, ties only once the staves of all systems have
    // been converted.
    CompleteTies();
}

// Returns false, with the brackets untouched, when the system has no group list, so that the
// caller tries the next system. Once a list is found the result is true, even if none of its
// entries is usable.
bool CNiffImport::ConvertGroups(int c, const std::vector<int32_t>& staves) {
    // Grouping types as our export writes them: 3 a bracket, 2 a brace.
    constexpr int kGroupBracket = 3;
    constexpr int kGroupBrace = 2;
    constexpr uint32_t kGroupFlags = CLayoutStaffEntry::kBracketGroup | CLayoutStaffEntry::kBracketStart |
                                     CLayoutStaffEntry::kBracketEnd | CLayoutStaffEntry::kBraceGroup |
                                     CLayoutStaffEntry::kBraceStart | CLayoutStaffEntry::kBraceEnd;
    CNiffRead& r = *m_reader;
    const CNiffRead::TChunk system = r.GetSystemList(c);
    CNiffRead::TChunk groups = nullptr;
    for (CNiffRead::TChunk child = r.NextChild(system, nullptr); system != nullptr && child != nullptr;
         child = r.NextChild(system, child)) {
        if (CNiffRead::GetChunkId(child) == niff::kList && CNiffRead::GetListType(child) == niff::kGroupList) {
            groups = child;
            break;
        }
    }
    if (groups == nullptr) return false;
    // The line's staves numbered from 0 name the part's staves shown on it.
    std::map<int32_t, uint32_t> flags;
    for (CNiffRead::TChunk group = r.NextChild(groups, nullptr); group != nullptr; group = r.NextChild(groups, group)) {
        if (CNiffRead::GetChunkId(group) != niff::FourCC("stfg")) continue;
        int type = 0, first = -1, last = -1;
        if (!CNiffRead::ReadByte(group, 0, &type) || !CNiffRead::ReadShort(group, 1, &first) ||
            !CNiffRead::ReadShort(group, 3, &last))
            continue;
        if (type != kGroupBracket && type != kGroupBrace) continue;
        // The range comes from the file, so it is checked against this line's staves before it
        // indexes them; a reversed or too long range is skipped.
        if (first < 0 || last < first || size_t(last) >= staves.size()) continue;
        const bool brace = type == kGroupBrace;
        const uint32_t member = brace ? CLayoutStaffEntry::kBraceGroup : CLayoutStaffEntry::kBracketGroup;
        // A bracket from 0 to 2 marks all three staves as members, the first also as its start and
        // the last as its end. The flags are added to those already there, so a staff can belong
        // to both a brace and a bracket.
        for (int k = first; k <= last; ++k) flags[staves[size_t(k)]] |= member;
        flags[staves[size_t(first)]] |= brace ? CLayoutStaffEntry::kBraceStart : CLayoutStaffEntry::kBracketStart;
        flags[staves[size_t(last)]] |= brace ? CLayoutStaffEntry::kBraceEnd : CLayoutStaffEntry::kBracketEnd;
    }
    CSystemManager* manager = m_part->GetSystemManager();
    // Goes through all of the part's staves, not only the grouped ones, so that a staff outside
    // every group loses its group flags. Its other bracketing bits stay.
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        CStaff* staff = manager->GetStaff(s);
        const auto found = flags.find(s);
        const uint32_t own = found != flags.end() ? found->second : 0;
        staff->ChangeBracketing(m_builder->GetTransaction(), (staff->GetBracketing() & ~kGroupFlags) | own);
    }
    return true;
}

// A measure start is placed relative to the one before it, an event relative to its own measure's
// start. After measure starts of 0 and 500, an event at 120 stands at 620. Without a place the
// offset is 0. Only x adds up; y is taken as it stands.
void CNiffImport::Slice(TSliceState& state, CNiffRead::TChunk chunk) const {
    int type = 0;
    CNiffRead::ReadByte(chunk, 0, &type);
    int ax = 0, ay = 0;
    if (CNiffRead::TTag place = m_reader->FindTag(chunk, niff::kTagAbsPlace)) {
        CNiffRead::ReadTagShort(place, 0, &ax);
        CNiffRead::ReadTagShort(place, 2, &ay);
    }
    if (type == niff::kSliceMeasureStart) {
        state.measureStart = Advance(state.measureStart, ax);
        state.x = state.measureStart;
    } else {
        state.x = Advance(state.measureStart, ax);
    }
    state.y = ay;
}

// Gathers the first staff's barlines into groups, corrects their places where needed, then splits
// the builder's column at each. It returns false only for a time slice without a place, and does
// so before anything is split.
bool CNiffImport::SplitSystem(int c) {
    CNiffRead& r = *m_reader;
    // One barline as drawn: its place, the code for BarlineKind, the number of lines so far, and
    // the endings that start or stop at it. Bit 0 of endings is ending 1.
    struct TGroup {
        int32_t x = 0;
        int code = 0;
        int lines = 0;
        uint32_t endings = 0;
        bool endingStops = false;
    };
    std::vector<TGroup> groups;
    // m is the start of the current measure and p the place of the latest time slice, both in file
    // units from the staff's left edge.
    int32_t m = 0, p = 0;
    bool pendingRepeat = false, early = false;
    int barlines = 0;
    int previousType = 0;
    r.NextObject(c, CNiffRead::kReset);
    for (CNiffRead::TChunk chunk = r.NextObject(c, 0); chunk != nullptr; chunk = r.NextObject(c, 1)) {
        const int kind = r.GetChunkKind(chunk);
        if (kind == niff::kKindTimeSlice) {
            CNiffRead::TTag place = r.FindTag(chunk, niff::kTagAbsPlace);
            if (place == nullptr) return false;
            int type = 0, x = 0;
            CNiffRead::ReadByte(chunk, 0, &type);
            CNiffRead::ReadTagShort(place, 0, &x);
            if (type == niff::kSliceMeasureStart) {
                m = Advance(m, x);
                p = m;
            } else {
                p = Advance(m, x);
                // An event ends the current group and drops dots still waiting for a barline. A
                // measure start does neither, so lines on both sides of it count as one barline.
                barlines = 0;
                pendingRepeat = false;
                // An event at offset 0 right after a measure start shows that the file's places
                // cannot tell the barline from the first event.
                if (previousType == niff::kSliceMeasureStart && x == 0) early = true;
            }
            previousType = type;
        } else if (kind == niff::kKindBarline) {
            int type = 0;
            CNiffRead::ReadByte(chunk, 0, &type);
            // The first line of a run opens the group, and dots seen just before it add 1 to the
            // code. Lines after the third no longer change the code.
            if (barlines == 0) groups.push_back({p, pendingRepeat ? 1 : 0, 0});
            ++barlines;
            TGroup& group = groups.back();
            const int thick = type == 2 ? 1 : 0;
            if (group.lines == 0) group.code += thick ? 4 : 2;
            if (group.lines == 1) group.code += thick ? 16 : 8;
            if (group.lines == 2) group.code += thick ? 64 : 32;
            ++group.lines;
        } else if (kind == niff::kKindAltGraphic && !groups.empty()) {
            // Endings start at the barline just passed, one per AlterEnd tag; a bracket without
            // ending numbers stops the ending there.
            uint32_t mask = 0;
            for (CNiffRead::TTag tag = r.NextTag(chunk, nullptr); tag != nullptr; tag = r.NextTag(chunk, tag)) {
                if (CNiffRead::GetTagId(tag) != niff::kTagAlterEnd || CNiffRead::GetTagSize(tag) < 1) continue;
                const int number = CNiffRead::GetTagData(tag)[0];
                // Endings 1 and 2 give the mask 3. Numbers outside 1 to 32 have no bit and are
                // ignored, so a bracket with only such numbers counts as a stop.
                if (number >= 1 && number <= 32) mask |= uint32_t(1) << (number - 1);
            }
            if (mask != 0) {
                groups.back().endings |= mask;
            } else {
                groups.back().endingStops = true;
            }
        } else if (kind == niff::kKindRepeat) {
            int code = 0;
            CNiffRead::ReadShort(chunk, 0, &code);
            if (code == niff::kRepeatDots) {
                // Dots after a line of the current run belong to that barline's right side;
                // otherwise they wait for the next barline.
                if (barlines > 0 && !groups.empty()) {
                    groups.back().code += 128;
                } else {
                    pendingRepeat = true;
                }
            }
        }
    }
    if (groups.size() >= 2 && early) {
        // Events placed at their measure's start leave the barlines' own places unreliable: each
        // barline goes halfway between the last note or rest before it and the next measure start.
        std::vector<int32_t> lo, hi;
        const int look = r.CloneCursor(c);
        // All staves are searched through a clone, as the first may rest where another still has
        // notes; the caller's cursor stays on the first staff.
        for (int k = 0; look >= 0 && r.MoveStaff(look, k) >= 0; ++k) {
            int32_t measure = 0, x = 0, lastRhythm = 0;
            int starts = 0;
            r.NextObject(look, CNiffRead::kReset);
            for (CNiffRead::TChunk chunk = r.NextObject(look, 0); chunk != nullptr; chunk = r.NextObject(look, 1)) {
                const int kind = r.GetChunkKind(chunk);
                int ax = 0;
                CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagAbsPlace), 0, &ax);
                if (kind == niff::kKindTimeSlice) {
                    int type = 0;
                    CNiffRead::ReadByte(chunk, 0, &type);
                    if (type != niff::kSliceMeasureStart) {
                        x = Advance(measure, ax);
                        continue;
                    }
                    measure = Advance(measure, ax);
                    x = measure;
                    // The first measure start opens the line and closes nothing. The second closes
                    // the measure of barline 0, the third that of barline 1, hence starts - 2.
                    if (starts++ == 0) continue;
                    const size_t b = size_t(starts - 2);
                    if (lo.size() <= b) {
                        lo.resize(b + 1, INT32_MIN);
                        hi.resize(b + 1, INT32_MAX);
                    }
                    // Keeps the latest note or rest and the earliest measure start over all
                    // staves. With last notes at 420 and 450 and the next start at 500, the
                    // barline goes to (450 + 500) / 2 = 475.
                    lo[b] = std::max(lo[b], lastRhythm);
                    hi[b] = std::min(hi[b], measure);
                } else if (kind == niff::kKindStem || kind == niff::kKindRest) {
                    lastRhythm = Advance(x, ax);
                }
            }
        }
        if (look >= 0) r.CloseCursor(look);
        // The last barline keeps its own place, as does one for which no measure start was found.
        for (size_t k = 0; k + 1 < groups.size() && k < lo.size(); ++k) {
            if (lo[k] != INT32_MIN && hi[k] != INT32_MAX) groups[k].x = int32_t((int64_t(lo[k]) + hi[k]) >> 1);
        }
    }
    // Puts the builder on its first staff, where the cursor still stands, because MapX compares
    // the widths of the two.
    m_builder->ResetStaff();
    m_builder->NextStaff();
    int32_t start = -1;
    const CSystem* first = m_builder->FindColumnAt(start);
    for (const TGroup& group : groups) {
        // A barline that yields no split is passed over, along with its kind and endings; the
        // others are still placed.
        CBarlineChunk* barline = m_builder->SplitColumnAt(MapX(c, group.x));
        if (barline == nullptr) continue;
        // The barline that opens a line also closes the line before, whose end gave it its kind; the
        // single line drawn at this line's start changes nothing.
        const int32_t kind = BarlineKind(group.code);
        const bool opensLine = first != nullptr && barline == first->GetBarline(true);
        if (!opensLine || kind != CBarlineChunk::kSingle) barline->SetParam(CBarlineChunk::kParamKind, kind);
        if (group.endings != 0) barline->SetEndings(int32_t(group.endings));
        if (group.endingStops) barline->SetEndingCloses(true);
    }
    return true;
}
