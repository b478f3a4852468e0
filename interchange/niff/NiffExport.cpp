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
#include "score/containers/Staff.h"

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

}  // namespace

CEMF_FIN::CEMF_FIN() = default;
CEMF_FIN::~CEMF_FIN() = default;

std::string CEMF_FIN::MakePartFileName(const std::string& path, int index) {
    const std::string number = index < 9 ? std::string(1, char('1' + index)) : std::to_string(index + 1);
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A name without a four-character extension (".nif") takes the number at its end.
    if (path.size() >= nameStart + 4 && path[path.size() - 4] == '.') {
        return path.substr(0, path.size() - 4) + "_part" + number + path.substr(path.size() - 4);
    }
    return path + "_part" + number;
}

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

int CEMF_FIN::WriteScore(CScore* score, const std::string& path, bool longLayout) {
    m_written.clear();
    m_clamped = 0;
    if (score == nullptr) return kNotBuilt;
    const int parts = score->GetPartCount();
    // Every part is built before any file is written: a part that cannot be built leaves every
    // file as it was.
    std::vector<niff::TFileBytes> files(size_t(std::max(parts, 0)));
    for (int i = 0; i < parts; ++i) {
        const int built = BuildFile(score, i, longLayout, files[size_t(i)]);
        if (built != kWritten) return built;
    }
    for (int i = 0; i < parts; ++i) {
        const std::string name = parts == 1 ? path : MakePartFileName(path, i);
        const niff::TFileBytes& bytes = files[size_t(i)];
        if (!qv::WriteFileAtomically(name, bytes.data(), bytes.size())) {
            ReportPartialWrite(name);
            return kNotWritten;
        }
        m_written.push_back(name);
    }
    ReportClamped();
    return kWritten;
}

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

void CEMF_FIN::ReportPartialWrite(const std::string& failed) const {
    if (m_written.empty()) return;
    std::string text = "The file " + failed + " could not be written. These files of the other parts were written:";
    for (const std::string& name : m_written) text += "\n" + name;
    QvMessageBox(0, text, qvmb::kOk | qvmb::kIconInformation);
}

void CEMF_FIN::ReportClamped() const {
    if (m_clamped == 0) return;
    QvMessageBox(0,
                 "The file was written with these changes:\nPositions and sizes beyond what the file holds (" +
                     std::to_string(INT16_MAX / kUnits) + " inches) were set to that limit.",
                 qvmb::kOk | qvmb::kIconInformation);
}

int CEMF_FIN::BuildFile(CScore* score, int partIndex, bool longLayout, niff::TFileBytes& bytes) {
    m_score = score;
    if (score == nullptr) return kNotBuilt;
    m_ffin = partIndex < 0;
    m_long = m_ffin ? false : longLayout;
    ResetFileState();
    m_root.reset(new (std::nothrow) niff::finscore(m_ffin ? niff::kFormFfin : niff::kFormNiff));
    int result = kNotBuilt;
    if (m_root != nullptr && !m_root->HasFailed() && WriteSetup(m_ffin, partIndex) && WriteParts(partIndex) &&
        !m_root->HasFailed()) {
        try {
            bytes.clear();
            bytes.reserve(m_root->GetSize() + 9);
            m_root->Write(bytes);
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

int32_t CEMF_FIN::AddString(const std::string& text) {
    return m_strings != nullptr ? m_strings->AddString(text, m_long) : -1;
}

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
    if (ffin && m_score->GetPartCount() >= 2 && root.AddTagMultiSPart(info, m_score->GetPartCount()) == nullptr) {
        return false;
    }
    niff::finlist* parts = root.AddPartsList();
    m_strings = root.AddStringTable();
    if (parts == nullptr || m_strings == nullptr) return false;
    // One description per instrument template, in table order.
    const CInstrumentTemplateTable& templates = m_score->GetInstrumentTemplates();
    const int count = std::max(templates.GetCount(), 1);
    for (int i = 0; i < count; ++i) {
        const TInstrumentTemplate* instrument = templates.GetTemplate(i);
        const int32_t name = AddString(ffin || instrument == nullptr ? std::string() : templates.GetName(i));
        const int32_t abbreviation =
            AddString(ffin || instrument == nullptr ? std::string() : templates.GetAbbreviation(i));
        const int transpose = instrument != nullptr ? instrument->transposition : 0;
        niff::fixedchunk* part = nullptr;
        if (m_long) {
            niff::chk_lPartDescr* described = root.AddlPartDescr(parts);
            if (described == nullptr) return false;
            described->SetPartId(i), described->SetName(name), described->SetAbbreviation(abbreviation);
            described->SetStaves(1), described->SetMidiChannel(-1), described->SetMidiCable(-1);
            described->SetTranspose(transpose);
            part = described;
        } else {
            niff::chk_PartDescr* described = root.AddPartDescr(parts);
            if (described == nullptr) return false;
            described->SetPartId(i), described->SetName(name), described->SetAbbreviation(abbreviation);
            described->SetStaves(1), described->SetMidiChannel(-1), described->SetMidiCable(-1);
            described->SetTranspose(transpose);
            part = described;
        }
        if (!ffin) {
            for (int verse = 1; verse <= 4; ++verse) {
                if (root.AddTagLyricVOff(part, verse, (verse - 1) * 10) == nullptr) return false;
            }
        }
    }
    niff::finlist* fonts = root.AddFontsList();
    if (fonts == nullptr) return false;
    const CETextStyleMgr& styles = m_score->GetTextStyles();
    for (int i = 0; i < styles.GetSize(); ++i) {
        const TLogFont& font = styles.GetAt(i).font;
        const int32_t name = AddString(font.GetFaceName());
        const int style = (font.weight == kBold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0);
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

bool CEMF_FIN::WriteParts(int partIndex) {
    m_walker.Init(m_score);
    if (partIndex >= 0) return WritePartPages(partIndex, false);
    for (int i = 0; i < m_score->GetPartCount(); ++i) {
        if (!WritePartPages(i, m_score->GetPartCount() > 1)) return false;
    }
    return true;
}

bool CEMF_FIN::WritePartPages(int partIndex, bool markFirstPage) {
    niff::finscore& root = *m_root;
    if (!m_walker.SelectPart(partIndex)) return true;
    for (CFinStaffClock& clock : m_clocks) clock.Reset();
    for (int p = 0; p < m_walker.GetPageCount(); ++p) {
        if (!m_walker.SelectPage(p)) continue;
        niff::finlist* page = root.AddPage();
        niff::chk_PageHdr* header = root.AddPageHdr(page);
        if (header == nullptr || root.AddTagWidth(header, m_walker.GetPageWidth(kUnits)) == nullptr ||
            root.AddTagHeight(header, m_walker.GetPageHeight(kUnits)) == nullptr) {
            return false;
        }
        if (markFirstPage && p == 0) {
            const CPart* part = m_walker.GetPart();
            const std::string name = part != nullptr ? part->GetName() : std::string();
            const int32_t offset = name.empty() ? -1 : AddString(name);
            if ((m_long ? static_cast<void*>(root.AddTaglSPartID(header, partIndex, offset))
                        : static_cast<void*>(root.AddTagSPartID(header, partIndex, offset))) == nullptr) {
                return false;
            }
        }
        for (int l = 0; l < m_walker.GetLineCount(); ++l) {
            if (!m_walker.SelectLine(l) || m_walker.GetStaffCount() == 0) continue;
            if (!WriteSystemHeader()) return false;
            for (int k = 0; k < m_walker.GetStaffCount(); ++k) {
                if (!WriteStaffHeader(k) || !WriteStaffContent(k)) return false;
            }
        }
    }
    return true;
}

bool CEMF_FIN::WriteSystemHeader() {
    niff::finscore& root = *m_root;
    niff::finlist* system = root.AddSystem();
    niff::chk_SystemHdr* header = root.AddSystemHdr(system);
    const CFinLayoutWalker::TRect rect = m_walker.GetLineRect(kUnits);
    if (header == nullptr || root.AddTagAbsPlace(header, rect.left, rect.top) == nullptr ||
        root.AddTagWidth(header, rect.right - rect.left) == nullptr ||
        root.AddTagHeight(header, rect.bottom - rect.top) == nullptr) {
        return false;
    }
    // Brackets and braces of the line's staves, numbered within the line.
    struct TOpen {
        int type;
        int first;
    };
    std::vector<TOpen> open;
    std::vector<std::array<int, 3>> groups;
    for (int k = 0; k < m_walker.GetStaffCount(); ++k) {
        const int32_t flags = m_walker.GetStaffEntry(k)->GetGroupFlags();
        if (flags & CLayoutStaffEntry::kBracketStart) open.push_back({kGroupBracket, k});
        if (flags & CLayoutStaffEntry::kBraceStart) open.push_back({kGroupBrace, k});
        for (const int type : {kGroupBracket, kGroupBrace}) {
            const int32_t end = type == kGroupBracket ? CLayoutStaffEntry::kBracketEnd : CLayoutStaffEntry::kBraceEnd;
            if ((flags & end) == 0) continue;
            const auto found = std::find_if(open.rbegin(), open.rend(), [type](const TOpen& o) { return o.type == type; });
            if (found == open.rend()) continue;
            groups.push_back({type, found->first, k});
            open.erase(std::next(found).base());
        }
    }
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

bool CEMF_FIN::WriteStaffHeader(int entryIndex) {
    niff::finscore& root = *m_root;
    niff::finlist* staff = root.AddStaff();
    niff::chk_StaffHdr* header = root.AddStaffHdr(staff);
    const CFinLayoutWalker::TRect rect = m_walker.GetStaffRect(kUnits, entryIndex);
    if (header == nullptr || root.AddTagAnchorOvr(header, niff::kPageHeader) == nullptr ||
        root.AddTagAbsPlace(header, rect.left, rect.top) == nullptr ||
        root.AddTagWidth(header, rect.right - rect.left) == nullptr ||
        root.AddTagHeight(header, rect.bottom - rect.top) == nullptr ||
        root.AddTagPartID(header, PartIdOfStaff(entryIndex)) == nullptr ||
        root.AddTagID(header, m_walker.GetPartStaffIndex(entryIndex)) == nullptr) {
        return false;
    }
    const CLayoutStaffEntry* entry = m_walker.GetStaffEntry(entryIndex);
    const std::string name = entry != nullptr && entry->GetStaff() != nullptr ? entry->GetStaff()->GetName() : "";
    niff::chunk* text = m_long ? static_cast<niff::chunk*>(root.AddlText(staff)) : root.AddText(staff);
    if (text == nullptr) return false;
    static_cast<niff::fixedchunk*>(text)->SetStrOffset(0, AddString(name), m_long);
    return root.AddTagStaffName(text) != nullptr;
}

int32_t CEMF_FIN::PartIdOfStaff(int entryIndex) const {
    const CLayoutStaffEntry* entry = m_walker.GetStaffEntry(entryIndex);
    if (entry == nullptr || entry->GetStaff() == nullptr) return -1;
    return entry->GetStaff()->GetInstrumentIndex();
}
