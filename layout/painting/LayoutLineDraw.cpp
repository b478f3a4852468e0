// Drawing of a line of music: brackets, braces and part names, then its staves and their symbols.
#include <string>

#include "layout/painting/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "layout/painting/ScorePainter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"

namespace {

// Document preferences: how staves are named ("Part names") and whether lyrics are shown (0).
constexpr int32_t kPrefPartNames = 8240;
constexpr int32_t kPrefLyrics = 8247;

// These are the values stored in the preference, so renumbering them would change how existing
// documents are shown. Any other value shows no name.
enum EPartNames : int32_t {
    kNamesThenAbbreviations = 0,
    kNamesOnce = 1,
    kAbbreviationsAlways = 2,
    kAbbreviationsOnce = 3,
    kNumbers = 4,
};

// The part name of a staff on a line: empty when none is shown; small for abbreviations and numbers.
std::string PartNameOf(const CLayoutStaffEntry& entry, int32_t mode, bool firstLine, bool& small) {
    const CStaff* staff = entry.GetStaff();
    small = true;
    if (staff == nullptr) return {};
    switch (mode) {
        case kNamesThenAbbreviations:
            small = !firstLine;
            return firstLine ? staff->GetName() : staff->GetLabelAbbreviation();
        case kNamesOnce:
            small = false;
            return firstLine ? staff->GetName() : std::string();
        case kAbbreviationsAlways:
            return staff->GetLabelAbbreviation();
        case kAbbreviationsOnce:
            return firstLine ? staff->GetLabelAbbreviation() : std::string();
        case kNumbers:
            // The index counts from 0, so the first regular staff shows "1.". Numbers do not
            // depend on firstLine and appear on later lines too.
            return std::to_string(staff->GetRegularIndex() + 1) + ".";
        default:
            return {};
    }
}

}  // namespace

// The document of the score that owns the page comes first. The painter's own document stands in
// when the page, part, score or document is null.
const IPropertiesOwner* CLayoutLine::GetDocumentPreferences(const CScorePainter& painter) const {
    const CPart* part = m_page != nullptr ? m_page->GetPart() : nullptr;
    const CScore* score = part != nullptr ? part->GetScore() : nullptr;
    if (score != nullptr && score->GetDocument() != nullptr) return score->GetDocument();
    return painter.GetDocument();
}

void CLayoutLine::DrawBracketsAndBraces(CScorePainter& painter) const {
    size_t bracketStart = 0;
    size_t braceStart = 0;
    for (size_t i = 0; i < m_staves.size(); ++i) {
        const int32_t flags = m_staves[i]->GetGroupFlags();
        // Starts are tested before ends, so a staff that carries both gets a bracket of its own.
        // One start is remembered at a time: with starts on staves 0 and 3 and ends on 2 and 4,
        // the brackets span 0 to 2 and 3 to 4.
        if (flags & CLayoutStaffEntry::kBracketStart) bracketStart = i;
        if (flags & CLayoutStaffEntry::kBracketEnd)
            painter.DrawBracket(m_staves[bracketStart].get(), m_staves[i].get());
        if (flags & CLayoutStaffEntry::kBraceStart) braceStart = i;
        if (flags & CLayoutStaffEntry::kBraceEnd) {
            // A brace around a bracket stands outside it.
            constexpr int32_t kBracketBits = CLayoutStaffEntry::kBracketGroup |
                                             CLayoutStaffEntry::kBracketStart |
                                             CLayoutStaffEntry::kBracketEnd;
            bool shifted = false;
            // Looks at the staves from the brace's start to its end, inner members of a bracket
            // included, so one bracketed staff among them is enough to shift the brace.
            for (size_t j = braceStart; j <= i; ++j)
                shifted = shifted || (m_staves[j]->GetGroupFlags() & kBracketBits);
            painter.DrawBrace(m_staves[braceStart].get(), m_staves[i].get(), shifted);
        }
    }
}

void CLayoutLine::DrawPartNames(CScorePainter& painter) const {
    // A document without this preference shows abbreviations on the part's first line.
    const int32_t mode = PreferenceInt(GetDocumentPreferences(painter), kPrefPartNames, kAbbreviationsOnce);
    const bool firstLine = IsFirstOfPart();
    const int32_t x = (m_page != nullptr ? m_page->GetFormat().leftMargin : 0) + m_partNameOffset;
    for (size_t i = 0; i < m_staves.size(); ++i) {
        const CLayoutStaffEntry& entry = *m_staves[i];
        if (entry.IsOssia()) continue;
        bool small = false;
        const std::string name = PartNameOf(entry, mode, firstLine, small);
        // An unnamed staff is passed before its brace is looked at, so the other staves of that
        // brace are then treated one by one.
        if (name.empty()) continue;
        // The staves of a brace that carry one name (a piano's) show it once, beside the brace.
        size_t last = i;
        // Numbers differ from staff to staff, so they are never merged over a brace.
        if ((entry.GetGroupFlags() & CLayoutStaffEntry::kBraceStart) != 0 && mode != kNumbers) {
            size_t end = i;
            while (end + 1 < m_staves.size() && (m_staves[end]->GetGroupFlags() & CLayoutStaffEntry::kBraceEnd) == 0)
                ++end;
            // The search also stops at the line's last staff, so the end flag is tested again: a
            // brace that is not closed on this line does not merge its names.
            bool same = (m_staves[end]->GetGroupFlags() & CLayoutStaffEntry::kBraceEnd) != 0;
            for (size_t j = i + 1; same && j <= end; ++j) {
                bool ignored = false;
                // An ossia or a different name anywhere in the brace keeps the names apart.
                same = !m_staves[j]->IsOssia() && PartNameOf(*m_staves[j], mode, firstLine, ignored) == name;
            }
            if (same) last = end;
        }
        painter.DrawPartName(&entry, name, x, small, last != i ? m_staves[last].get() : nullptr);
        // Skips the staves the shared name covers. With "Piano" on staves 2 and 3, the name is
        // drawn once at staff 2 with staff 3 as its other end, and the loop goes on at 4.
        i = last;
    }
}

// Has to run before Draw, which goes through the record lists as they are and does not build the
// chunk records or the handles.
void CLayoutLine::PrepareForDrawing(CScorePainter& painter, const IEditorQueries* editor) {
    for (const auto& entry : m_staves) entry->PrepareForDrawing(painter, editor, m_columns);
}

void CLayoutLine::Draw(CScorePainter& painter, const IEditorQueries* editor, const TRect* clip) {
    if (m_staves.empty()) return;
    // Paired with RestoreObjectColor at the end, as PushRunningX is with PopRunningX. A return
    // added between them would leave the painter's state changed for the next line.
    painter.SetObjectColor(kColorFull, -1, 0);
    DrawBracketsAndBraces(painter);
    DrawPartNames(painter);
    painter.PushRunningX();
    painter.SetRunningX(painter.GetRunningX() + m_leftIndent);

    // The staves of the whole line are drawn before any record, so a symbol that reaches into a
    // neighbouring staff is not covered by that staff.
    for (const auto& entry : m_staves) entry->Draw(painter, editor, m_columns, clip);
    const bool lyrics = PreferenceInt(GetDocumentPreferences(painter), kPrefLyrics, 0) == 0;
    // The tempo curve belongs to the line rather than to a staff. It hangs on the first regular
    // entry, so it is drawn once even when an ossia stands on top.
    const CLayoutStaffEntry* firstRegular = GetRegularStaffEntry(0);
    for (const auto& entry : m_staves) {
        entry->DrawChunkRecords(painter, editor, clip);
        if (lyrics) entry->DrawLyricChain(painter);
        if (editor != nullptr && editor->ShowsVelocityOverlay()) entry->DrawVelocities(painter);
        if (editor != nullptr && editor->ShowsTempoOverlay() && entry.get() == firstRegular)
            entry->DrawTempoCurve(painter, m_columns, GetFirstColumnSystem());
    }
    // Barlines run through every staff of the line: they draw once, from the last one.
    m_staves.back()->DrawEdgeRecords(painter, clip);

    if (editor != nullptr && editor->GetCurrentLine() == this &&
        (editor->GetGlobalMode() & IEditorQueries::kModeText)) {
        for (const auto& entry : m_staves) {
            if (entry.get() == editor->GetCurrentStaffEntry()) entry->DrawHandles(painter);
        }
    }

    // Must come before PopRunningX, because the handles' places are counted from the indented
    // running X.
    if (editor != nullptr && editor->GetCurrentLine() == this && editor->ShowsStaffHandles())
        ComputeHandleRects(painter);

    painter.PopRunningX();
    painter.RestoreObjectColor(1);
}

// Draws the handles and stores where each one landed on the device. The stored rectangles
// therefore match the latest drawing and go out of date when the view changes until the line is
// drawn again.
void CLayoutLine::ComputeHandleRects(CScorePainter& painter) const {
    if (m_staves.empty()) return;
    painter.SetCurrentStaff(m_staves.front().get());
    for (int32_t index : m_staffHandles.GetIndices()) {
        TStaffHandle* handle = m_staffHandles.Get(index);
        if (!handle) continue;
        // The x is taken from the running X and scaled here, while y is passed on as stored, with
        // the line's first staff as the current one.
        const TRect rect = painter.DrawStaffHandle(painter.Scale(painter.GetRunningX() + handle->x), handle->y);
        handle->deviceLeft = rect.left;
        handle->deviceTop = rect.top;
        handle->deviceRight = rect.right;
        handle->deviceBottom = rect.bottom;
    }
}

void CLayoutLine::DrawStaffTint(CScorePainter& painter) const {
    // front() and back() are undefined on an empty vector, hence the test; DrawSpacingGuides needs
    // it for the same reason.
    if (!m_staves.empty()) painter.DrawStaffRangeTint(m_staves.front().get(), m_staves.back().get());
}

void CLayoutLine::DrawSpacingGuides(CScorePainter& painter) const {
    if (!m_staves.empty()) painter.DrawStaffSpacingGuides(m_staves.front().get(), m_staves.back().get());
}
