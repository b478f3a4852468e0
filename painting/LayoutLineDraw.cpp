// Drawing of a line of music: brackets, braces and part names, then its staves and their symbols.
#include <string>

#include "layout/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"

namespace {

// Document preferences: how staves are named ("Part names") and whether lyrics are shown (0).
constexpr int32_t kPrefPartNames = 8240;
constexpr int32_t kPrefLyrics = 8247;

// These values are compared directly with the stored preference, so they must keep their numbers.
// A stored value outside 0 to 4 reaches the default case of PartNameOf and leaves the staves
// unnamed.
enum EPartNames : int32_t {
    kNamesThenAbbreviations = 0,
    kNamesOnce = 1,
    kAbbreviationsAlways = 2,
    kAbbreviationsOnce = 3,
    kNumbers = 4,
};

// A staff's short label: its abbreviation, or for a staff named by its own text without one, that
// name, so that no named staff goes unlabelled where the others show theirs.
std::string ShortLabelOf(const CStaff& staff) {
    std::string label = staff.GetLabelAbbreviation();
    return label.empty() ? staff.GetRawName() : label;
}

// The part name of a staff on a line: empty when none is shown; small for abbreviations and numbers.
std::string PartNameOf(const CLayoutStaffEntry& entry, int32_t mode, bool firstLine, bool& small) {
    const CStaff* staff = entry.GetStaff();
    // Small is the default, and only the cases that can return a full name turn it off. A staff
    // entry without a staff yields an empty name, which DrawPartNames skips.
    small = true;
    if (staff == nullptr) return {};
    switch (mode) {
        case kNamesThenAbbreviations:
            small = !firstLine;
            return firstLine ? staff->GetName() : ShortLabelOf(*staff);
        case kNamesOnce:
            small = false;
            return firstLine ? staff->GetName() : std::string();
        case kAbbreviationsAlways:
            return ShortLabelOf(*staff);
        case kAbbreviationsOnce:
            return firstLine ? ShortLabelOf(*staff) : std::string();
        case kNumbers:
            // The regular index counts from 0, so index 0 prints as "1." and index 3 as "4.". The
            // first-line flag is not consulted here, so numbers repeat on later lines too.
            return std::to_string(staff->GetRegularIndex() + 1) + ".";
        default:
            return {};
    }
}

// The preferences of the score's document (the painter's without a score).
const IPropertiesOwner* DocumentPreferences(const CScorePainter& painter, const CLayoutLine& line) {
    // Each link from the line to its page, part, score and document may be null, so the chain is
    // tested step by step before the painter's document is used instead.
    const CPart* part = line.GetPage() != nullptr ? line.GetPage()->GetPart() : nullptr;
    const CScore* score = part != nullptr ? part->GetScore() : nullptr;
    if (score != nullptr && score->GetDocument() != nullptr) return score->GetDocument();
    return painter.GetDocument();
}

// One pass over the staves from first to last: a start flag remembers its index and an end flag
// draws from that index to the current one. With a bracket start on staff 1 and an end on staff 3,
// the call gets staves 1 and 3. The start is tested before the end, so a group of a single staff
// spans just itself. One start is held per kind, so a second start replaces the first.
void DrawBracketsAndBraces(CScorePainter& painter, const CLayoutLine& line) {
    const auto& staves = line.GetStaffEntries();
    size_t bracketStart = 0;
    size_t braceStart = 0;
    for (size_t i = 0; i < staves.size(); ++i) {
        const int32_t flags = staves[i]->GetGroupFlags();
        if (flags & CLayoutStaffEntry::kBracketStart) bracketStart = i;
        if (flags & CLayoutStaffEntry::kBracketEnd) painter.DrawBracket(staves[bracketStart].get(), staves[i].get());
        if (flags & CLayoutStaffEntry::kBraceStart) braceStart = i;
        if (flags & CLayoutStaffEntry::kBraceEnd) {
            // A brace around a bracket stands outside it.
            constexpr int32_t kBracketBits = CLayoutStaffEntry::kBracketGroup |
                                             CLayoutStaffEntry::kBracketStart |
                                             CLayoutStaffEntry::kBracketEnd;
            bool shifted = false;
            // Any bracket bit on any staff between the brace's two ends is enough. For a brace
            // over staves 2 to 4 with a bracket on 3 and 4, staff 3 already sets shifted.
            for (size_t j = braceStart; j <= i; ++j)
                shifted = shifted || (staves[j]->GetGroupFlags() & kBracketBits);
            painter.DrawBrace(staves[braceStart].get(), staves[i].get(), shifted);
        }
    }
}

// Names each staff once at a common x, taken from the page's left margin and the line's name
// offset. The line's left indent is not part of that x. Ossia staves and staves with an empty name
// are passed over.
void DrawPartNames(CScorePainter& painter, const CLayoutLine& line) {
    const auto& staves = line.GetStaffEntries();
    const int32_t mode = PreferenceInt(DocumentPreferences(painter, line), kPrefPartNames, kAbbreviationsOnce);
    const bool firstLine = line.IsFirstOfPart();
    const int32_t x = (line.GetPage() != nullptr ? line.GetPage()->GetFormat().leftMargin : 0) + line.GetPartNameOffset();
    for (size_t i = 0; i < staves.size(); ++i) {
        const CLayoutStaffEntry& entry = *staves[i];
        if (entry.IsOssia()) continue;
        bool small = false;
        const std::string name = PartNameOf(entry, mode, firstLine, small);
        if (name.empty()) continue;
        // The staves of a brace that carry one name (a piano's) show it once, beside the brace.
        size_t last = i;
        // Numbers are left out of the merging because each staff has to show its own.
        if ((entry.GetGroupFlags() & CLayoutStaffEntry::kBraceStart) != 0 && mode != kNumbers) {
            size_t end = i;
            // Walks to the staff that closes the brace, stopping at the last staff of the line if
            // no end flag turns up. In that case the test below leaves the staves unmerged.
            while (end + 1 < staves.size() && (staves[end]->GetGroupFlags() & CLayoutStaffEntry::kBraceEnd) == 0)
                ++end;
            bool same = (staves[end]->GetGroupFlags() & CLayoutStaffEntry::kBraceEnd) != 0;
            // Merging needs every staff of the brace to be regular and to give the same name. If
            // staves 3 and 4 are both "Piano", last becomes 4 and one name is drawn for the pair.
            // If staff 4 has another name, last stays 3 and each staff is labelled by itself.
            for (size_t j = i + 1; same && j <= end; ++j) {
                bool ignored = false;
                same = !staves[j]->IsOssia() && PartNameOf(*staves[j], mode, firstLine, ignored) == name;
            }
            if (same) last = end;
        }
        painter.DrawPartName(&entry, name, x, small, last != i ? staves[last].get() : nullptr);
        // Jumps over the staves already covered by the shared name; the loop's own increment then
        // moves to the staff after the brace.
        i = last;
    }
}

}  // namespace

// This pass may change the staff entries, building the records that DrawLine later reads. It
// therefore has to run before DrawLine, as DrawLayoutPage does for a whole page.
void PrepareLineForDrawing(CScorePainter& painter, CLayoutLine& line, const IEditorQueries* editor) {
    for (const auto& entry : line.GetStaffEntries()) PrepareEntryForDrawing(painter, *entry, editor, line.GetColumns());
}

// Draws in layers: brackets and names, then the measures of all staves, then their symbols and
// overlays, then the shared edge records, and last the editor's handles. A null editor leaves out
// overlays and handles. The early return on an empty line also protects the later use of the last
// staff.
void DrawLine(CScorePainter& painter, const CLayoutLine& line, const IEditorQueries* editor, const TRect* clip) {
    const auto& staves = line.GetStaffEntries();
    if (staves.empty()) return;
    painter.SetObjectColor(kColorFull, -1, 0);
    DrawBracketsAndBraces(painter, line);
    DrawPartNames(painter, line);
    // Brackets and names are drawn before the indent is added, while everything after this push
    // starts from the indented position. The matching pop at the end gives the next line the same
    // starting x as this one.
    painter.PushRunningX();
    painter.SetRunningX(painter.GetRunningX() + line.GetLeftIndent());

    // All staves finish their measures before any symbol is drawn, so the lines of a lower staff
    // do not cover symbols that reach down from the one above.
    for (const auto& entry : staves) DrawEntry(painter, *entry, editor, clip);
    const bool lyrics = PreferenceInt(DocumentPreferences(painter, line), kPrefLyrics, 0) == 0;
    const CLayoutStaffEntry* firstRegular = line.GetRegularStaffEntry(0);
    for (const auto& entry : staves) {
        DrawEntryChunkRecords(painter, *entry, editor, clip);
        if (lyrics) DrawLyricChain(painter, *entry);
        if (editor != nullptr && editor->ShowsVelocityOverlay()) DrawVelocities(painter, *entry);
        // The tempo curve belongs to the line as a whole, so it is drawn on the first regular
        // staff and not repeated on the others.
        if (editor != nullptr && editor->ShowsTempoOverlay() && entry.get() == firstRegular)
            DrawTempoCurve(painter, *entry, line.GetColumns(), line.GetFirstColumnSystem());
    }
    // Barlines run through every staff of the line: they draw once, from the last one.
    DrawEntryEdgeRecords(painter, *staves.back(), clip);

    // Symbol handles need three things together: this is the editor's current line, text mode is
    // on, and the entry is the current one.
    if (editor != nullptr && editor->GetCurrentLine() == &line &&
        (editor->GetGlobalMode() & IEditorQueries::kModeText)) {
        for (const auto& entry : staves) {
            if (entry.get() == editor->GetCurrentStaffEntry()) DrawEntryHandles(painter, *entry);
        }
    }

    if (editor != nullptr && editor->GetCurrentLine() == &line && editor->ShowsStaffHandles())
        DrawLineStaffHandles(painter, line);

    painter.PopRunningX();
    painter.RestoreObjectColor(1);
}

// Draws the handles relative to the line's first staff and stores each returned rectangle in its
// handle, so the device coordinates kept there match the latest drawing. It reads the running x,
// so DrawLine calls it before the pop. Indexes that yield no handle are skipped.
void DrawLineStaffHandles(CScorePainter& painter, const CLayoutLine& line) {
    const auto& staves = line.GetStaffEntries();
    if (staves.empty()) return;
    painter.SetCurrentStaff(staves.front().get());
    const CLineStaffHandles& handles = line.GetStaffHandles();
    for (int32_t index : handles.GetIndices()) {
        TStaffHandle* handle = handles.Get(index);
        if (!handle) continue;
        const TRect rect = painter.DrawStaffHandle(painter.Scale(painter.GetRunningX() + handle->x), handle->y);
        handle->deviceLeft = rect.left;
        handle->deviceTop = rect.top;
        handle->deviceRight = rect.right;
        handle->deviceBottom = rect.bottom;
    }
}

void DrawLineStaffTint(CScorePainter& painter, const CLayoutLine& line) {
    const auto& staves = line.GetStaffEntries();
    if (!staves.empty()) painter.DrawStaffRangeTint(staves.front().get(), staves.back().get());
}

void DrawLineSpacingGuides(CScorePainter& painter, const CLayoutLine& line) {
    const auto& staves = line.GetStaffEntries();
    if (!staves.empty()) painter.DrawStaffSpacingGuides(staves.front().get(), staves.back().get());
}
