// Walks that apply one change to every symbol of a kind in a measure, and the velocity and tempo
// compression over its events and tempo marks.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "edit/ProgramProperties.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/PitchGroupRecord.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/events/TempoChange.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VeBaseChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// ResetVelocities writes this value and also tests against it, so an event already at 85 is left
// alone.
constexpr int32_t kDefaultVelocity = 85;
constexpr int32_t kMaxVelocity = 127;
// The two tempo limits serve twice in CompressTempi: as the clamp range of the result and,
// swapped, as the starting values of the search for the slowest and fastest mark.
constexpr int32_t kSlowestTempo = 30;
constexpr int32_t kFastestTempo = 200;

// Gives the vertical events in list order as a separate vector of pointers. The walks below loop
// over that vector, so the set of events is fixed before the first one changes. The pointers stay
// owned elsewhere, and the list must hold no null entry because GetTag is called without a test.
std::vector<CVerticalEventChunk*> VerticalEventsOf(const CMeasure::TChunks& chunks) {
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() != kVerticalEventTag) continue;
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
    }
    return events;
}

// Same selection for a chunk type chosen by the caller. Both tests must pass: the tag has to match
// and the object has to be a T, so a T stored under another tag is not returned.
template <class T>
std::vector<T*> ChunksOf(const CMeasure::TChunks& chunks, uint32_t tag) {
    std::vector<T*> found;
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() != tag) continue;
        if (auto* typed = dynamic_cast<T*>(chunk)) found.push_back(typed);
    }
    return found;
}

// The stems of the events that report a preselected voice, preselected themselves, in list and
// slot order; taken before any of them changes.
std::vector<CStemChunk*> PreselectedStems(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<CStemChunk*> stems;
    for (CVerticalEventChunk* event : events) {
        if (!event->HasPreselectedVoice()) continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            // Rests are passed over even when preselected, since only the stem tag gets through;
            // empty slots are null.
            if (voice == nullptr || voice->GetTag() != kStemTag || !voice->IsPreselected()) continue;
            if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stems.push_back(stem);
        }
    }
    return stems;
}

// Opening and closing tags of five paired symbols. SelectVoices uses the answer to send these
// chunks to a voice test instead of selecting them outright.
bool IsSelectableAnchor(uint32_t tag) {
    static constexpr uint32_t kAnchors[] = {enf::Tag("al8["), enf::Tag("al8]"), enf::Tag("cre["), enf::Tag("cre]"),
                                            enf::Tag("dyn["), enf::Tag("dyn]"), enf::Tag("slu["), enf::Tag("slu]"),
                                            enf::Tag("tup["), enf::Tag("tup]")};
    return std::find(std::begin(kAnchors), std::end(kAnchors), tag) != std::end(kAnchors);
}

// value + factor * (middle - value) + 0.5, truncated toward zero, clamped.
int32_t PullToward(int32_t value, int32_t middle, double factor, int32_t low, int32_t high) {
    // Truncation applies to the shift, not to the sum, so the added half works differently in each
    // direction. With middle 80 and factor 0.5, value 60 gives 10.5, shift 10, result 70; value
    // 100 gives -9.5, shift -9, result 91. A value equal to the middle gives 0.5, shift 0, and
    // stays put.
    const int32_t moved = value + static_cast<int32_t>(std::trunc(factor * (middle - value) + 0.5));
    return std::clamp(moved, low, high);
}

}  // namespace

void CMeasure::ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps, int32_t staffs) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks))
        event->ShiftPreselectedVoices(transaction, steps, staffs);
}

void CMeasure::RelayoutVoices() {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) event->Restack();
}

// Does its own walk instead of using VerticalEventsOf, because chunks with the visitor tag are
// forwarded too and the cast goes to the base class CVeBaseChunk.
void CMeasure::ForwardToEvents(IChunkDrawer& drawer) const {
    for (const CMeasureChunk* chunk : m_chunks) {
        if (chunk->GetTag() != kVerticalEventTag && chunk->GetTag() != kVisitorTag) continue;
        if (const auto* event = dynamic_cast<const CVeBaseChunk*>(chunk)) event->ForwardToVoices(drawer, 0);
    }
}

// The measure hands itself to the drawer, which decides what to draw; DrawVerticalEvents is the
// separate call that passes the drawer on to the events' voices.
void CMeasure::Draw(IChunkDrawer& drawer, uint32_t flags) const { drawer.DrawMeasureStaff(*this, flags); }

void CMeasure::DrawVerticalEvents(IChunkDrawer& drawer) const { ForwardToEvents(drawer); }

void CMeasure::SetArpeggioStyle(CUndoTransaction* transaction, int32_t style) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        // Events without an arpeggio return null and are skipped; none is created here.
        if (CArpeggioChunk* arpeggio = event->GetArpeggio()) arpeggio->SetStyleUndoable(transaction, style);
    }
}

void CMeasure::SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice == nullptr) continue;
            // The two switches work independently: with both set, stems and rests change, and with
            // neither set the walk changes nothing.
            if ((stems && voice->GetTag() == kStemTag) || (rests && voice->GetTag() == kRestTag)) {
                voice->SetParamUndoable(transaction, param, value);
            }
        }
    }
}

void CMeasure::SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice == nullptr || voice->GetTag() != kStemTag || !voice->IsPreselected()) continue;
            // Follows the voice's own note chain, asking the voice for the successor of the
            // current note, so a note must still be in the chain after its parameter is set.
            for (CNoteChunk* note = voice->GetFirstNote(); note != nullptr; note = voice->GetNextNote(note)) {
                note->SetParam4Undoable(transaction, value);
            }
        }
    }
}

// Goes to the stems of all events, preselected or not. The model note is only passed through; the
// stem itself applies the comparison with it.
void CMeasure::SetNoteParam4Like(CUndoTransaction* transaction, const CNoteChunk* model, int32_t value) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice == nullptr || voice->GetTag() != kStemTag) continue;
            if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stem->SetHeadKindLike(transaction, model, value);
        }
    }
}

void CMeasure::ToggleParam5OfPreselectedStems(CUndoTransaction* transaction) {
    // The full list of stems exists before the first toggle, so a toggle cannot alter which stems
    // are visited.
    for (CStemChunk* stem : PreselectedStems(VerticalEventsOf(m_chunks))) {
        stem->TogglePartialBeamSide(transaction);
    }
}

void CMeasure::ResetPreselectedArticulations(CUndoTransaction* transaction) {
    for (CStemChunk* stem : PreselectedStems(VerticalEventsOf(m_chunks))) {
        // Built afresh for each stem from the current program properties, so the reset goes to the
        // configured defaults and not to an empty set.
        CArticulationSet defaults;
        defaults.Init(GetProgramProperties());
        stem->ChangeArticulationUndoable(transaction, defaults);
        // A deleted trill leaves the stem's list: work on a copy.
        const std::vector<CLongChunkData*> trills = stem->GetCoveringSpanners(CStemChunk::kTrillList);
        for (CLongChunkData* trill : trills) {
            // Deleting one trill may take others off the stem's list, so the live list is fetched
            // again on each round. The search compares pointers only and never dereferences a
            // copied entry, which may be gone by then; only a trill still listed is deleted.
            const std::vector<CLongChunkData*>& now = stem->GetCoveringSpanners(CStemChunk::kTrillList);
            if (std::find(now.begin(), now.end(), trill) != now.end()) trill->Delete(transaction, 0);
        }
    }
}

void CMeasure::SetPreselectedArticulation(CUndoTransaction* transaction, int32_t kind, bool on) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        if (event->HasPreselectedVoice()) event->SetMarkOfPreselected(transaction, kind, on);
    }
}

void CMeasure::RefreshVerticalEvents(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            if (CDurationChunk* voice = event->GetVoiceSlot(slot)) voice->RefreshLayout();
        }
    }
}

void CMeasure::PrepareVerticalEvents() {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            if (CDurationChunk* voice = event->GetVoiceSlot(slot)) voice->RefreshMidiKeys();
        }
    }
}

void CMeasure::SwapPreselectedVoices(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        if (event->HasPreselectedVoice()) event->SwapVoiceOrderOfPreselected(transaction);
    }
}

// The voice is a zero-based slot, from 0 to kVoices - 1; any other number is ignored.
void CMeasure::HideVoice(CUndoTransaction* transaction, int32_t voice, bool hidden) {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoices) return;
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        CDurationChunk* chunk = event->GetVoiceSlot(voice);
        // Only a voice whose state differs is touched, so repeating the call with the same value
        // requests no further undoable change.
        if (chunk != nullptr && chunk->IsHidden() != hidden) chunk->HideUndoable(transaction, hidden);
    }
}

void CMeasure::FlipStemsOfVoices2And4(CUndoTransaction* transaction) {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        // Slots count from zero, so 1 and 3 are voices 2 and 4. Rests and empty slots in them are
        // skipped.
        for (int32_t slot : {1, 3}) {
            CDurationChunk* voice = event->GetVoiceSlot(slot);
            if (voice != nullptr && voice->GetTag() == kStemTag) voice->FlipStemUndoable(transaction, true);
        }
    }
}

void CMeasure::ConvertNotesForStaff(CUndoTransaction* transaction) {
    // A measure without a staff counts as not tablature. The events are called in both cases, with
    // false meaning conversion for an ordinary staff.
    const bool tablature = m_staff != nullptr && m_staff->IsTablatureStaff();
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks))
        event->ConvertForTablature(transaction, tablature);
}

// Sorts the chunks into three groups: paired anchors are tested against the voices, vertical
// events select within their own voices, and the rest are selected whole. With voicesOnly set, the
// first and last groups are left as they are. deselectOthers reaches the vertical events only.
void CMeasure::SelectVoices(const int32_t* voices, int32_t count, bool deselectOthers, bool voicesOnly) {
    // A negative count is taken as zero here, giving an empty list of slots.
    const std::vector<int32_t> slots(voices, voices + std::max(count, 0));
    for (CMeasureChunk* chunk : m_chunks) {
        if (IsSelectableAnchor(chunk->GetTag())) {
            auto* anchor = dynamic_cast<CLongChunkEnd*>(chunk);
            // The voicesOnly test sits inside this branch, so a skipped anchor does not fall
            // through to the last branch and get selected regardless of its voice.
            if (anchor != nullptr && !voicesOnly) anchor->SelectIfVoice(voices, count);
        } else if (chunk->GetTag() == kVerticalEventTag) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) event->SelectVoices(slots, deselectOthers);
        } else if (!voicesOnly) {
            chunk->SetSelected(true);
        }
    }
    // The key signature has its own pointer beside the chunk list and may be null. It is selected
    // whether or not voicesOnly is set.
    if (m_keySignature != nullptr) m_keySignature->SetSelected(true);
}

// Appends one record per vertical event, in list order, and does not clear the vector, so records
// from several measures can be gathered in one.
void CMeasure::CollectEventLayoutRecords(std::vector<TPitchGroupRecord>& records) const {
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks))
        records.push_back(TPitchGroupRecord::Build(event));
}

// The caller supplies at least 256 bytes. Entries are set to 1 and never cleared, so the array
// should be zeroed once beforehand and can then collect keys over several measures.
void CMeasure::MarkUsedDrumKeys(uint8_t* flags) const {
    if (flags == nullptr) return;
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        for (const TPitchGroup& group : TPitchGroupRecord::Build(event).groups) {
            // Keys outside 0 to 255 are dropped to keep the write inside the array: 38 sets
            // flags[38], while -1 and 256 set nothing.
            if (group.key >= 0 && group.key < 256) flags[group.key] = 1;
        }
    }
}

void CMeasure::SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind) {
    for (CDynaSymbolChunk* mark : ChunksOf<CDynaSymbolChunk>(m_chunks, CDynaSymbolChunk::kTag)) {
        if (mark->GetKind() == kind) mark->SetVolumeUndoable(transaction, volume);
    }
}

void CMeasure::SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind) {
    for (CTempoSymbolChunk* word : ChunksOf<CTempoSymbolChunk>(m_chunks, CTempoSymbolChunk::kTag)) {
        if (word->GetKind() == kind) word->ChangeTempoUndoable(transaction, tempo);
    }
}

void CMeasure::RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style) {
    for (CTextChunk* text : ChunksOf<CTextChunk>(m_chunks, kTextTag)) {
        // Gives the text its own content again, so the setter runs although nothing in the data
        // differs. The explicit copy keeps the argument separate from the data being replaced.
        if (text->GetText().GetStyle() == style) text->SetTextUndoable(transaction, CTextData(text->GetText()));
    }
}

void CMeasure::SetStyleOfPreselectedTexts(CUndoTransaction* transaction, int32_t style) {
    for (CTextChunk* text : ChunksOf<CTextChunk>(m_chunks, kTextTag)) {
        // Texts that already have the style are skipped, so no undoable change is requested for
        // them.
        if (!text->IsPreselected() || text->GetText().GetStyle() == style) continue;
        CTextData data = text->GetText();
        data.SetStyle(style);
        text->SetTextUndoable(transaction, data);
    }
}

// Covers the three places that hold this state: the chunks, the key signature with its separate
// pointer, and the measure itself.
void CMeasure::ClearPreselection() {
    for (CMeasureChunk* chunk : m_chunks) chunk->ClearPreselected();
    if (m_keySignature != nullptr) m_keySignature->ClearPreselected();
    ClearFlagA();
}

void CMeasure::ClearMarks() {
    for (CMeasureChunk* chunk : m_chunks) chunk->ClearMark();
    if (m_keySignature != nullptr) m_keySignature->ClearMarked();
    ClearFlagB();
}

bool CMeasure::CompressVelocities(CUndoTransaction* transaction, double factor) {
    // Written as a negated range test so that NaN is refused along with 0, 1 and anything outside
    // them.
    if (!(factor > 0.0 && factor < 1.0)) return false;
    const std::vector<CVerticalEventChunk*> events = VerticalEventsOf(m_chunks);
    // The extremes start reversed, so a measure without events ends with lo 127 above hi 0 and
    // returns false below.
    int32_t lo = kMaxVelocity;
    int32_t hi = 0;
    for (const CVerticalEventChunk* event : events) {
        lo = std::min(lo, event->GetAverageVelocity());
        hi = std::max(hi, event->GetAverageVelocity());
    }
    if (lo >= hi) return false;
    // Midpoint of the two extremes, not the mean of all events; integer division drops a half, so
    // 60 and 101 give 80. It is fixed before any event changes, so the order of events does not
    // affect the result.
    const int32_t middle = (lo + hi) / 2;
    bool changed = false;
    for (CVerticalEventChunk* event : events) {
        const int32_t velocity = event->GetAverageVelocity();
        // Averages 60 and 100 with factor 0.5 have middle 80 and become 70 and 91.
        const int32_t pulled = PullToward(velocity, middle, factor, 0, kMaxVelocity);
        if (pulled == velocity) continue;
        event->SetNotesVelocity(transaction, pulled);
        changed = true;
    }
    return changed;
}

bool CMeasure::ResetVelocities(CUndoTransaction* transaction) {
    bool changed = false;
    for (CVerticalEventChunk* event : VerticalEventsOf(m_chunks)) {
        // Events already at the default do not count as changed, so the result is false when there
        // was nothing to reset.
        if (event->GetAverageVelocity() == kDefaultVelocity) continue;
        event->SetNotesVelocity(transaction, kDefaultVelocity);
        changed = true;
    }
    return changed;
}

bool CMeasure::CompressTempi(CUndoTransaction* transaction, double factor) {
    if (!(factor > 0.0 && factor < 1.0)) return false;
    const std::vector<CTempoMarkChunk*> marks = ChunksOf<CTempoMarkChunk>(m_chunks, CTempoMarkChunk::kTag);
    // Reversed start as in CompressVelocities: with no marks, lo stays 200 and hi stays 30, and
    // the function returns false.
    int32_t lo = kFastestTempo;
    int32_t hi = kSlowestTempo;
    for (CTempoMarkChunk* mark : marks) {
        lo = std::min(lo, mark->GetQuarterTempo());
        hi = std::max(hi, mark->GetQuarterTempo());
    }
    if (lo >= hi) return false;
    const int32_t middle = (lo + hi) / 2;
    bool changed = false;
    for (CTempoMarkChunk* mark : marks) {
        const int32_t tempo = mark->GetQuarterTempo();
        // Marks of 60 and 180 with factor 0.25 have middle 120 and become 75 and 166. The clamp
        // matters for a mark that lies outside 30 to 200 and is still outside after the pull.
        const int32_t pulled = PullToward(tempo, middle, factor, kSlowestTempo, kFastestTempo);
        if (pulled == tempo) continue;
        mark->SetQuarterTempoUndoable(transaction, pulled);
        changed = true;
    }
    return changed;
}
