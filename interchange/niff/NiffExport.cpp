// The NIFF export: files, the setup section and the pages, systems and staves.
#include "interchange/niff/NiffExport.h"

#include <algorithm>
#include <new>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "platform/core/StringTable.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"

namespace {

constexpr const char* kConversionNotice = "NIFF conversion: KORVANE, Quavertine export";
constexpr const char* kFfinConversionNotice = "FFIN conversion: KORVANE, Quavertine export";
constexpr const char* kEngineer = "Quavertine NIFF export";
constexpr const char* kSoftwareName = "KORVANE's QUAVERTINE";
constexpr int kProgramType = 2;
constexpr int kBold = 700;
// Staff group flags of a line's entries, and the grouping types they give.
constexpr int kGroupBracket = 3;
constexpr int kGroupBrace = 2;
constexpr unsigned kIdsInstrumentsSplit = 61492;

}  // namespace

CEMF_FIN::CEMF_FIN() = default;
CEMF_FIN::~CEMF_FIN() = default;

// The index counts from 0, the number in the name from 1: "out/song.nif" with index 0 becomes
// "out/song_part1.nif", with index 9 "out/song_part10.nif".
std::string CEMF_FIN::MakePartFileName(const std::string& path, int index) {
    const std::string number = index < 9 ? std::string(1, char('1' + index)) : std::to_string(index + 1);
    const size_t slash = path.find_last_of('/');
    // The start of the name keeps a dot in a directory from passing as the extension's: in "a.b/x"
    // the fourth character from the end is a dot, but the name is too short to own it, so the
    // result is "a.b/x_part1".
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A name without a four-character extension (".nif") takes the number at its end.
    if (path.size() >= nameStart + 4 && path[path.size() - 4] == '.') {
        return path.substr(0, path.size() - 4) + "_part" + number + path.substr(path.size() - 4);
    }
    return path + "_part" + number;
}

// Clears what one file must not inherit from the one built before it: ids, clocks, and slurs,
// trills, tempo changes and lyrics still waiting for their other end. m_strings points to a table
// handed out by the root, so it is cleared together with it.
void CEMF_FIN::ResetFileState() {
    m_idCounter = -1;
    m_ids.clear();
    for (CFinStaffClock& clock : m_clocks) clock.Reset();
    m_lyricJoinedLeft.fill(0);
    m_pendingSlurStarts.clear();
    m_pendingSlurEnds.clear();
    m_pendingTrills.clear();
    m_pendingTempoChanges.clear();
    m_lyricWords.fill(-1);
    m_root.reset();
    m_strings = nullptr;
}

// Writes one file per part; a single part keeps the path as given, several get numbered names.
// m_written lists the finished files in part order, and m_clamped sums over all parts, so both are
// reset here and not in BuildFile.
int CEMF_FIN::WriteScore(CScore* score, const std::string& path, bool longLayout, const TOptions& options) {
    m_written.clear();
    m_clamped = 0;
    if (score == nullptr) return kNotBuilt;
    const int parts = score->GetPartCount();
    // Every part is built before any file is written: a part that cannot be built leaves every
    // file as it was.
    std::vector<niff::TFileBytes> files(size_t(std::max(parts, 0)));
    for (int i = 0; i < parts; ++i) {
        const int built = BuildFile(score, i, longLayout, files[size_t(i)], options);
        if (built != kWritten) return built;
    }
    for (int i = 0; i < parts; ++i) {
        const std::string name = parts == 1 ? path : MakePartFileName(path, i);
        const niff::TFileBytes& bytes = files[size_t(i)];
        // Files of earlier parts stay on disk when a later one fails; the message names them, and
        // the report of clamped values is left out.
        if (!qv::WriteFileAtomically(name, bytes.data(), bytes.size())) {
            ReportPartialWrite(name);
            return kNotWritten;
        }
        m_written.push_back(name);
    }
    ReportClamped();
    return kWritten;
}

// The whole score goes into one file: the part index -1 is what makes BuildFile choose the FFIN
// form and walk all parts.
int CEMF_FIN::WriteFfinFile(CScore* score, const std::string& path) {
    m_written.clear();
    m_clamped = 0;
    if (score == nullptr) return kNotBuilt;
    niff::TFileBytes bytes;
    const int built = BuildFile(score, -1, false, bytes);
    if (built != kWritten) return built;
    if (!qv::WriteFileAtomically(path, bytes.data(), bytes.size())) return kNotWritten;
    m_written.push_back(path);
    ReportClamped();
    return kWritten;
}

// Silent when the very first file failed, since then there is no half-finished set to tell the
// user about.
void CEMF_FIN::ReportPartialWrite(const std::string& failed) const {
    if (m_written.empty()) return;
    std::string text = "The file " + failed + " could not be written. These files of the other parts were written:";
    for (const std::string& name : m_written) text += "\n" + name;
    QvMessageBox(0, text, qvmb::kOk | qvmb::kIconInformation);
}

// One message for the whole export, however many values were clamped in however many parts. The
// limit shown is a whole number of inches, the division dropping any fraction.
void CEMF_FIN::ReportClamped() const {
    if (m_clamped == 0) return;
    QvMessageBox(0,
                 "The file was written with these changes:\nPositions and sizes beyond what the file holds (" +
                     std::to_string(INT16_MAX / kUnits) + " inches) were set to that limit.",
                 qvmb::kOk | qvmb::kIconInformation);
}

// Builds the complete tree of one file in memory and serialises it into bytes; nothing touches the
// disk here. A negative part index means FFIN and overrides the caller's long layout and options.
// The bytes are meaningful only when kWritten is returned.
int CEMF_FIN::BuildFile(CScore* score, int partIndex, bool longLayout, niff::TFileBytes& bytes,
                        const TOptions& options) {
    m_score = score;
    if (score == nullptr) return kNotBuilt;
    m_ffin = partIndex < 0;
    m_long = m_ffin ? false : longLayout;
    m_options = m_ffin ? TOptions{} : options;
    ResetFileState();
    m_instruments.clear();
    // Must come before WriteSetup, which describes only the instruments found in this table and
    // takes its part ids from it.
    if (m_options.splitInstruments) BuildInstrumentTables(partIndex);
    m_root.reset(new (std::nothrow) niff::finscore(m_ffin ? niff::kFormFfin : niff::kFormNiff));
    int result = kNotBuilt;
    // The setup comes first because it creates the string table that the pages add their names to.
    // The failure flag is asked again at the end, so that a failure no call returned still stops
    // the file.
    if (m_root != nullptr && !m_root->HasFailed() && WriteSetup(m_ffin, partIndex) && WriteParts(partIndex) &&
        !m_root->HasFailed()) {
        // Growing the byte vector can throw when memory runs out; that is turned into kNotBuilt,
        // so that callers deal with result codes only.
        try {
            bytes.clear();
            bytes.reserve(m_root->GetSize() + 9);
            m_root->Write(bytes);
            // The count is read after writing and before the tree is released below.
            m_clamped += m_root->GetClampedCount();
            result = kWritten;
        } catch (...) {
            result = kNotBuilt;
        }
    }
    m_root.reset();
    m_strings = nullptr;
    return result;
}

// Gives the text's offset in the string table, or -1 while there is no table. The long layout is
// passed on because it is a property of the whole file.
int32_t CEMF_FIN::AddString(const std::string& text) {
    return m_strings != nullptr ? m_strings->AddString(text, m_long) : -1;
}

// Fills the part of the file that precedes the pages. The first chunk that cannot be made ends it
// with false; the partial tree is then dropped by BuildFile. The long layout uses its own chunk
// types for parts and fonts but receives the same values.
bool CEMF_FIN::WriteSetup(bool ffin, int partIndex) {
    (void)partIndex;
    niff::finscore& root = *m_root;
    if ((m_long ? static_cast<niff::chunk*>(root.AddLongLengthTable()) : root.AddLengthTable()) == nullptr) return false;
    niff::chk_FFINInfo* info = root.AddFFINInfo();
    if (info == nullptr) return false;
    info->SetVersion(ffin ? "1.0" : m_long ? "6b" : "6a");
    info->SetProgramType(kProgramType);
    info->SetStandardUnits(niff::kUnitsInches);
    info->SetAbsoluteUnits(kUnits);
    info->SetMidiClocks(-1);
    // Only an FFIN file can hold several parts, so only it carries their number, and only from two
    // parts on.
    if (ffin && m_score->GetPartCount() >= 2 && root.AddTagMultiSPart(info, m_score->GetPartCount()) == nullptr) {
        return false;
    }
    niff::finlist* parts = root.AddPartsList();
    m_strings = root.AddStringTable();
    if (parts == nullptr || m_strings == nullptr) return false;
    // One description per instrument template, in table order; with split instruments one per
    // template the part uses, with a staff for each of its staves (or, with placeholder staves, a
    // description for each).
    const CInstrumentTemplateTable& templates = m_score->GetInstrumentTemplates();
    // Writes one part description. The id and the number of staves come from the caller, since
    // they depend on the split and placeholder options. FFIN files get empty names, and a missing
    // template gives empty names and no transposition.
    const auto describe = [&](int i, int32_t partId, int staves) {
        const TInstrumentTemplate* instrument = templates.GetTemplate(i);
        const int32_t name = AddString(ffin || instrument == nullptr ? std::string() : templates.GetName(i));
        const int32_t abbreviation =
            AddString(ffin || instrument == nullptr ? std::string() : templates.GetAbbreviation(i));
        const int transpose = instrument != nullptr ? instrument->transposition : 0;
        niff::fixedchunk* part = nullptr;
        if (m_long) {
            niff::chk_lPartDescr* described = root.AddlPartDescr(parts);
            if (described == nullptr) return false;
            described->SetPartId(partId), described->SetName(name), described->SetAbbreviation(abbreviation);
            described->SetStaves(staves), described->SetMidiChannel(-1), described->SetMidiCable(-1);
            described->SetTranspose(transpose);
            part = described;
        } else {
            niff::chk_PartDescr* described = root.AddPartDescr(parts);
            if (described == nullptr) return false;
            described->SetPartId(partId), described->SetName(name), described->SetAbbreviation(abbreviation);
            described->SetStaves(staves), described->SetMidiChannel(-1), described->SetMidiCable(-1);
            described->SetTranspose(transpose);
            part = described;
        }
        if (!ffin) {
            for (int verse = 1; verse <= 4; ++verse) {
                // Each verse lies 10 units further than the one before: 0, 10, 20 and 30 for
                // verses 1 to 4.
                if (root.AddTagLyricVOff(part, verse, (verse - 1) * 10) == nullptr) return false;
            }
        }
        return true;
    };
    // A score with an empty template table still goes through the loop once, so without split
    // instruments its file has one description.
    const int count = std::max(templates.GetCount(), 1);
    for (int i = 0; i < count; ++i) {
        if (!m_options.splitInstruments) {
            if (!describe(i, i, 1)) return false;
            continue;
        }
        const auto used = std::find_if(m_instruments.begin(), m_instruments.end(),
                                       [i](const TInstrumentEntry& e) { return e.index == i; });
        if (used == m_instruments.end()) continue;
        // The staves of each line take their ids from the same counters after the same reset.
        // Starting from zero here makes the ids of the descriptions agree with those the staff
        // headers use later.
        ClearRunningCounts();
        const int descriptions = m_options.placeholderStaves ? used->staves : 1;
        // With placeholder staves an instrument of three staves gives three descriptions of one
        // staff each, with consecutive ids; otherwise one description of three staves that carries
        // the first of these ids.
        for (int d = 0; d < descriptions; ++d) {
            const int32_t partId = TakePartId(i);
            if (!describe(i, partId, m_options.placeholderStaves ? 1 : used->staves)) return false;
        }
    }
    niff::finlist* fonts = root.AddFontsList();
    if (fonts == nullptr) return false;
    const CETextStyleMgr& styles = m_score->GetTextStyles();
    for (int i = 0; i < styles.GetSize(); ++i) {
        const TLogFont& font = styles.GetAt(i).font;
        const int32_t name = AddString(font.GetFaceName());
        // The flags add up, so bold italic gives 3. Only the exact weight 700 counts as bold;
        // other heavy weights are written as regular.
        const int style = (font.weight == kBold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0);
        // A negative font height becomes a positive size: -12 gives 240.
        const int size = -20 * font.height;
        if (m_long) {
            niff::chk_lFontDescr* described = root.AddlFontDescr(fonts);
            if (described == nullptr) return false;
            described->SetName(name), described->SetFontSize(size), described->SetSpaceHeight(0);
            described->SetWhere(-1), described->SetStyle(style);
        } else {
            niff::chk_FontDescr* described = root.AddFontDescr(fonts);
            if (described == nullptr) return false;
            described->SetName(name), described->SetFontSize(size), described->SetSpaceHeight(0);
            described->SetWhere(-1), described->SetStyle(style);
        }
    }
    niff::finlist* texts = root.AddInfoList();
    if (texts == nullptr) return false;
    niff::chk_ICOP* notice = root.AddICOP(texts);
    niff::chk_IENG* engineer = root.AddIENG(texts);
    niff::chk_ISFT* software = root.AddISFT(texts);
    if (notice == nullptr || engineer == nullptr || software == nullptr) return false;
    notice->SetText(ffin ? kFfinConversionNotice : kConversionNotice);
    engineer->SetText(kEngineer);
    software->SetText(kSoftwareName);
    if (!m_score->GetSubtitle().empty()) {
        niff::chk_IART* subtitle = root.AddIART(texts);
        if (subtitle == nullptr) return false;
        subtitle->SetText(m_score->GetSubtitle());
    }
    if (!m_score->GetTitle().empty()) {
        niff::chk_INAM* title = root.AddINAM(texts);
        if (title == nullptr) return false;
        title->SetText(m_score->GetTitle());
    }
    return true;
}

// A NIFF file holds the pages of its one part and needs no mark. In an FFIN file the parts follow
// each other, so with more than one the first page of each is marked to show where it begins.
bool CEMF_FIN::WriteParts(int partIndex) {
    m_walker.Init(m_score);
    if (partIndex >= 0) return WritePartPages(partIndex, false);
    for (int i = 0; i < m_score->GetPartCount(); ++i) {
        if (!WritePartPages(i, m_score->GetPartCount() > 1)) return false;
    }
    return true;
}

// Writes the selected part's pages, their systems and staves from the top down. The walker holds
// the current part, page, line and staff, so each must be selected in that order before its sizes
// are asked for.
bool CEMF_FIN::WritePartPages(int partIndex, bool markFirstPage) {
    niff::finscore& root = *m_root;
    // A part that cannot be selected adds no pages, which is not an error.
    if (!m_walker.SelectPart(partIndex)) return true;
    // Needed besides the reset per file, because the parts of an FFIN file share one file and each
    // starts at time zero.
    for (CFinStaffClock& clock : m_clocks) clock.Reset();
    for (int p = 0; p < m_walker.GetPageCount(); ++p) {
        if (!m_walker.SelectPage(p)) continue;
        // With placeholder staves the page's lines are planned first: the page grows by what the
        // placeholders add.
        std::vector<TLinePlan> plans(size_t(m_walker.GetLineCount()));
        // The amount by which lines are pushed down so far. Each plan starts from what the
        // previous one ended with: if the first line's placeholders add 300, the second line
        // starts 300 lower, and the final sum is added to the page height.
        int32_t extra = 0;
        if (m_options.placeholderStaves) {
            for (int l = 0; l < m_walker.GetLineCount(); ++l) {
                if (!m_walker.SelectLine(l) || m_walker.GetStaffCount() == 0) continue;
                plans[size_t(l)] = PlanLine(extra);
                extra = plans[size_t(l)].extraAfter;
            }
        }
        niff::finlist* page = root.AddPage();
        niff::chk_PageHdr* header = root.AddPageHdr(page);
        if (header == nullptr || root.AddTagWidth(header, m_walker.GetPageWidth(kUnits)) == nullptr ||
            root.AddTagHeight(header, m_walker.GetPageHeight(kUnits) + extra) == nullptr) {
            return false;
        }
        if (markFirstPage && p == 0) {
            const CPart* part = m_walker.GetPart();
            const std::string name = part != nullptr ? part->GetName() : std::string();
            // A part without a name gets the offset -1 and not an empty string in the table.
            const int32_t offset = name.empty() ? -1 : AddString(name);
            if ((m_long ? static_cast<void*>(root.AddTaglSPartID(header, partIndex, offset))
                        : static_cast<void*>(root.AddTagSPartID(header, partIndex, offset))) == nullptr) {
                return false;
            }
        }
        for (int l = 0; l < m_walker.GetLineCount(); ++l) {
            // The same test as in the planning loop, so a line that has no plan is not written
            // either.
            if (!m_walker.SelectLine(l) || m_walker.GetStaffCount() == 0) continue;
            // Part ids are counted anew in each line, so that a staff's id does not grow from
            // system to system.
            ClearRunningCounts();
            if (!m_options.placeholderStaves) {
                const CFinLayoutWalker::TRect rect = m_walker.GetLineRect(kUnits);
                if (!WriteSystemHeader(0, rect.bottom - rect.top)) return false;
                for (int k = 0; k < m_walker.GetStaffCount(); ++k) {
                    if (!WriteStaffHeader(k, 0) || !WriteStaffContent(k)) return false;
                }
                continue;
            }
            const TLinePlan& plan = plans[size_t(l)];
            if (!WriteSystemHeader(plan.extraBefore, plan.height)) return false;
            for (const TPlannedStaff& staff : plan.staves) {
                // The condition is true on failure: a shown staff needs both its header and its
                // content, a placeholder only its own call.
                if (staff.shown ? !WriteStaffHeader(staff.entry, staff.y) || !WriteStaffContent(staff.entry)
                                : !WritePlaceholder(staff)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Lays out one line with placeholders for the part's staves that the line hides. Each planned
// staff holds the part's staff, the line's entry whose rectangle it uses, the shift added to that
// rectangle, and whether it is really shown. Hidden staves without an instrument are left out.
CEMF_FIN::TLinePlan CEMF_FIN::PlanLine(int32_t extraBefore) const {
    TLinePlan plan;
    plan.extraBefore = extraBefore;
    int32_t extra = extraBefore;
    const CPart* part = m_walker.GetPart();
    const CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    const int partStaves = manager != nullptr ? manager->GetStaffCount() : 0;
    // Called only for indexes below partStaves, which is 0 without a manager, so the manager is
    // not null here.
    const auto withInstrument = [manager](int p) {
        const CStaff* staff = manager->GetStaff(p);
        return staff != nullptr && staff->GetInstrumentIndex() >= 0;
    };
    const auto heightOf = [this](int k) {
        const CFinLayoutWalker::TRect rect = m_walker.GetStaffRect(kUnits, k);
        return rect.bottom - rect.top;
    };
    // Without a positive gap to the next staff, 10 units are taken.
    const auto gapOf = [this](int k) {
        const int32_t gap = m_walker.GetStaffGap(kUnits, k);
        return gap > 0 ? gap : 10;
    };
    int previous = -1;
    int last = -1;
    // Hidden staves are inserted above the shown staff that follows them. With staves 0 and 1
    // hidden, staff 2 shown, height 100 and gap 20, the placeholders get shifts 0 and 120 and
    // staff 2 gets 240, while the line's height becomes 360. A shown staff adds to the height but
    // not to the shift, as its own rectangle already has room for it.
    for (int k = 0; k < m_walker.GetStaffCount(); ++k) {
        const int shown = m_walker.GetPartStaffIndex(k);
        const int32_t step = heightOf(k) + gapOf(k);
        for (int p = previous + 1; p < shown && p < partStaves; ++p) {
            if (!withInstrument(p)) continue;
            plan.staves.push_back({p, k, extra, false});
            extra += step;
            plan.height += step;
        }
        plan.staves.push_back({shown, k, extra, true});
        plan.height += step;
        // Only ever grows, so a shown staff that stands out of the part's order does not bring
        // back placeholders already planned.
        previous = std::max(previous, shown);
        last = k;
    }
    bool trailing = false;
    // The shift counts from the top of the last shown staff, so the first trailing placeholder
    // goes two staff heights down, which leaves one height free. With height 100, gap 20 and no
    // shift before, two trailing staves get 200 and 320. Without any shown staff there is no
    // rectangle to borrow and none is added.
    for (int p = previous + 1; last >= 0 && p < partStaves; ++p) {
        if (!withInstrument(p)) continue;
        // Below the last shown staff, one under the other.
        if (!trailing) extra += 2 * heightOf(last);
        trailing = true;
        plan.staves.push_back({p, last, extra, false});
        extra += heightOf(last) + gapOf(last);
        plan.height += heightOf(last) + gapOf(last);
    }
    plan.extraAfter = extra;
    return plan;
}

// Writes a hidden staff as an empty one with barlines, using the rectangle of a shown staff moved
// down by the planned shift. The part id and staff id are those of the hidden staff, so a reader
// can join it to the same staff in other systems.
bool CEMF_FIN::WritePlaceholder(const TPlannedStaff& placeholder) {
    niff::finscore& root = *m_root;
    const CPart* part = m_walker.GetPart();
    const CStaff* represented = part != nullptr ? part->GetSystemManager()->GetStaff(placeholder.partStaff) : nullptr;
    niff::finlist* staff = root.AddStaff();
    niff::chk_StaffHdr* header = root.AddStaffHdr(staff);
    const CFinLayoutWalker::TRect rect = m_walker.GetStaffRect(kUnits, placeholder.entry);
    if (header == nullptr || root.AddTagAnchorOvr(header, niff::kPageHeader) == nullptr ||
        root.AddTagAbsPlace(header, rect.left, rect.top + placeholder.y) == nullptr ||
        root.AddTagWidth(header, rect.right - rect.left) == nullptr ||
        root.AddTagHeight(header, rect.bottom - rect.top) == nullptr ||
        root.AddTagPartID(header, PartIdOfStaff(represented)) == nullptr ||
        root.AddTagID(header, placeholder.partStaff) == nullptr) {
        return false;
    }
    // Only the barlines, on the clock of the staff it stands for.
    if (!m_walker.SelectStaff(placeholder.entry)) return true;
    // The records belong to the staff just selected, so this has to follow SelectStaff.
    m_walker.CollectLineRecords();
    // Staves beyond the last clock share that clock, which keeps the index inside the array.
    m_clock = &m_clocks[size_t(std::clamp(placeholder.partStaff, 0, kStaffClocks - 1))];
    m_height = rect.bottom - rect.top;
    m_measureRef = m_symbolRef = 0;
    for (int i = 0; i < m_walker.GetRecordCount(); ++i) {
        if (m_walker.GetRecord(i)->kind != CFinSymbolRecord::kBarline) continue;
        // The flag is true only for a barline that is the very first record of the line.
        if (!WriteBarline(i, i == 0)) return false;
    }
    return !m_root->HasFailed();
}

// Counts how many of the part's staves use each instrument template, one entry per template. For a
// part that does not exist the table stays empty.
void CEMF_FIN::BuildInstrumentTables(int partIndex) {
    const CPart* part = partIndex >= 0 && partIndex < m_score->GetPartCount() ? m_score->GetPart(partIndex) : nullptr;
    if (part == nullptr) return;
    const CSystemManager* manager = part->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) {
        // Indexes below kNoInstrument are counted as that value, so all staves without an
        // instrument share one entry.
        const int32_t index = std::max<int32_t>(manager->GetStaff(s)->GetInstrumentIndex(), CStaff::kNoInstrument);
        const auto found = std::find_if(m_instruments.begin(), m_instruments.end(),
                                        [index](const TInstrumentEntry& e) { return e.index == index; });
        if (found != m_instruments.end()) {
            ++found->staves;
        } else {
            m_instruments.push_back({index, 1, 0});
        }
    }
    // TakePartId stops at the matching entry and relies on all smaller indexes standing before it.
    std::sort(m_instruments.begin(), m_instruments.end(),
              [](const TInstrumentEntry& a, const TInstrumentEntry& b) { return a.index < b.index; });
    // The user is told once per part built, and only if some instrument has more than one staff.
    if (std::any_of(m_instruments.begin(), m_instruments.end(), [](const TInstrumentEntry& e) { return e.staves > 1; })) {
        QvMessageBox(kIdsInstrumentsSplit, QvLoadString(kIdsInstrumentsSplit), qvmb::kOk);
    }
}

// Gives the next free id of an instrument: the staves of all instruments before it plus the number
// already taken. With two staves on template 0 and one on template 3, the calls for 0, 0 and 3
// return 0, 1 and 2. Each call uses up an id, so it may be made only once per description or
// staff. An instrument not in the table gets the count of staves before it.
int32_t CEMF_FIN::TakePartId(int32_t instrument) {
    int32_t before = 0;
    for (TInstrumentEntry& entry : m_instruments) {
        if (entry.index < instrument) {
            before += entry.staves;
        } else if (entry.index == instrument) {
            return before + entry.running++;
        }
    }
    return before;
}

void CEMF_FIN::ClearRunningCounts() {
    for (TInstrumentEntry& entry : m_instruments) entry.running = 0;
}

// Writes a system's header and its brackets and braces. The height is passed in because with
// placeholders it is larger than the line's own rectangle.
bool CEMF_FIN::WriteSystemHeader(int32_t y, int32_t height) {
    niff::finscore& root = *m_root;
    niff::finlist* system = root.AddSystem();
    niff::chk_SystemHdr* header = root.AddSystemHdr(system);
    const CFinLayoutWalker::TRect rect = m_walker.GetLineRect(kUnits);
    if (header == nullptr || root.AddTagAbsPlace(header, rect.left, rect.top + y) == nullptr ||
        root.AddTagWidth(header, rect.right - rect.left) == nullptr || root.AddTagHeight(header, height) == nullptr) {
        return false;
    }
    // Placeholder staves take the place of groups.
    if (m_options.placeholderStaves) return true;
    // Brackets and braces of the line's staves, numbered within the line.
    struct TOpen {
        int type;
        int first;
    };
    // Groups that have begun but not ended, the innermost last. One that finds no end on this line
    // is not written.
    std::vector<TOpen> open;
    std::vector<std::array<int, 3>> groups;
    for (int k = 0; k < m_walker.GetStaffCount(); ++k) {
        const int32_t flags = m_walker.GetStaffEntry(k)->GetGroupFlags();
        // Starts are taken before ends, so a group that begins and ends on the same staff is found
        // and covers just that staff.
        if (flags & CLayoutStaffEntry::kBracketStart) open.push_back({kGroupBracket, k});
        if (flags & CLayoutStaffEntry::kBraceStart) open.push_back({kGroupBrace, k});
        for (const int type : {kGroupBracket, kGroupBrace}) {
            const int32_t end = type == kGroupBracket ? CLayoutStaffEntry::kBracketEnd : CLayoutStaffEntry::kBraceEnd;
            if ((flags & end) == 0) continue;
            // Searched from the back, so that an end closes the latest open group of its type. A
            // bracket over staves 0 to 3 around a brace over 1 to 2 gives the brace first, then
            // the bracket. An end without a start is ignored.
            const auto found = std::find_if(open.rbegin(), open.rend(), [type](const TOpen& o) { return o.type == type; });
            if (found == open.rend()) continue;
            groups.push_back({type, found->first, k});
            // A reverse iterator's base is one element further on; stepping once before taking it
            // gives the found element itself.
            open.erase(std::next(found).base());
        }
    }
    // A system without groups gets no group list at all.
    if (groups.empty()) return true;
    niff::finlist* list = root.AddGroupList(system);
    if (list == nullptr) return false;
    for (const auto& group : groups) {
        niff::chk_StaffGrp* grouping = root.AddStaffGrp(list);
        if (grouping == nullptr) return false;
        grouping->Set(group[0], group[1], group[2]);
    }
    return true;
}

// Writes the header of a shown staff and its name. The shift y is 0 unless placeholders moved the
// staff. The staff id is its index in the part, not in the line, so it stays the same when other
// staves are hidden.
bool CEMF_FIN::WriteStaffHeader(int entryIndex, int32_t y) {
    niff::finscore& root = *m_root;
    niff::finlist* staff = root.AddStaff();
    niff::chk_StaffHdr* header = root.AddStaffHdr(staff);
    const CFinLayoutWalker::TRect rect = m_walker.GetStaffRect(kUnits, entryIndex);
    const CLayoutStaffEntry* entry = m_walker.GetStaffEntry(entryIndex);
    if (header == nullptr || root.AddTagAnchorOvr(header, niff::kPageHeader) == nullptr ||
        root.AddTagAbsPlace(header, rect.left, rect.top + y) == nullptr ||
        root.AddTagWidth(header, rect.right - rect.left) == nullptr ||
        root.AddTagHeight(header, rect.bottom - rect.top) == nullptr ||
        root.AddTagPartID(header, PartIdOfStaff(entry != nullptr ? entry->GetStaff() : nullptr)) == nullptr ||
        root.AddTagID(header, m_walker.GetPartStaffIndex(entryIndex)) == nullptr) {
        return false;
    }
    // A staff without a name still gets its text chunk, pointing to an empty string.
    const std::string name = entry != nullptr && entry->GetStaff() != nullptr ? entry->GetStaff()->GetName() : "";
    niff::chunk* text = m_long ? static_cast<niff::chunk*>(root.AddlText(staff)) : root.AddText(staff);
    if (text == nullptr) return false;
    // The long layout decides how the offset is stored, so the flag must match the kind of text
    // chunk made above.
    static_cast<niff::fixedchunk*>(text)->SetStrOffset(0, AddString(name), m_long);
    return root.AddTagStaffName(text) != nullptr;
}

// Returns -1 for no staff. Without split instruments the id is the template index, the same that
// WriteSetup gave the description. With them each call advances the instrument's counter, so
// staves have to be asked in the order they are written.
int32_t CEMF_FIN::PartIdOfStaff(const CStaff* staff) {
    if (staff == nullptr) return -1;
    return m_options.splitInstruments ? TakePartId(staff->GetInstrumentIndex()) : staff->GetInstrumentIndex();
}
