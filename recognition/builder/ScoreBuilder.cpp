/*
 * Turns the staves found on scanned pages into the systems, measures and page formats of a score
 * part. The order is BeginPart, then for each page BeginPage, CreateSystems, any splitting or
 * joining of columns at barlines, and FinishPage. The page model holds pixel geometry, while
 * m_firstColumns holds the score column that opens each page system; both are filled in the same
 * order, so a cursor's system index serves for either. A measure's visibility doubles as the mark
 * that it has a stave on the page, which is how cursors find measures.
 */
#include "recognition/builder/ScoreBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "recognition/staves/StaveTable.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/tables/GuchLibrary.h"

namespace {

constexpr int32_t kUnitsPerInch = 9144;
constexpr int32_t kMaxMargin = 6858;    // 0.75 inch
constexpr int32_t kIndentBase = 2286;   // 0.25 inch
// Page layout values of a barline: the column after it starts a page, or stays on the line before.
constexpr int32_t kPageBreak = 1;
constexpr int32_t kJoined = 2;

// Staff bracketing flags: the barline, square-bracket and brace groups.
constexpr uint32_t kBarGroupDown = 0x4;
constexpr uint32_t kBarGroupUp = 0x2;
constexpr uint32_t kBracketGroup = 0x10;
constexpr uint32_t kBracketBegins = 0x20;
constexpr uint32_t kBracketEnds = 0x40;
constexpr uint32_t kBraceGroup = 0x100;
constexpr uint32_t kBraceBegins = 0x200;
constexpr uint32_t kBraceEnds = 0x400;

// The bar bits work in reverse: a stave joined to no neighbour gets both, and a joined side has
// its bit cleared. When one side is joined, the bit of the other side stays as it was passed in.
uint32_t BracketingFrom(uint32_t flags, const TStaveRecord& record) {
    const bool barDown = record.barFlags & kStaveJoinedBelow, barUp = record.barFlags & kStaveJoinedAbove;
    if (barDown && barUp) {
        flags &= ~(kBarGroupUp | kBarGroupDown);
    } else if (barDown) {
        flags &= ~kBarGroupDown;
    } else if (barUp) {
        flags &= ~kBarGroupUp;
    } else {
        flags |= kBarGroupUp | kBarGroupDown;
    }
    // A stave joined below but not above begins a group, and one joined above but not below ends
    // it. Three bracketed staves thus add 0x30, 0x10 and 0x50; a stave without joins adds nothing.
    const auto group = [&flags](int32_t word, uint32_t all, uint32_t begins, uint32_t ends) {
        const bool down = word & kStaveJoinedBelow, up = word & kStaveJoinedAbove;
        if (down && up) {
            flags |= all;
        } else if (down) {
            flags |= all | begins;
        } else if (up) {
            flags |= all | ends;
        }
    };
    group(record.bracketFlags, kBracketGroup, kBracketBegins, kBracketEnds);
    group(record.braceFlags, kBraceGroup, kBraceBegins, kBraceEnds);
    return flags;
}

const TStaffLineSample& FirstSampleOf(const TStaveRecord& record) { return record.samples[0]; }

const TStaffLineSample& LastSampleOf(const TStaveRecord& record) {
    // A count of 0 still gives the first sample, and a count beyond the array gives its last slot.
    const int count = std::clamp(record.sampleCount, 1, kMaxStaveSamples);
    return record.samples[count - 1];
}

// Callers index the sample's line positions with this number, so a count from the table is held to
// 0 to 12. Zero is a real case that they handle separately.
int32_t LineCountOf(const TStaveRecord& record) { return std::clamp(FirstSampleOf(record).lineCount, 0, 12); }

}  // namespace

CScoreBuilder::CScoreBuilder(CScore* score, CObjectIdCounter* idCounter, CLexicon* lexicon,
                             const TRecogOptions& options)
    : m_score(score), m_idCounter(idCounter), m_lexicon(lexicon), m_options(options) {
    // This transaction stays open for the builder's whole life and is committed in the destructor.
    // NextId and the measure creation below go through it.
    m_transaction = std::make_unique<CUndoTransaction>(nullptr, nullptr, idCounter);
    if (score != nullptr) m_transaction->SetContextOverride(score);
    m_transaction->Begin(0);
}

CScoreBuilder::~CScoreBuilder() {
    m_transaction->Commit();
}

uint32_t CScoreBuilder::NextId() { return uint32_t(m_transaction->NextObjectId()); }

// At 300 dpi, 100 pixels become 3048 units. The product is formed in 64 bits so that it cannot
// overflow, and the fraction is dropped. Without a resolution the result is 0, so BeginPage has to
// set m_dpi before any conversion.
int32_t CScoreBuilder::ToScore(int32_t pixels) const {
    return m_dpi > 0 ? int32_t(int64_t(pixels) * kUnitsPerInch / m_dpi) : 0;
}

CPart* CScoreBuilder::BeginPart() {
    if (m_score == nullptr) return nullptr;
    auto part = std::make_unique<CPart>(NextId());
    part->InitDefault(m_score);
    // Its pages are the scanned ones: each takes the size and margins its page recorded, which the
    // staves' spacing (SetStaffSpacing, FinishPage) fills to the bottom margin.
    part->GetPageTemplates().layoutMode = 0;
    // The manager draws from the builder's counter, not the document's.
    if (part->GetSystemManager() != nullptr) part->GetSystemManager()->SetIdCounter(m_idCounter);
    // Taken before the move hands ownership to the score; the builder goes on using the part
    // without owning it.
    m_part = part.get();
    m_score->AppendPart(std::move(part));
    // BeginPage increments before use, so the part's first page gets index 0.
    m_pageIndex = -1;
    return m_part;
}

void CScoreBuilder::BeginPage(const std::string* imagePath, int32_t pageNumber, const CPageFormat& format,
                              int32_t dpi) {
    // Cleared together with the replacement of the model, because entry i here must belong to
    // system i of the model.
    m_firstColumns.clear();
    ++m_pageIndex;
    m_model = std::make_unique<CPageModel>();
    if (imagePath != nullptr && m_part != nullptr)
        m_part->SetPageImage(m_pageIndex, *imagePath, pageNumber, "");
    m_format = format;
    m_dpi = dpi;
}

void CScoreBuilder::CreateSystems(const TStaveTable& table) {
    const int32_t count = std::clamp(table.staveCount, 0, kMaxStaves);
    // CreateSystem returns the record after the ones it used. It uses at least one, or returns the
    // count when it cannot work, so the loop ends.
    for (int32_t record = 0; record < count;) record = CreateSystem(table, record);
    // Runs after the last system is made, since the space above a system depends on the stave
    // before it, and the bottom space on the page's last stave.
    SetStaffSpacing();
}

// Makes count measures of the column visible and hides the rest, passing over ossia staves. With
// partLinking 0 it counts from the bottom: of four measures and a count of 2, measures 3 and 2 are
// marked and 0 and 1 hidden. Otherwise it counts from the top.
void CScoreBuilder::MarkPageMeasures(CSystem* column, int32_t count) {
    const int32_t measures = column->GetMeasureCount();
    int32_t marked = 0;
    for (int32_t k = 0; k < measures; ++k) {
        const int32_t i = m_options.partLinking != 0 ? k : measures - 1 - k;
        CMeasure* measure = column->GetMeasure(i);
        if (measure == nullptr) continue;
        const bool mark = !measure->IsInOssiaStaff() && marked < count;
        measure->SetVisible(mark);
        if (mark) ++marked;
    }
}

// Builds one page system from the records starting at first and returns the index of the next
// unused record. Without a part or a model it returns the full count, which stops the caller's
// loop.
int32_t CScoreBuilder::CreateSystem(const TStaveTable& table, int32_t first) {
    const int32_t count = std::clamp(table.staveCount, 0, kMaxStaves);
    if (m_part == nullptr || m_model == nullptr || first >= count) return count;
    CSystemManager* manager = m_part->GetSystemManager();

    int32_t width = 0;
    const int32_t j = SystemRecordCount(table, first, count, width);
    // The staves must exist before the column is made, because SystemColumn creates one measure
    // for each staff present at that moment.
    AddRegularStaves(manager, j);
    CSystem* column = SystemColumn(manager, first);
    m_firstColumns.push_back(column);
    // A page's first system starts a page of its own in the laid-out score.
    if (CBarlineChunk* start = column->GetBarline(true); start != nullptr && first == 0 && column->GetIndex() > 0)
        start->SetParam(CBarlineChunk::kParamPageLayout, kPageBreak);
    // Has to precede SetPageMeasures, which skips measures without the mark.
    MarkPageMeasures(column, j);
    column->SetWidth(width);

    const int32_t smallestLeft = AddPageSystem(table, first, j);
    CountSystemParts(j);

    // Indents.
    const int32_t left = ToScore(smallestLeft);
    // Both indents are measured from the page edges for now. FinishPage takes the smallest of each
    // as the page margin and leaves the remainder here.
    column->SetParam(CSystem::kParamLeftIndent, left);
    column->SetParam(CSystem::kParamRightIndent, m_format.width - left - width - 1);

    SetPageMeasures(table, column, first, j, count);
    return first + j;
}

// Follows the joined-below flags from first on. Three records flagged joined, joined, not joined
// give 3; a lone record gives 1. The returned count does not run past the table even if its last
// record is flagged as joined.
int32_t CScoreBuilder::SystemRecordCount(const TStaveTable& table, int32_t first, int32_t count, int32_t& width) const {
    int32_t j = 1;
    for (int32_t r = first; r < count; ++r) {
        const TStaveRecord& record = table.records[r];
        const bool joined = record.systemFlags & kStaveJoinedBelow;
        if (r != first && !(table.records[r - 1].systemFlags & kStaveJoinedBelow)) break;
        // In a system of several staves, the width comes from the lowest stave that is joined
        // below, so the closing stave does not change it.
        if (r == first || joined) width = ToScore(LastSampleOf(record).x - FirstSampleOf(record).x);
        if (joined && r + 1 < count) {
            ++j;
        } else {
            break;
        }
    }
    return j;
}

// Adds staves until the part has as many regular ones as this system needs. It does not remove
// any, so smaller systems leave staves hidden instead.
void CScoreBuilder::AddRegularStaves(CSystemManager* manager, int32_t j) {
    while (manager->GetRegularStaffCount() < j) {
        // With partLinking 0 new staves go in at the top, matching MarkPageMeasures, which then
        // marks from the bottom. If a system of two staves is followed by one of three, the two
        // earlier staves stay the lowest ones.
        const int32_t index = m_options.partLinking != 0 ? manager->GetStaffCount() : 0;
        manager->InsertStaffAt(NextId(), 0, index);
        manager->CreateMeasuresForStaff(index, m_transaction.get(), m_idCounter);
        // The staff has no place in the page systems made so far: no space and no page mark there.
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            if (CMeasure* measure = manager->GetSystem(c)->GetMeasure(index)) {
                measure->SetParam(CMeasure::kParamLeftPadding, 0);
                measure->SetParam(CMeasure::kParamRightPadding, 0);
                measure->SetVisible(false);
            }
        }
    }
}

CSystem* CScoreBuilder::SystemColumn(CSystemManager* manager, int32_t first) {
    CSystem* column = nullptr;
    // On the part's first page a single existing column is taken over for the first system; adding
    // another would leave an empty one in front.
    if (first == 0 && m_pageIndex == 0 && manager->GetSystemCount() == 1) {
        column = manager->GetSystem(0);
    } else {
        const uint32_t barlineId = NextId();
        const uint32_t columnId = NextId();
        const int32_t index = manager->GetSystemCount();
        column = manager->InsertSystemAt(columnId, barlineId, index, false);
        // The new column at the end gets a measure for every staff, including those without a
        // stave in this system; MarkPageMeasures hides these later.
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s)
            manager->CreateMeasure(index, s, m_transaction.get(), m_idCounter);
    }
    return column;
}

int32_t CScoreBuilder::AddPageSystem(const TStaveTable& table, int32_t first, int32_t j) {
    CPageSystem* system = m_model->AddSystem();
    int32_t smallestLeft = 0x7FFFFFFF;
    for (int32_t k = first; k < first + j; ++k) {
        const TStaveRecord& record = table.records[k];
        const TStaffLineSample& sample = FirstSampleOf(record);
        const int32_t lines = LineCountOf(record);
        TPageRect rect;
        rect.left = int16_t(sample.x);
        rect.right = int16_t(LastSampleOf(record).x);
        if (lines > 3) {
            rect.top = int16_t(sample.y[0]);
            rect.bottom = int16_t(sample.y[lines - 1]);
        } else {
            // Staves of up to three lines are padded to the height of five. One line with spacing
            // 10 gets 20 pixels on either side, 40 in all, the same as five lines at that spacing.
            // Centre and the distances between staves then compare evenly.
            const int32_t pad = ((5 - lines) * record.spacing) / 2;
            rect.top = int16_t(sample.y[0] - pad);
            rect.bottom = int16_t(sample.y[std::max(lines - 1, 0)] + pad);
        }
        // The index is the table record, which also equals the stave's page-wide position, since
        // systems take consecutive records from 0. SelectStave depends on this when it is given an
        // index found by the model.
        system->AddStave(rect, k, 0, lines, record.spacing);
        smallestLeft = std::min<int32_t>(smallestLeft, rect.left);
    }
    return smallestLeft;
}

void CScoreBuilder::CountSystemParts(int32_t j) {
    ++m_statistics.systems;
    if (j < m_statistics.smallestParts) {
        m_statistics.smallestParts = j;
        m_statistics.smallestCount = 1;
        // The pages counter rises in FinishPage, so the page in progress is one more than it. One
        // system may update both the smallest and the largest record.
        m_statistics.smallestPage = m_statistics.pages + 1;
    } else if (j == m_statistics.smallestParts) {
        ++m_statistics.smallestCount;
    }
    if (j > m_statistics.largestParts) {
        m_statistics.largestParts = j;
        m_statistics.largestCount = 1;
        m_statistics.largestPage = m_statistics.pages + 1;
    } else if (j == m_statistics.largestParts) {
        ++m_statistics.largestCount;
    }
}

// Walks the column's measures and the system's records side by side. The record moves on only
// after a marked measure, so hidden and ossia measures do not shift the pairing, and it stops at
// the system's last record.
void CScoreBuilder::SetPageMeasures(const TStaveTable& table, CSystem* column, int32_t first, int32_t j,
                                    int32_t count) {
    int32_t r = first;
    for (int32_t i = 0; i < column->GetMeasureCount(); ++i) {
        CMeasure* measure = column->GetMeasure(i);
        // Only the page's own staves take its records.
        if (measure == nullptr || measure->IsInOssiaStaff() || !HasPageMark(measure)) continue;
        const TStaveRecord& record = table.records[std::min(r, count - 1)];
        const TStaffLineSample& sample = FirstSampleOf(record);
        const int32_t lines = LineCountOf(record);
        if (CStaff* staff = measure->GetStaff()) staff->SetBracketing(BracketingFrom(staff->GetBracketing(), record));
        TMeasureExtraRecord rect;
        // The rectangle stays in page pixels and runs from the first line to the last, without the
        // padding that AddPageSystem gives to staves of few lines.
        rect.left = sample.x;
        rect.top = sample.y[0];
        rect.right = LastSampleOf(record).x;
        rect.bottom = sample.y[std::max(lines - 1, 0)];
        rect.page = m_pageIndex;
        measure->SetRecogRectRaw(rect);
        // This is the mean distance between lines: five lines from y 100 to 140 give 10 pixels,
        // then converted. A single line has no distance to measure, so the record's spacing stands
        // in.
        const int32_t spacing = lines > 1 ? ToScore((sample.y[lines - 1] - sample.y[0]) / (lines - 1))
                                          : ToScore(record.spacing);
        measure->SetParam(CMeasure::kParamStartMargin, spacing);
        if (lines == 0) {
            // A stave on which no lines were counted takes over the line count of the measure
            // before it, or five at the start.
            const CMeasure* previous = measure->GetPreviousMeasure();
            measure->SetLineCount(previous != nullptr ? previous->GetLineCount() : 5);
        } else {
            measure->SetLineCount(lines);
        }
        if (r + 1 < first + j) ++r;
    }
}

// Shares the gap between neighbouring staves between the right padding of the upper and the left
// padding of the lower. At 300 dpi, 60 pixels become 1828 units, 914 for each. The page's first
// stave takes the whole distance from the page top. Cursor 3 is used for the walk, so a selection
// held there is lost.
void CScoreBuilder::SetStaffSpacing() {
    ResetCursor(3);
    const CPageStave* previous = nullptr;
    CMeasure* previousMeasure = nullptr;
    const CSystem* previousColumn = nullptr;
    CMeasure* last = nullptr;
    const CPageStave* lastStave = nullptr;
    while (SelectSystem(3, kAdvance)) {
        while (SelectStaveInSystem(3, kAdvance)) {
            const CPageStave* stave = GetCursorStave(3);
            CMeasure* measure = GetCursorFirstMeasure(3);
            const int32_t gap = previous == nullptr ? stave->Rect().top : stave->Rect().top - previous->Rect().bottom;
            int32_t d = ToScore(gap);
            if (measure != nullptr) {
                CSystem* column = measure->GetSystem();
                // Overlapping staves give a negative gap. Padding is kept at 0 or more, so the
                // overlap goes to the column's extra space.
                if (d < 0) {
                    column->SetParam(CSystem::kParamExtraSpace, d);
                    d = 0;
                } else if (column != previousColumn) {
                    // Reset only when a new column is entered; doing it for later staves would
                    // wipe out an overlap just stored for the same column.
                    column->SetParam(CSystem::kParamExtraSpace, 0);
                }
                previousColumn = column;
            }
            if (previous != nullptr) {
                d /= 2;
                if (previousMeasure != nullptr) previousMeasure->SetParam(CMeasure::kParamRightPadding, d);
            }
            if (measure != nullptr) measure->SetParam(CMeasure::kParamLeftPadding, d);
            previous = stave;
            previousMeasure = measure;
            last = measure;
            lastStave = stave;
        }
    }
    // The last stave receives the rest of the page below it; FinishPage carves the bottom margin
    // out of this value.
    if (last != nullptr && lastStave != nullptr)
        last->SetParam(CMeasure::kParamRightPadding, m_format.height - ToScore(lastStave->Rect().bottom));
    ResetCursor(3);
}

// Null for the page's last system as well as for a column not in the list. Callers use the result
// as a stop mark and test separately for the end of the chain.
CSystem* CScoreBuilder::FirstColumnOfNextSystem(const CSystem* first) const {
    for (size_t i = 0; i + 1 < m_firstColumns.size(); ++i) {
        if (m_firstColumns[i] == first) return m_firstColumns[i + 1];
    }
    return nullptr;
}

// Finds the column of the cursor's system at x, in score units from the system's left edge, and
// the offset within it. With widths 3000 and 2000, an x of 3500 gives the second column and offset
// 500, and 3000 gives it with offset 0. An x past the end stays in the last column with an offset
// beyond its width, and a negative x gives a negative offset in the first.
CSystem* CScoreBuilder::FindColumnAt(int c, int32_t x, int32_t& offset) const {
    offset = 0;
    const int32_t system = GetCursorSystemIndex(c);
    if (system < 0 || size_t(system) >= m_firstColumns.size()) return nullptr;
    CSystem* column = m_firstColumns[size_t(system)];
    const CSystem* stop = FirstColumnOfNextSystem(column);
    int64_t sum = 0;
    while (column != nullptr && x >= sum + column->GetNominalWidth()) {
        CSystem* next = column->GetNextSystem();
        if (next == nullptr || next == stop) break;
        sum += column->GetNominalWidth();
        column = next;
    }
    offset = int32_t(x - sum);
    return column;
}

// Counts marked measures only, because the cursor numbers the staves on the page, not those of the
// part. If measure 0 is hidden, stave 0 of the cursor maps to measure 1.
CMeasure* CScoreBuilder::MeasureOfCursorStave(CSystem* column, int c) const {
    if (column == nullptr) return nullptr;
    const int32_t wanted = GetCursorStaveInSystem(c);
    if (wanted < 0) return nullptr;
    int32_t n = 0;
    for (int32_t i = 0; i < column->GetMeasureCount(); ++i) {
        CMeasure* measure = column->GetMeasure(i);
        if (measure == nullptr || !HasPageMark(measure)) continue;
        if (n == wanted) return measure;
        ++n;
    }
    return nullptr;
}

CMeasure* CScoreBuilder::FindMeasureAt(int c, int32_t x, int32_t& offset) const {
    const CPageSystem* system = GetCursorSystem(c);
    if (system == nullptr) return nullptr;
    // Here x is a position on the page in score units, so the system's left edge is taken off.
    // BarlineAt instead takes pixels already counted from that edge.
    CSystem* column = FindColumnAt(c, x - ToScore(system->Rect().left), offset);
    return MeasureOfCursorStave(column, c);
}

// Returns the barline at x, splitting the column there if x is not near one of its ends. Near
// means closer than half the height of the system's first stave: 40 pixels at 300 dpi give a
// margin of 609 units. Positions before the system or past its end therefore give the existing
// opening or closing barline.
CBarlineChunk* CScoreBuilder::BarlineAt(int c, int32_t x) {
    int32_t offset = 0;
    CSystem* column = FindColumnAt(c, ToScore(x), offset);
    const CPageSystem* system = GetCursorSystem(c);
    if (column == nullptr || system == nullptr || system->StaveCount() == 0) return nullptr;
    const TPageRect& firstStave = system->Stave(0)->Rect();
    const int32_t margin = ToScore((int32_t(firstStave.bottom) - firstStave.top) / 2);
    const int32_t width = column->GetNominalWidth();
    if (offset < margin) return column->GetBarline(true);
    if (width - offset < margin) return column->GetBarline(false);

    CSystemManager* manager = column->GetSystemManager();
    const uint32_t barlineId = NextId();
    const uint32_t columnId = NextId();
    const int32_t index = column->GetIndex() + 1;
    // The new column is not entered in m_firstColumns, since it continues the same page system;
    // that list has to keep one entry per system.
    CSystem* added = manager->InsertSystemAt(columnId, barlineId, index, true);
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        CMeasure* measure = manager->CreateMeasure(index, s, m_transaction.get(), m_idCounter);
        const CMeasure* old = column->GetMeasure(s);
        if (measure == nullptr || old == nullptr) continue;
        // Both halves lie on the same staves, so the new measure needs the same vertical spacing
        // as the old one.
        for (int32_t p : {CMeasure::kParamLeftPadding, CMeasure::kParamRightPadding, CMeasure::kParamStartMargin})
            measure->SetParam(p, old->GetParam(p));
        measure->SetLineCount(old->GetLineCount());
        TMeasureExtraRecord rect = old->GetRecogRect();
        // The pixel rectangle is cut in the same proportion as the width. For 100 to 500 with
        // offset 2000 of 8000, the split is at 200: the old measure keeps 100 to 200 and the new
        // one takes 200 to 500.
        const int32_t split = rect.left + int32_t(int64_t(rect.right - rect.left) * offset / width);
        TMeasureExtraRecord kept = rect;
        kept.right = split;
        const_cast<CMeasure*>(old)->SetRecogRectRaw(kept);
        rect.left = split;
        measure->SetRecogRectRaw(rect);
    }
    // The columns of one page system stay on one line.
    if (CBarlineChunk* between = added->GetBarline(true)) between->SetParam(CBarlineChunk::kParamPageLayout, kJoined);
    // The two widths add up to the old one, so positions found by FindColumnAt further along the
    // system stay put.
    added->SetWidth(width - offset);
    column->SetWidth(offset);
    // Cursor lookups in the new column depend on these marks. They must number as many as the page
    // system has staves.
    MarkPageMeasures(added, int32_t(system->StaveCount()));
    return added->GetBarline(true);
}

// Merges the last column of the cursor's system into the one before it, provided that column opens
// near x, by the same margin as in BarlineAt. Here too x is in pixels from the system's left edge.
// It returns false when nothing was joined.
bool CScoreBuilder::JoinLastColumn(int c, int32_t x) {
    const int32_t system = GetCursorSystemIndex(c);
    const CPageSystem* page = GetCursorSystem(c);
    if (system < 0 || size_t(system) >= m_firstColumns.size() || page == nullptr || page->StaveCount() == 0)
        return false;
    CSystem* column = m_firstColumns[size_t(system)];
    const CSystem* stop = FirstColumnOfNextSystem(column);
    CSystem* previous = nullptr;
    int64_t start = 0;
    // Stops at the next system's first column, since the columns of the whole part form one chain.
    // Afterwards start is the left edge of the last column and previous is its neighbour.
    while (column->GetNextSystem() != nullptr && column->GetNextSystem() != stop) {
        start += column->GetNominalWidth();
        previous = column;
        column = column->GetNextSystem();
    }
    // Only a column that the barline at x opened.
    const TPageRect& firstStave = page->Stave(0)->Rect();
    const int32_t margin = ToScore((int32_t(firstStave.bottom) - firstStave.top) / 2);
    if (std::abs(start - ToScore(x)) >= margin) return false;
    CSystemManager* manager = column->GetSystemManager();
    CBarlineChunk* between = column->GetBarline(true);
    CBarlineChunk* end = column->GetBarline(false);
    // A system with a single column leaves previous null, so there is nothing to join.
    if (previous == nullptr || manager == nullptr || between == nullptr || end == nullptr) return false;
    // Read before the column is removed; the closing barline takes on this kind once the join has
    // succeeded.
    const int32_t kind = between->GetParam(CBarlineChunk::kParamKind);
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        CMeasure* kept = previous->GetMeasure(s);
        const CMeasure* gone = column->GetMeasure(s);
        if (kept == nullptr || gone == nullptr) continue;
        TMeasureExtraRecord rect = kept->GetRecogRect();
        rect.right = gone->GetRecogRect().right;
        kept->SetRecogRectRaw(rect);
    }
    // Done while the column is still in place, because its width is needed; the system keeps its
    // total length.
    previous->SetWidth(previous->GetNominalWidth() + column->GetNominalWidth());
    std::vector<uint32_t> removed;
    const std::unique_ptr<CSystem> gone = manager->RemoveSystem(column, true, &removed);
    if (!gone) return false;
    end->SetParam(CBarlineChunk::kParamKind, kind);
    return true;
}

// Moves space from indents and paddings into the page's margins, then records the format. The
// model is dropped first, so cursors no longer reach staves, but m_firstColumns stays filled until
// the next BeginPage.
void CScoreBuilder::FinishPage() {
    m_model.reset();
    if (!m_firstColumns.empty()) {
        int32_t left = 0x7FFFFFFF, right = 0x7FFFFFFF;
        for (const CSystem* column : m_firstColumns) {
            left = std::min(left, column->GetParam(CSystem::kParamLeftIndent));
            right = std::min(right, column->GetParam(CSystem::kParamRightIndent));
        }
        // The smallest indent becomes the margin and the systems keep what exceeds it. Left
        // indents of 1000 and 1400 give a margin of 1000 and leave 0 and 400.
        m_format.leftMargin = left;
        m_format.rightMargin = right;
        for (CSystem* column : m_firstColumns) {
            column->SetParam(CSystem::kParamLeftIndent, column->GetParam(CSystem::kParamLeftIndent) - left);
            column->SetParam(CSystem::kParamPartNameOffset, kIndentBase - left);
            column->SetParam(CSystem::kParamRightIndent, column->GetParam(CSystem::kParamRightIndent) - right);
        }
        // Gives the column's first or last marked measure, top or bottom stave of that system on
        // the page; hidden staves carry no page spacing.
        const auto pageMeasure = [this](CSystem* column, bool firstOne) -> CMeasure* {
            CMeasure* found = nullptr;
            for (int32_t i = 0; i < column->GetMeasureCount(); ++i) {
                CMeasure* measure = column->GetMeasure(i);
                if (measure == nullptr || !HasPageMark(measure)) continue;
                if (firstOne) return measure;
                found = measure;
            }
            return found;
        };
        if (CMeasure* top = pageMeasure(m_firstColumns.front(), true)) {
            const int32_t above = top->GetParam(CMeasure::kParamLeftPadding);
            // The margin is capped and the rest remains padding, so the stave keeps its height on
            // the page: 8000 units above split into 6858 and 1142.
            const int32_t t = std::min(above, kMaxMargin);
            m_format.topMargin = t;
            top->SetParam(CMeasure::kParamLeftPadding, above - t);
        }
        if (CMeasure* bottom = pageMeasure(m_firstColumns.back(), false)) {
            const int32_t below = bottom->GetParam(CMeasure::kParamRightPadding);
            // Four line spaces, the height of a five-line stave, are held back as padding before
            // the margin is taken. With h at 1200, 9000 units below give a margin of 6858, and
            // 5000 give 3800. If less than h is available, the margin is 0.
            const int32_t h = 4 * bottom->GetParam(CMeasure::kParamStartMargin);
            const int32_t b = std::max(std::min(h + kMaxMargin, below) - h, 0);
            m_format.bottomMargin = b;
            bottom->SetParam(CMeasure::kParamRightPadding, below - b);
        }
    }
    if (m_part != nullptr) m_part->GetPageTemplates().AddRecognizedPage(m_format);
    ++m_statistics.pages;
}

bool CScoreBuilder::IsFirstColumnOfPageSystem(const CSystem* column) const {
    return std::find(m_firstColumns.begin(), m_firstColumns.end(), column) != m_firstColumns.end();
}

bool CScoreBuilder::IsInFirstColumn(const CMeasure* measure) const {
    return measure != nullptr && IsFirstColumnOfPageSystem(measure->GetSystem());
}

// Visibility is the page mark itself, so hiding or showing a measure while a page is being built
// changes which stave it answers to.
bool CScoreBuilder::HasPageMark(const CMeasure* measure) const { return measure != nullptr && measure->IsVisible(); }

int32_t CScoreBuilder::ContentStart(const CMeasure* measure) const {
    const auto found = m_contentStarts.find(measure);
    return found != m_contentStarts.end() ? found->second : 0;
}

// The start can only grow. A measure seen for the first time begins at 0, so a negative offset
// leaves it there.
void CScoreBuilder::RaiseContentStart(const CMeasure* measure, int32_t offset) {
    int32_t& start = m_contentStarts[measure];
    start = std::max(start, offset);
}

// Scales an offset to 32768 parts of the space between the content start and the column's end.
// With width 5000, start 1000 and offset 3000 the result is 16384. An offset before the content
// start gives a negative value, and an empty span gives 0.
int32_t CScoreBuilder::PositionIn(const CMeasure* measure, int32_t offset) const {
    const int32_t start = ContentStart(measure);
    const int32_t span = measure->GetSystemNominalWidth() - start;
    if (span == 0) return 0;
    return int32_t(double(offset - start) * 32768.0 / double(span));
}

// ----- cursors -----

void CScoreBuilder::ResetCursor(int c) { m_cursors[c] = {}; }

void CScoreBuilder::ResetCursorStave(int c) { m_cursors[c].stave = -1; }

void CScoreBuilder::CopyCursor(int a, int b) { m_cursors[b] = m_cursors[a]; }

// Choosing a system clears the stave, so an inner loop with kAdvance begins at its first stave.
// Failure resets the whole cursor, as ResetCursor does, so a finished loop leaves no system
// selected.
int CScoreBuilder::SelectSystem(int c, int32_t i) {
    TCursor& cursor = m_cursors[c];
    const int32_t index = i == kAdvance ? cursor.system + 1 : i;
    if (m_model != nullptr && index >= 0 && size_t(index) < m_model->SystemCount()) {
        cursor.system = index;
        cursor.stave = -1;
        return 1;
    }
    cursor = {};
    return 0;
}

int CScoreBuilder::SelectStaveInSystem(int c, int32_t j) {
    TCursor& cursor = m_cursors[c];
    const CPageSystem* system = GetCursorSystem(c);
    // Here -1 means one stave back, not the last stave. Stepping off either end clears the stave
    // but keeps the system.
    const int32_t index = j == kAdvance ? cursor.stave + 1 : j == -1 ? cursor.stave - 1 : j;
    if (system != nullptr && index >= 0 && size_t(index) < system->StaveCount()) {
        cursor.stave = index;
        return 1;
    }
    cursor.stave = -1;
    return 0;
}

// Takes a page-wide position: with systems of two and three staves, 3 selects stave 1 of system 1.
// Unlike the two functions above, a failure leaves the cursor as it was.
bool CScoreBuilder::SelectStave(int c, int32_t k) {
    if (m_model == nullptr || k < 0) return false;
    int32_t before = 0;
    for (size_t s = 0; s < m_model->SystemCount(); ++s) {
        const int32_t count = int32_t(m_model->System(s)->StaveCount());
        if (k < before + count) {
            m_cursors[c] = {int32_t(s), k - before};
            return true;
        }
        before += count;
    }
    return false;
}

// On a page without staves the model answers 0, which SelectStave then rejects, so the result is
// false.
bool CScoreBuilder::SelectNearestStave(int c, int32_t y) {
    return m_model != nullptr && SelectStave(c, m_model->FindNearestStave(y));
}

// If no ordinary stave reaches below y, the model gives the page's last stave, so a true result
// does not prove that the stave is under y.
bool CScoreBuilder::SelectStaveUnder(int c, int32_t y) {
    return m_model != nullptr && SelectStave(c, m_model->FindStaveUnder(y));
}

bool CScoreBuilder::SelectStaveOver(int c, int32_t y) {
    if (m_model == nullptr) return false;
    const int32_t k = m_model->FindStaveOver(y);
    // No stave over y leaves the cursor untouched, so callers must check the result before reading
    // the cursor.
    if (k == -1) return false;
    SelectStave(c, k);
    return true;
}

bool CScoreBuilder::SelectSystemTopStaveUnder(int c, int32_t y) {
    if (m_model == nullptr) return false;
    const int32_t k = m_model->FindSystemTopStaveUnder(y);
    // This also covers the case where the next stave below y exists but does not head its system.
    if (k == -1) return false;
    SelectStave(c, k);
    return true;
}

int32_t CScoreBuilder::GetSystemCount() const { return m_model != nullptr ? int32_t(m_model->SystemCount()) : 0; }

int32_t CScoreBuilder::GetSystemStaveCount(int c) const {
    const CPageSystem* system = GetCursorSystem(c);
    return system != nullptr ? int32_t(system->StaveCount()) : 0;
}

CPageSystem* CScoreBuilder::GetCursorSystem(int c) const {
    const int32_t index = m_cursors[c].system;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    return m_model != nullptr && index >= 0 ? m_model->System(size_t(index)) : nullptr;
}

CPageStave* CScoreBuilder::GetCursorStave(int c) const {
    const CPageSystem* system = GetCursorSystem(c);
    const int32_t index = m_cursors[c].stave;
    return system != nullptr && index >= 0 ? system->Stave(size_t(index)) : nullptr;
}

int32_t CScoreBuilder::GetCursorStaveIndex(int c) const {
    const CPageStave* stave = GetCursorStave(c);
    return stave != nullptr ? stave->Index() : -1;
}

int32_t CScoreBuilder::GetCursorStaveInSystem(int c) const { return m_cursors[c].stave; }

int32_t CScoreBuilder::GetCursorSystemIndex(int c) const { return m_cursors[c].system; }

// Gives the measure in the first column of the system, even after BarlineAt has split it;
// FindMeasureAt reaches the later columns. It works from m_firstColumns and the page marks,
// without the page model.
CMeasure* CScoreBuilder::GetCursorFirstMeasure(int c) const {
    const int32_t system = m_cursors[c].system;
    if (system < 0 || size_t(system) >= m_firstColumns.size()) return nullptr;
    return MeasureOfCursorStave(m_firstColumns[size_t(system)], c);
}

CStaff* CScoreBuilder::GetCursorStaff(int c) const {
    CMeasure* measure = GetCursorFirstMeasure(c);
    return measure != nullptr ? measure->GetStaff() : nullptr;
}
