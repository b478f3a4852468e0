// Spanners drawn over the selection with a band tool.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/SelectionSet.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/ChunkListManager.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8Chunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunk.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/HarpinChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongPedalChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/SlurChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"

// How a band spanner of one kind goes over the selection.
struct TBandSpannerKind {
    // Where the spanner stands: on the side the band chooses at the offsets, at the notes of its
    // ends (the slur), or always above.
    enum TSide { kBandSide, kAtNotes, kAbove };
    uint32_t tag = 0;
    int32_t kind = 0;
    int32_t step = 0;
    // A list of vertical events instead of stems.
    bool events = false;
    int32_t minimum = 1;
    // The selection's common voice is the spanner's.
    bool voice = true;
    // Distances of the base from the group below and above it, in 1/256 staff steps.
    int32_t below = 0;
    int32_t above = 0;
    TSide side = kBandSide;
};

namespace {

// The highest base a spanner placed below may take and the lowest one above may take.
constexpr int32_t kHighestBelow = 0x87FFA00;
constexpr int32_t kLowestAbove = 0x8800E00;
constexpr int32_t kToolHairpinDecrescendo = 16505;
constexpr int32_t kToolCrescendoWordDown = 16507;
constexpr int32_t kToolDecelerando = 16552;
constexpr int32_t kToolArpeggio = 16556;
// The fine-pitch selector of a point's height on the staff.
constexpr int32_t kFineSelector = 0x8000000;
// Fine pitches of the current staff: its bottom line and one staff step.
constexpr int32_t kBottomLine = 0x8800000;
constexpr int32_t kStep = 256;

constexpr int kTupletTools[] = {CTupletChunkData::kToolDuplet,     CTupletChunkData::kToolTriplet,
                                CTupletChunkData::kToolQuadruplet, CTupletChunkData::kToolQuintuplet,
                                CTupletChunkData::kToolSextuplet,  CTupletChunkData::kToolSeptuplet,
                                CTupletChunkData::kToolCustom};

// The band tools that put a spanner by the common frame, with the spanner each puts.
struct TBandTool {
    int tool;
    TBandSpannerKind kind;
};

constexpr TBandTool kBandTools[] = {
    {CSlurChunk::kToolLegato,
     {.tag = CSlurChunkData::kTag, .step = kStepInsertLegato, .minimum = 2, .side = TBandSpannerKind::kAtNotes}},
    {CHarpinChunk::kToolCrescendo,
     {.tag = CHairpinChunkData::kTag, .kind = 1, .step = kStepInsertCrescendo, .minimum = 2, .below = 1280, .above = 1280}},
    {kToolHairpinDecrescendo,
     {.tag = CHairpinChunkData::kTag, .kind = 2, .step = kStepInsertDecrescendo, .minimum = 2, .below = 1280, .above = 1280}},
    {CCrescendoChunk::kToolCrescendoWord,
     {.tag = CCrescendoChunkData::kTag, .kind = 1, .step = kStepInsertCrescendo, .minimum = 2, .below = 768, .above = 768}},
    {kToolCrescendoWordDown,
     {.tag = CCrescendoChunkData::kTag, .kind = 2, .step = kStepInsertDecrescendo, .minimum = 2, .below = 768, .above = 768}},
    // A change of tempo is the whole staff's, whatever voice was selected.
    {kToolRitenuto,
     {.tag = CAccelerandoChunkData::kTag, .kind = CAccelerandoChunkData::kRitenuto, .step = kStepInsertRitenuto,
      .events = true, .voice = false, .below = 768, .above = 768}},
    {kToolAccelerando,
     {.tag = CAccelerandoChunkData::kTag, .kind = CAccelerandoChunkData::kAccelerando, .step = kStepInsertAccelerando,
      .events = true, .voice = false, .below = 768, .above = 768}},
    {kToolDecelerando,
     {.tag = CAccelerandoChunkData::kTag, .kind = CAccelerandoChunkData::kDecelerando, .step = kStepInsertDecelerando,
      .events = true, .voice = false, .below = 768, .above = 768}},
    {CAll8Chunk::kToolAlta,
     {.tag = CAll8ChunkData::kTag, .kind = CAll8ChunkData::kAlta, .step = kStepInsertOttavaAlta, .below = 1280, .above = 768}},
    {CAll8Chunk::kToolBassa,
     {.tag = CAll8ChunkData::kTag, .kind = CAll8ChunkData::kBassa, .step = kStepInsertOttavaBassa, .below = 1280,
      .above = 768}},
    {CTrillChunk::kToolTrill,
     {.tag = CTrillChunkData::kTag, .step = kStepInsertTrill, .above = 768, .side = TBandSpannerKind::kAbove}},
};

// The spanner a band tool puts when it is of the tag's kind; null for any other tool.
const TBandSpannerKind* BandKindOf(int tool, uint32_t tag) {
    for (const TBandTool& band : kBandTools) {
        if (band.tool == tool) return band.kind.tag == tag ? &band.kind : nullptr;
    }
    return nullptr;
}

struct TTupletNumbers {
    int32_t division = 0;
    int32_t value = 0;
    std::string label;
};

// The numbers and label a tuplet tool puts; a division of 0 for any other tool.
TTupletNumbers TupletNumbersOf(int tool) {
    switch (tool) {
    case CTupletChunkData::kToolDuplet: return {2, 3, "2"};
    case CTupletChunkData::kToolTriplet: return {3, 2, "3"};
    case CTupletChunkData::kToolQuadruplet: return {4, 3, "4"};
    case CTupletChunkData::kToolQuintuplet: return {5, 4, "5"};
    case CTupletChunkData::kToolSextuplet: return {6, 4, "6"};
    case CTupletChunkData::kToolSeptuplet: return {7, 4, "7"};
    case CTupletChunkData::kToolCustom: {
        const auto& custom = g_PaletteManager.GetCustomToolValues();
        TTupletNumbers numbers{custom[3], custom[4], {}};
        char text[32];
        std::snprintf(text, sizeof text, "%i:%i", int(numbers.division), int(numbers.value));
        numbers.label = text;
        return numbers;
    }
    default: return {};
    }
}

// The chunks of a selection, in its order.
CChunkListManager::TList SelectedChunks(const CSelectionSet& selection) {
    CChunkListManager::TList chunks;
    for (const TChunkHitRect* hit : selection.GetChunks()) {
        if (hit != nullptr && hit->chunk != nullptr) chunks.push_back(hit->chunk);
    }
    return chunks;
}

// The list takes the selection's chunks of its kind on the staff, sorted; false when the selection is
// empty or fewer than the minimum are taken or lie on the staff.
bool CollectSelection(const CSelectionSet& selection, const CStaff* staff, CChunkListManager& list, int32_t minimum) {
    if (staff == nullptr || selection.GetChunks().empty()) return false;
    if (list.Collect(SelectedChunks(selection)) < minimum || list.KeepStaff(staff) < minimum) return false;
    list.Sort();
    return true;
}

// The measure of a listed stem or vertical event and its event's position.
struct TPlace {
    CMeasure* measure = nullptr;
    int32_t position = 0;
};

TPlace PlaceOf(CChunk* chunk) {
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) return {event->GetMeasure(), event->GetPosition()};
    auto* rhythmic = dynamic_cast<CDurationChunk*>(chunk);
    const CVerticalEventChunk* event = rhythmic != nullptr ? rhythmic->GetVerticalEvent() : nullptr;
    if (event == nullptr) return {};
    return {rhythmic->GetMeasure(), event->GetPosition()};
}

// How far the text and line of a spanner placed by its base reach above and below it, in fine
// pitch (its words stand on the base), and the room kept between two stacked ones.
constexpr int32_t kReachUp = 7 * kStep / 2;
constexpr int32_t kReachDown = kStep;
constexpr int32_t kStackGap = kStep / 2;

// Whether the spanner stands where its base puts it, words and lines, rather than at its notes.
bool StandsAtItsBase(const CLongChunkData& spanner) {
    switch (spanner.GetTag()) {
    case CAccelerandoChunkData::kTag:
    case CAll8ChunkData::kTag:
    case CTrillChunkData::kTag:
    case CCrescendoChunkData::kTag:
    case CHairpinChunkData::kTag: return true;
    default: return false;
    }
}

// The base moved away from the staff past every spanner drawn on the entry over the same stretch as
// the selection, so that a spanner put where another stands stacks beyond it instead of covering
// its words and line.
int32_t ClearOfDrawnSpanners(const CLayoutStaffEntry& entry, const CSelectionSet& selection, int32_t base,
                             bool above) {
    int32_t left = INT32_MAX;
    int32_t right = INT32_MIN;
    for (const TChunkHitRect* hit : selection.GetChunks()) {
        if (hit == nullptr || hit->owner != &entry) continue;
        left = std::min(left, hit->left);
        right = std::max(right, hit->right);
    }
    if (left > right) return base;
    struct TReach {
        int32_t low;
        int32_t high;
    };
    std::vector<TReach> drawn;
    for (const int32_t index : entry.GetChunkRecords()) {
        const TChunkHitRect* rect = entry.GetChunkHitRect(index);
        const auto* segment = rect != nullptr ? dynamic_cast<const CLongChunk*>(rect->chunk) : nullptr;
        if (segment == nullptr || rect->right <= left || rect->left >= right) continue;
        TReach reach{std::min(rect->top, rect->bottom), std::max(rect->top, rect->bottom)};
        // Its words may stand out of the rectangle that takes hold of it.
        if (const CLongChunkData* data = segment->GetLayoutData(); data != nullptr && StandsAtItsBase(*data)) {
            reach.low = std::min(reach.low, data->GetBasePosition() - kReachDown);
            reach.high = std::max(reach.high, data->GetBasePosition() + kReachUp);
        }
        drawn.push_back(reach);
    }
    // Each move goes past one more of them: at most as many rounds as there are.
    for (size_t round = 0; round <= drawn.size(); ++round) {
        const auto clash = std::find_if(drawn.begin(), drawn.end(), [base](const TReach& reach) {
            return reach.high + kStackGap > base - kReachDown && reach.low - kStackGap < base + kReachUp;
        });
        if (clash == drawn.end()) break;
        base = above ? clash->high + kStackGap + kReachDown : clash->low - kStackGap - kReachUp;
    }
    return base;
}

}  // namespace

void CScoreEditor::InsertSpannersOverSelection() {
    if (m_selection == nullptr) return;
    const bool hidden = g_PaletteManager.IsModeSet(CPaletteManager::EditShowHidden);
    const auto active = [](int tool) { return g_PaletteManager.IsToolActive(tool); };
    // In this order; an operation may replace the selection (the tuplet's offer), which ends the run.
    if (active(CSlurChunk::kToolLegato)) InsertSlurOverSelection(*m_selection, hidden);
    if (m_selection != nullptr && active(kToolArpeggio)) InsertArpeggioOverSelection(*m_selection);
    for (const int tool : {CHarpinChunk::kToolCrescendo, kToolHairpinDecrescendo}) {
        if (m_selection != nullptr && active(tool)) InsertHairpinOverSelection(*m_selection, tool, hidden);
    }
    for (const int tool : {CCrescendoChunk::kToolCrescendoWord, kToolCrescendoWordDown}) {
        if (m_selection != nullptr && active(tool)) InsertCrescendoOverSelection(*m_selection, tool, hidden);
    }
    for (const int tool : {kToolRitenuto, kToolAccelerando, kToolDecelerando}) {
        if (m_selection != nullptr && active(tool)) InsertAccelerandoOverSelection(*m_selection, tool, hidden);
    }
    for (const int tool : kTupletTools) {
        if (m_selection != nullptr && active(tool)) InsertTupletOverSelection(*m_selection, tool, hidden);
    }
    for (const int tool : {CAll8Chunk::kToolAlta, CAll8Chunk::kToolBassa}) {
        if (m_selection != nullptr && active(tool)) InsertOttavaOverSelection(*m_selection, tool, hidden);
    }
    if (m_selection != nullptr && active(CTrillChunk::kToolTrill)) InsertTrillOverSelection(*m_selection, hidden);
    for (const int tool : {CLongPedalChunk::kToolChanges, CLongPedalChunk::kToolBracket}) {
        if (m_selection != nullptr && active(tool)) InsertPedalOverSelection(*m_selection, tool, hidden);
    }
}

CLongChunkData* CScoreEditor::InsertBandSpanner(const CSelectionSet& selection, const TBandSpannerKind& kind,
                                                bool hidden) {
    CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    if (staff == nullptr || m_transaction == nullptr) return nullptr;
    CStemListManager stems;
    CVeListManager events;
    CChunkListManager& list = kind.events ? static_cast<CChunkListManager&>(events) : stems;
    if (!CollectSelection(selection, staff, list, kind.minimum)) return nullptr;
    // The anchors stand one position before the first selected event and one after the last.
    const TPlace first = PlaceOf(list.GetFirst());
    const TPlace last = PlaceOf(list.GetLast());
    if (first.measure == nullptr || last.measure == nullptr) return nullptr;
    const int32_t top = kind.events ? events.GetMaxTop() : stems.GetMaxTop();
    const int32_t bottom = kind.events ? events.GetMinBottom() : stems.GetMinBottom();

    m_transaction->Begin(kind.step);
    CLongChunkData* spanner = CLongChunkData::CreateWithAnchors(m_transaction, kind.tag, kind.kind, first.measure,
                                                                first.position - 1, last.measure, last.position + 1);
    if (spanner == nullptr) {
        m_transaction->Rollback();
        return nullptr;
    }
    const int voice = selection.CommonVoice();
    if (kind.voice && voice >= -1) spanner->ChangeVoice(m_transaction, voice);
    spanner->SetHidden(m_transaction, hidden);
    const CSelectionRect* band = selection.GetBand();
    const bool upward = band != nullptr && band->IsUpward();
    if (kind.side == TBandSpannerKind::kAtNotes) {
        if (auto* slur = dynamic_cast<CSlurChunkData*>(spanner)) slur->PlaceEndsAtNotes(m_transaction, upward);
    } else {
        // A band drawn upward puts the spanner below the group, any other band above it; the trill
        // stands above whatever the band.
        const bool below = kind.side == TBandSpannerKind::kBandSide && upward;
        const int32_t base =
            below ? std::min(bottom - kind.below, kHighestBelow) : std::max(top + kind.above, kLowestAbove);
        spanner->ChangeBasePosition(m_transaction, ClearOfDrawnSpanners(*m_staff, selection, base, !below));
    }
    m_transaction->Commit();
    // The slur laid its own segments out to find its notes.
    FinishSpannerStep(kind.side == TBandSpannerKind::kAtNotes ? nullptr : staff);
    return spanner;
}

void CScoreEditor::FinishSpannerStep(CStaff* rebuild) {
    if (rebuild != nullptr) rebuild->RebuildLongChunks();
    if (m_part != nullptr) m_part->UpdateLayout();
    SyncIfStale();
    UpdateAllViews();
}

bool CScoreEditor::InsertBandToolSpanner(const CSelectionSet& selection, int tool, uint32_t tag, bool hidden) {
    const TBandSpannerKind* kind = BandKindOf(tool, tag);
    return kind != nullptr && InsertBandSpanner(selection, *kind, hidden) != nullptr;
}

bool CScoreEditor::InsertSlurOverSelection(const CSelectionSet& selection, bool hidden) {
    return InsertBandToolSpanner(selection, CSlurChunk::kToolLegato, CSlurChunkData::kTag, hidden);
}

bool CScoreEditor::InsertHairpinOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    return InsertBandToolSpanner(selection, tool, CHairpinChunkData::kTag, hidden);
}

bool CScoreEditor::InsertCrescendoOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    // Any tool but the crescendo's puts the decrescendo words.
    const int words = tool == CCrescendoChunk::kToolCrescendoWord ? tool : kToolCrescendoWordDown;
    return InsertBandToolSpanner(selection, words, CCrescendoChunkData::kTag, hidden);
}

bool CScoreEditor::InsertAccelerandoOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    return InsertBandToolSpanner(selection, tool, CAccelerandoChunkData::kTag, hidden);
}

bool CScoreEditor::InsertTrillOverSelection(const CSelectionSet& selection, bool hidden) {
    return InsertBandToolSpanner(selection, CTrillChunk::kToolTrill, CTrillChunkData::kTag, hidden);
}

bool CScoreEditor::InsertArpeggioOverSelection(const CSelectionSet& selection) {
    SyncIfStale();
    CSystemManager* manager = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (manager == nullptr || m_transaction == nullptr || selection.GetChunks().empty()) return false;
    const CChunkListManager::TList chunks = SelectedChunks(selection);
    // The selected chord of a staff: its notes, sorted; false when the staff has no selected note.
    const auto chordOn = [&chunks](const CStaff* staff, CNoteChunkListManager& notes) {
        if (staff == nullptr || notes.Collect(chunks) < 1 || notes.KeepStaff(staff) < 1) return false;
        notes.Sort();
        return true;
    };
    int32_t first = 0;
    for (; first < manager->GetStaffCount(); ++first) {
        CNoteChunkListManager notes;
        if (chordOn(manager->GetStaff(first), notes)) break;
    }
    if (first == manager->GetStaffCount()) return false;

    m_transaction->Begin(kStepInsertArpeggio);
    const CSelectionRect* band = selection.GetBand();
    const int32_t arrow = band != nullptr && band->IsUpward() ? 0 : CArpeggioChunk::kArrowDown;
    CVerticalEventChunk* previousEvent = nullptr;
    CArpeggioChunk* previous = nullptr;
    for (int32_t i = first; i < manager->GetStaffCount(); ++i) {
        CNoteChunkListManager notes;
        if (!chordOn(manager->GetStaff(i), notes)) break;
        auto* note = static_cast<CNoteChunk*>(notes.GetFirst());
        CDurationChunk* stem = note->GetStem();
        CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
        if (event == nullptr || event->GetMeasure() == nullptr) break;
        notes.KeepVerticalEvent(event);
        // The chain's chords stand in one column at one position.
        if (previousEvent != nullptr && (previousEvent->GetMeasure()->GetSystem() != event->GetMeasure()->GetSystem() ||
                                         !previousEvent->AlignWith(m_transaction, event)))
            break;
        CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(m_transaction, event, arrow);
        if (arpeggio == nullptr) break;
        int32_t lowest = 0;
        int32_t highest = 0;
        notes.GetPitchRange(lowest, highest);
        arpeggio->SetPitchesUndoable(m_transaction, highest, lowest);
        if (previous != nullptr) previous->ConnectUndoable(m_transaction, arpeggio);
        previousEvent = event;
        previous = arpeggio;
    }
    m_transaction->Commit();
    FinishSpannerStep(nullptr);
    return previous != nullptr;
}

bool CScoreEditor::InsertPedalOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    const CSelectionRect* band = selection.GetBand();
    if (band == nullptr || m_staff == nullptr || m_transaction == nullptr) return false;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    CMeasure* startMeasure = MeasureAt(band->GetStart().x, startPosition);
    CMeasure* endMeasure = MeasureAt(band->GetEnd().x, endPosition);
    if (startMeasure == nullptr || endMeasure == nullptr) return false;
    // A click makes no line: it could be neither seen nor taken hold of.
    if (startMeasure == endMeasure && startPosition == endPosition) return false;
    m_painter.SetCurrentStaff(m_staff);
    const int32_t c = m_painter.YToPitchFine(band->GetStart().py, false, kFineSelector);
    const int32_t d = m_painter.YToPitchFine(band->GetEnd().py, false, kFineSelector);

    m_transaction->Begin(kStepInsertPedal);
    const int32_t kind =
        tool == CLongPedalChunk::kToolBracket ? CLongPedalChunkData::kKindBracket : CLongPedalChunkData::kKindChanges;
    CLongPedalChunkData* line = CLongPedalChunkData::CreatePedalLine(m_transaction, kind, startMeasure, startPosition,
                                                                     endMeasure, endPosition);
    if (line == nullptr) {
        m_transaction->Rollback();
        return false;
    }
    line->SetHidden(m_transaction, hidden);
    // The line stands at the lower corner and reaches up to the other.
    line->ChangeBasePosition(m_transaction, std::min(c, d));
    line->ChangeProperty(m_transaction, 0, std::abs(d - c));
    m_transaction->Commit();
    FinishSpannerStep(startMeasure->GetStaff());
    return true;
}

bool CScoreEditor::InsertPedalChange(const TChunkHitRect& touched, int32_t x) {
    auto* segment = dynamic_cast<CLongPedalChunk*>(touched.chunk);
    auto* line = segment != nullptr ? dynamic_cast<CLongPedalChunkData*>(segment->GetLayoutData()) : nullptr;
    if (line == nullptr || m_transaction == nullptr) return false;
    int32_t position = 0;
    CMeasure* measure = MeasureAt(x, position);
    if (measure == nullptr) return false;
    m_transaction->Begin(kStepInsertPedal);
    CLongPedalChunkData::InsertPedalStep(m_transaction, measure, position, line);
    m_transaction->Commit();
    FinishSpannerStep(nullptr);
    return true;
}

bool CScoreEditor::InsertTupletOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    const TTupletNumbers numbers = TupletNumbersOf(tool);
    if (numbers.division == 0) return false;
    CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    CDurationChunkListManager rhythm;
    if (m_transaction == nullptr || !CollectSelection(selection, staff, rhythm, 1)) return false;
    auto* first = static_cast<CDurationChunk*>(rhythm.GetFirst());
    auto* last = static_cast<CDurationChunk*>(rhythm.GetLast());
    const CVerticalEventChunk* firstEvent = first->GetVerticalEvent();
    const CVerticalEventChunk* lastEvent = last->GetVerticalEvent();
    CMeasure* measure = first->GetMeasure();
    // A tuplet never crosses a barline.
    if (firstEvent == nullptr || lastEvent == nullptr || measure == nullptr || last->GetMeasure() != measure) return false;

    m_transaction->Begin(kStepInsertTuplet);
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(m_transaction, measure, firstEvent->GetPosition() - 1,
                                                              measure, lastEvent->GetPosition() + 1);
    if (tuplet == nullptr) {
        m_transaction->Rollback();
        return false;
    }
    const int voice = selection.CommonVoice();
    if (voice >= -1) tuplet->ChangeVoice(m_transaction, voice);
    tuplet->SetHidden(m_transaction, hidden);
    int32_t height = 0;
    if (staff->IsPercussionStaff()) {
        const int32_t lines = measure->GetParam(CMeasure::kParamLineCount);
        height = voice != 0 ? kBottomLine - 7 * kStep : kBottomLine + (2 * lines + 5) * kStep;
    } else if (const CSelectionRect* band = selection.GetBand(); band != nullptr && band->IsUpward()) {
        height = std::min(rhythm.GetMinBottom() - 3 * kStep, kHighestBelow);
    } else {
        height = std::max(rhythm.GetMaxTop() + 3 * kStep, kLowestAbove);
    }
    tuplet->SetBracketHeightUndoable(m_transaction, 0, height);
    tuplet->SetBracketHeightUndoable(m_transaction, 1, height);
    tuplet->SetDataUndoable(m_transaction, numbers.division, numbers.value, numbers.label);
    SymbolEdits::TFollowUps followUps;
    followUps.autoBeam = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoBeaming);
    followUps.autoSpace = g_PaletteManager.IsModeSet(CPaletteManager::EditAutoSpacing);
    if (followUps.autoBeam) measure->AutoBeam(m_transaction);
    if (followUps.autoSpace && measure->GetSystem() != nullptr) measure->GetSystem()->RelayoutFrom(m_transaction);
    m_transaction->Commit();
    staff->RebuildLongChunks();
    if (m_part != nullptr) {
        m_part->ComputeVoiceTimes();
        m_part->UpdateLayout();
    }
    SyncIfStale();
    UpdateAllViews();

    // The same tuplet twice in a row over the same beamed rhythm: offered for every such group.
    tuplet->RebuildMembers();
    const std::string code = tuplet->GetRhythmSignature();
    if (m_tuplets.OnTupletInserted(code, tool, numbers.division, numbers.value, tuplet->CoversWholeBeam(true, nullptr))) {
        ClearSelection(true);
        if (m_score != nullptr &&
            SuggestAutoTuplets(m_transaction, *m_score, m_score->GetDocument(), code, numbers.division, numbers.value,
                               numbers.label)) {
            if (m_part != nullptr) m_part->UpdateLayout();
            EnsureSynced();
            UpdateAllViews();
        }
    }
    return true;
}

bool CScoreEditor::InsertOttavaOverSelection(const CSelectionSet& selection, int tool, bool hidden) {
    return InsertBandToolSpanner(selection, tool, CAll8ChunkData::kTag, hidden);
}
