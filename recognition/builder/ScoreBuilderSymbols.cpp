// The emitters of signatures, chords, tablature, pedal lines, ties and ossias, and the line
// queries they use.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/staves/StaveTable.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/tables/GuchLibrary.h"

namespace {

// The duration code AddGraceStem passes to InsertInVoice for a grace stem.
constexpr int32_t kGraceDuration = 5;
constexpr int32_t kPedalChanges = 8;
// The two key kinds that AddGuitarChord compares with GetKind() to choose sharp or flat names for
// a chord it looks up by its frets. A key of another kind, or no key, sets neither preference.
constexpr uint8_t kSharps = 0x80;
constexpr uint8_t kFlats = 0x20;
constexpr int32_t kOssiaAbove = 1;

// Drops the low eight bits of a vertical position. The shift rounds down, not toward zero: 300
// gives 1, but -300 gives -2.
int32_t Shift256(int32_t value) { return value >> 8; }

// Walks from notehead to stem to vertical event and gives null as soon as a link is missing, so a
// head without a stem needs no separate check by the caller.
const CVerticalEventChunk* EventOf(const CNoteChunk* head) {
    const CDurationChunk* stem = head != nullptr ? head->GetStem() : nullptr;
    return stem != nullptr ? stem->GetVerticalEvent() : nullptr;
}

// Whether the voice of `first` holds a chord or rest after it and before `last`'s chord: a tie
// joins neighbours, an arc over notes between is a slur even when its ends have one pitch.
bool VoiceHasEventBetween(const CNoteChunk* first, const CNoteChunk* last) {
    const CVerticalEventChunk* from = EventOf(first);
    const CVerticalEventChunk* to = EventOf(last);
    // Without two distinct events there is nothing to search between, so the answer is no and the
    // pitch test in AddTie decides alone.
    if (from == nullptr || to == nullptr || from == to) return false;
    int32_t slot = -1;
    // The voice is known only as the slot of the first event that holds the head's own stem. Later
    // events are then tested in that same slot, so notes of other voices between the two ends do
    // not count.
    for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        if (from->GetVoiceSlot(i) == first->GetStem()) slot = i;
    }
    if (slot < 0) return false;
    std::vector<CVerticalEventChunk*> events;
    bool after = false;
    const CMeasure* measure = from->GetMeasure();
    // The scan covers at most four measures, counting the one that holds the first head. If the
    // second event has not been met by then, the answer is no.
    for (int hops = 0; measure != nullptr && hops < 4; ++hops, measure = measure->GetNextMeasure()) {
        events.clear();
        measure->CollectVerticalEvents(events);
        for (const CVerticalEventChunk* event : events) {
            // The order of these three tests matters. The end is tested first so that the last
            // chord never counts as lying between, and the flag is raised last so that the first
            // chord does not count either. With events A, B, C and a tie from A to C, A raises the
            // flag and B returns true if it fills the slot; otherwise C returns false.
            if (event == to) return false;
            if (after && event->GetVoiceSlot(slot) != nullptr) return true;
            after = after || event == from;
        }
        if (measure == to->GetMeasure()) break;
    }
    return false;
}

}  // namespace

// Packs a page rectangle, in the order left, top, right, bottom, with the current page index.
// FindTieHead later reads such a source rectangle back to compare a head with an arc.
TMeasureExtraRecord CScoreBuilder::SourceOf(const int32_t rect[4]) const {
    TMeasureExtraRecord source;
    source.left = rect[0];
    source.top = rect[1];
    source.right = rect[2];
    source.bottom = rect[3];
    source.page = int16_t(m_pageIndex);
    return source;
}

// ----- signatures -----

CKeySignatureChunk* CScoreBuilder::AddKeySignature(int c, const int32_t rect[4], int32_t kind, int32_t count) {
    const int32_t left = ToScore(rect[0]), right = ToScore(rect[2]);
    const int32_t middle = (left + right) / 2;
    int32_t offset = 0;
    // The middle of the signature picks the measure, so an edge that spills slightly over a
    // barline does not choose the wrong one.
    CMeasure* measure = FindMeasureAt(c, middle, offset);
    if (measure == nullptr) return nullptr;
    CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(m_transaction.get(), NextId(), measure);
    if (key == nullptr) return nullptr;
    // SetKey takes the count before the kind, the reverse of this method's own parameters.
    key->SetKey(uint8_t(count), uint8_t(kind), 0);
    // The offset belongs to the middle, so half the width is added to reach the right edge, where
    // the music may begin. With left 100, right 160 and an offset of 50 at the middle 130, the
    // content start is raised to 50 + 30 = 80.
    RaiseContentStart(measure, offset + (right - middle));
    return key;
}

CTimeSignatureChunk* CScoreBuilder::AddTimeSignature(int c, const int32_t rect[4], int32_t first, int32_t second) {
    const CPageSystem* system = GetCursorSystem(c);
    if (system == nullptr || system->StaveCount() == 0) return nullptr;
    const TPageRect& box = system->Rect();
    // The distance is taken from the system's left edge to the right edge of the signature, so it
    // can be compared with half the system width below.
    const int32_t d = rect[2] - box.left;
    int32_t offset = 0;
    CSystem* column = FindColumnAt(c, ToScore(d), offset);
    if (column == nullptr) return nullptr;
    // A signature stands at the start of a column, never at the end of the line.
    if (offset > column->GetNominalWidth() / 2 && d > (int32_t(box.right) - box.left) / 2) return nullptr;
    const TPageRect& firstStave = system->Stave(0)->Rect();
    // A quarter of the stave height is one line space. With a stave 40 high and a system ending at
    // 1000, a right edge of 990 passes and 991 is refused.
    if (rect[2] + (int32_t(firstStave.bottom) - firstStave.top) / 4 > box.right) return nullptr;
    CTimeSignatureChunk* signature = CTimeSignatureChunk::InsertTimeSignature(m_transaction.get(), column, NextId());
    if (signature == nullptr) return nullptr;
    // A zero first number means a signature made of one value, which then moves into the first
    // argument: 3 and 4 give (3, 4), while 0 and 2 give (2, 0).
    if (first != 0) {
        signature->SetSignature(first, second, 1);
    } else {
        signature->SetSignature(second, 0, 1);
    }
    // The signature belongs to the whole column, so the content start is raised in the measure of
    // every staff, not just the one under the cursor. Staves without a measure here are skipped.
    for (int32_t i = 0; i < column->GetMeasureCount(); ++i) {
        if (const CMeasure* measure = column->GetMeasure(i)) RaiseContentStart(measure, offset);
    }
    return signature;
}

// ----- rhythm -----

bool CScoreBuilder::SetStemLength(int c, CStemChunk* stem, bool up, const int32_t rect[4]) {
    const CPageStave* stave = GetCursorStave(c);
    if (stave == nullptr || stem == nullptr) return false;
    // The length is the distance between the top and bottom of the rectangle in stave units. Its
    // sign carries the direction: positive for up, negative for down.
    const int32_t length = std::abs(stave->GetVerticalPosition(rect[1]) - stave->GetVerticalPosition(rect[3]));
    stem->SetStemLength(up ? length : -length);
    // Comes after the length is set, so that the heads are arranged for the new direction.
    stem->ArrangeNoteheads();
    return true;
}

CStemChunk* CScoreBuilder::AddGraceStem(int c, const int32_t rect[4], int32_t lineCode) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, rect[0], offset);
    if (measure == nullptr) return nullptr;
    // A grace note may stand before the content start: its position stays negative.
    CVerticalEventChunk* event =
        CVerticalEventChunk::InsertInMeasure(m_transaction.get(), measure, PositionIn(measure, offset));
    if (event == nullptr) return nullptr;
    event->SetGrace(true);
    auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(m_transaction.get(), event, 0, kGraceDuration));
    if (stem == nullptr) return nullptr;
    // The signed length is halved, so a grace stem becomes shorter but keeps its direction: 800
    // becomes 400 and -800 becomes -400.
    stem->SetStemLength(stem->GetSignedStemLength() / 2);
    stem->ArrangeNoteheads();
    stem->AddNote(std::make_unique<CNoteChunk>(NextId(), (lineCode + 0x7F80) | kOwnStaff, uint8_t(0)));
    return stem;
}

CTabulatureStemChunk* CScoreBuilder::AddTabStem(int c, const int32_t rect[4], int32_t durationCode, int32_t voice) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, rect[0], offset);
    if (measure == nullptr) return nullptr;
    // Unlike a grace stem, a tablature stem that starts left of the content start is moved to
    // position 0.
    const int32_t position = std::max(PositionIn(measure, offset), 0);
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(m_transaction.get(), measure, position);
    if (event == nullptr) return nullptr;
    // The cast gives null both when nothing was inserted and when the chunk is not a tablature
    // stem; either way the caller gets null.
    auto* stem = dynamic_cast<CTabulatureStemChunk*>(
        CTabulatureStemChunk::InsertInVoice(m_transaction.get(), event, voice, durationCode));
    if (stem == nullptr) return nullptr;
    stem->SetSourceRect(SourceOf(rect));
    return stem;
}

CTabulatureNoteChunk* CScoreBuilder::AddTabNote(CTabulatureStemChunk* stem, int32_t string, int32_t fret,
                                                const int32_t rect[4]) {
    if (stem == nullptr) return nullptr;
    auto owned = std::make_unique<CTabulatureNoteChunk>(NextId());
    // The plain pointer is taken before the move, because the owning pointer is empty afterwards.
    // It is returned only when the stem accepts the note; a refused note gives null.
    CTabulatureNoteChunk* note = owned.get();
    note->SetParam(CTabulatureNoteChunk::kParamString, string);
    note->SetParam(CTabulatureNoteChunk::kParamFret, fret);
    note->SetSourceRect(SourceOf(rect));
    return stem->AddTabNote(std::move(owned)) ? note : nullptr;
}

CArpeggioChunk* CScoreBuilder::AddArpeggio(int c, CVerticalEventChunk* event, const int32_t rect[4],
                                           CArpeggioChunk* partner) {
    const CPageStave* stave = GetCursorStave(c);
    if (stave == nullptr || event == nullptr) return nullptr;
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(m_transaction.get(), event, 0);
    if (arpeggio == nullptr) return nullptr;
    // The range runs from the top to the bottom of the rectangle, in positions reduced to whole
    // units. The own-staff flag is added after the shift, which would otherwise move it.
    arpeggio->SetRange(Shift256(stave->GetVerticalPosition(rect[1])) | kOwnStaff,
                       Shift256(stave->GetVerticalPosition(rect[3])) | kOwnStaff);
    // The staves are read top down: the partner stands above the new one.
    if (partner != nullptr) partner->LinkBelow(arpeggio, true);
    return arpeggio;
}

CLongPedalChunkData* CScoreBuilder::AddLongPedal(int c, const int32_t rect[4], const std::vector<int32_t>& changes) {
    const CPageStave* stave = GetCursorStave(c);
    int32_t o1 = 0, o2 = 0;
    CMeasure* start = MeasureUnder(c, rect[0], o1);
    CMeasure* end = MeasureUnder(c, rect[2], o2);
    // Both ends must lie over a measure before the pedal line is created, so a refusal here leaves
    // the score as it was.
    if (stave == nullptr || start == nullptr || end == nullptr) return nullptr;
    CLongPedalChunkData* data = CLongPedalChunkData::CreatePedalLine(
        m_transaction.get(), kPedalChanges, start, PositionIn(start, o1), end, PositionIn(end, o2));
    if (data == nullptr) return nullptr;
    // The line sits at the bottom edge of the rectangle; the parameter set next is the signed
    // difference from bottom to top in stave units.
    data->SetBasePosition(VerticalWord(c, rect[3]));
    data->SetParam(stave->GetVerticalPosition(rect[1]) - stave->GetVerticalPosition(rect[3]));
    for (const int32_t x : changes) {
        int32_t offset = 0;
        CMeasure* measure = MeasureUnder(c, x, offset);
        // The first change with no measure under it ends the loop. The pedal line is still
        // returned, with the steps inserted so far.
        if (measure == nullptr) break;
        CLongPedalChunkData::InsertPedalStep(m_transaction.get(), measure, PositionIn(measure, offset), data);
    }
    return data;
}

// ----- ties -----

CNoteChunk* CScoreBuilder::FindTieHead(int c, const int32_t point[2], bool start, bool below, int32_t& headX) const {
    int32_t offset = 0;
    const CMeasure* measure = MeasureUnder(c, point[0], offset);
    if (measure == nullptr) return nullptr;
    int64_t distance = 0;
    // A start head lies left of the arc's start, an end head right of its end.
    CNoteChunk* head = measure->FindNearestNote(point[0], point[1], start ? 0 : 1, below ? 1 : 0, true, distance);
    // A start head must have slot 1 free and an end head slot 0, so a head can end one tie and
    // start another but not start two. The nearest head is final: if its slot is taken, the next
    // nearest is not tried.
    if (head == nullptr || head->GetTie(start ? 1 : 0) != nullptr) return nullptr;
    const TMeasureExtraRecord& source = head->GetSourceRect();
    // The centre of the head in page coordinates, set only on success. AddTie uses it to tell on
    // which side of the head an arc lies.
    headX = (source.left + source.right) / 2;
    return head;
}

// Turns an arc into a tie, or returns false if it does not look like one. All musical tests come
// before the chunk is created, so an arc refused by them leaves the staff unchanged.
bool CScoreBuilder::AddTie(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8]) {
    const CPageStave* stave = GetCursorStave(c);
    if (stave == nullptr) return false;
    const int32_t space = (int32_t(stave->Rect().bottom) - stave->Rect().top) / 4;
    // Limits are in line spaces. With a stave 40 high the space is 10, so ends more than 30 apart
    // in height are refused. The second difference is signed, so a negative value passes.
    if (std::abs(end[1] - start[1]) > 3 * space || controls[7] - controls[5] > 5 * space) return false;
    int32_t o1 = 0, o2 = 0;
    CMeasure* startMeasure = MeasureUnder(c, start[0], o1);
    if (startMeasure == nullptr || MeasureUnder(c, end[0], o2) == nullptr) return false;
    int32_t startX = 0, endX = 0;
    CNoteChunk* first = FindTieHead(c, start, true, below, startX);
    CNoteChunk* last = FindTieHead(c, end, false, below, endX);
    if (first != nullptr) {
        if (first == last) {
            // One head: the arc is the half of a tie that crosses the line break on that side.
            if ((start[0] + end[0]) / 2 < startX) {
                if (!IsFirstEventOfLine(EventOf(first))) return false;
                first = nullptr;
            } else {
                if (!IsLastEventOfLine(EventOf(first))) return false;
                last = nullptr;
            }
        } else if (last != nullptr) {
            // With a head at each end, equal pitch is not enough: the voice must also have nothing
            // between them.
            if (first->GetPitch() != last->GetPitch() || VoiceHasEventBetween(first, last)) return false;
        } else if (!IsLastEventOfLine(EventOf(first))) {
            return false;
        }
    } else if (last == nullptr || !IsFirstEventOfLine(EventOf(last))) {
        return false;
    }
    CStaff* staff = startMeasure->GetStaff();
    if (staff == nullptr) return false;
    auto* tie = static_cast<CTieChunkData*>(staff->AddLongChunk(std::make_unique<CTieChunkData>(NextId())));
    if (tie == nullptr) return false;
    // A tie across a line break has one note; its other end is left unset.
    if (first != nullptr) tie->SetNoteAt(0, first);
    if (last != nullptr) tie->SetNoteAt(1, last);
    tie->SetOptionalParam(CTieChunkData::kPropertyBelow, below ? 1 : 0);
    return true;
}

// ----- line queries -----

bool CScoreBuilder::IsFirstEventOfLine(const CVerticalEventChunk* event) const {
    const CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    // The code below uses both measure and event without another check, so it relies on this test
    // to turn away the null measure that a null event gives.
    if (!IsInFirstColumn(measure)) return false;
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    const auto at = std::find(events.begin(), events.end(), event);
    const int32_t left = event->GetSourceLeft();
    for (auto it = events.begin(); it != at; ++it) {
        // An earlier event refuses only if it ends before this one begins. With this event's left
        // edge at 100, an earlier one ending at 90 gives false, while one ending at 105 overlaps
        // and is treated as standing at the same place.
        if ((*it)->GetSourceRight() < left) return false;
    }
    return true;
}

bool CScoreBuilder::IsLastEventOfLine(const CVerticalEventChunk* event) const {
    const CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    if (column == nullptr) return false;
    // The column must be the last of its line: either no column follows, or the next one opens
    // another page system.
    if (const CSystem* next = column->GetNextSystem(); next != nullptr && !IsFirstColumnOfPageSystem(next))
        return false;
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    auto at = std::find(events.begin(), events.end(), event);
    // This return also keeps the increment below from stepping past the end of the list.
    if (at == events.end()) return true;
    const int32_t right = event->GetSourceRight();
    for (++at; at != events.end(); ++at) {
        // The mirror of the test in IsFirstEventOfLine: with a right edge at 120, a later event
        // starting at 115 overlaps and is allowed, while one starting at 130 gives false.
        if ((*at)->GetSourceLeft() > right) return false;
    }
    return true;
}

// Appends the events of the cursor's stave, column by column through its page system. The list is
// not cleared first, so a caller that reuses one must empty it. A system index outside the known
// first columns leaves the list as it was.
std::vector<CVerticalEventChunk*>& CScoreBuilder::GetStaveVerticalEvents(std::vector<CVerticalEventChunk*>& list,
                                                                         int c) const {
    const int32_t system = GetCursorSystemIndex(c);
    if (system < 0 || size_t(system) >= m_firstColumns.size()) return list;
    CSystem* first = m_firstColumns[size_t(system)];
    const CMeasure* own = MeasureOfCursorStave(first, c);
    // The staff number is the place of the cursor stave's measure within the first column, and it
    // is then used in every column of the line. It stays 0 if no measure matches.
    int32_t staff = 0;
    for (int32_t i = 0; own != nullptr && i < first->GetMeasureCount(); ++i) {
        if (first->GetMeasure(i) == own) staff = i;
    }
    // The stop column itself is excluded. When it is null, the walk runs to the last column of the
    // score.
    const CSystem* stop = FirstColumnOfNextSystem(first);
    for (const CSystem* column = first; column != nullptr && column != stop; column = column->GetNextSystem()) {
        if (const CMeasure* measure = column->GetMeasure(staff)) measure->CollectVerticalEvents(list);
    }
    return list;
}

// ----- chords -----

CGuchLibrary& CScoreBuilder::GetChordLibrary() {
    // The library is loaded at the first request and kept in the builder, so pages without chords
    // do not pay for it.
    if (m_chordLibrary == nullptr) {
        m_chordLibrary = std::make_unique<CGuchLibrary>();
        m_chordLibrary->LoadDefault();
    }
    return *m_chordLibrary;
}

CGuitarChordChunk* CScoreBuilder::AddGuitarChord(int c, const int32_t rect[4], const CGuitarChunkData& chord,
                                                 bool fromName, uint8_t display) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, (rect[0] + rect[2]) / 2, offset);
    if (measure == nullptr) return nullptr;
    auto made = std::make_unique<CGuitarChordChunk>(NextId());
    made->SetPosition(PositionIn(measure, offset));
    auto* chunk = static_cast<CGuitarChordChunk*>(measure->AdoptChunk(std::move(made)));
    chunk->SetVerticalPositionRaw(VerticalWord(c, rect[3]));
    chunk->SetDisplayMode(display);
    chunk->SetChord(chord);
    const CGuchLibrary& library = GetChordLibrary();
    if (fromName) {
        CGuitarChunkData entry;
        // A chord read from its name has no frets of its own, so the matching library entry
        // replaces it whole. A negative result means no entry: the name stays and the frets are
        // cleared.
        if (library.GetChord(library.FindChord(chord, 0), entry) >= 0) {
            chunk->SetChord(entry);
        } else {
            chunk->ClearFrets();
        }
        return chunk;
    }
    const CKeySignatureChunk* key = nullptr;
    // Walks back from the chord's measure to the nearest key signature, which is the one in force
    // here. If there is none, the key stays null and neither sharps nor flats are preferred.
    for (const CMeasure* measure = chunk->GetMeasure(); measure != nullptr && key == nullptr;
         measure = measure->GetPreviousMeasure()) {
        key = measure->GetKeySignature();
    }
    // A zero root means the diagram came without a name. A chord with a root keeps what was read,
    // and the library is not searched.
    if (chord.root == 0) {
        const bool sharps = key != nullptr && key->GetKind() == kSharps;
        const bool flats = key != nullptr && key->GetKind() == kFlats;
        // The library entry names the chord. Entries match by frets alone, so its strings may leave
        // unplayed a string the diagram marks open or muted: the diagram's own strings stay.
        chunk->FindFingeringInLibrary(library, sharps, flats);
        CGuitarChunkData named = chunk->GetChord();
        named.position = chord.position;
        named.strings = chord.strings;
        chunk->SetChord(named);
    }
    return chunk;
}

// ----- ossias -----

COssiaChunkData* CScoreBuilder::AddOssia(const TStaveRecord& record, int32_t /*index*/, int c) {
    CPageSystem* system = GetCursorSystem(c);
    const CPageStave* host = GetCursorStave(c);
    if (system == nullptr || host == nullptr || m_part == nullptr) return nullptr;
    int32_t o1 = 0, o2 = 0;
    CMeasure* start = FindMeasureAt(c, ToScore(record.leftX), o1);
    CMeasure* end = FindMeasureAt(c, ToScore(record.rightX), o2);
    if (start == nullptr || end == nullptr || start->GetStaff() == nullptr) return nullptr;

    // The page stave goes above the first ordinary stave from the cursor on.
    size_t at = size_t(GetCursorStaveInSystem(c));
    while (at < system->StaveCount() && system->Stave(at)->Kind() != 0) ++at;
    // Both clamps keep the array reads below in range: at least one sample and one line, at most
    // what the limits allow. Five lines, for example, take the top from y[0] and the bottom from
    // y[4].
    const int32_t samples = std::clamp(record.sampleCount, 1, kMaxStaveSamples);
    const TStaffLineSample& sample = record.samples[0];
    const int32_t lines = std::clamp(sample.lineCount, 1, 12);
    TPageRect rect;
    rect.left = int16_t(sample.x);
    rect.right = int16_t(record.samples[samples - 1].x);
    rect.top = int16_t(sample.y[0]);
    rect.bottom = int16_t(sample.y[lines - 1]);
    system->InsertStave(at, rect, host->Index(), 1, sample.lineCount, record.spacing);

    // The ossia staff above the host staff, with a measure in every column.
    CSystemManager* manager = m_part->GetSystemManager();
    // After the insertion this index names the ossia staff, and the host moves down by one: a host
    // at 1 leaves the ossia at 1 and stands at 2 itself.
    const int32_t staffIndex = start->GetStaff()->GetIndex();
    if (manager->InsertStaffAt(NextId(), kOssiaAbove, staffIndex) == nullptr) return nullptr;
    manager->CreateMeasuresForStaff(staffIndex, m_transaction.get(), m_idCounter);
    const int32_t spacing = ToScore(int32_t(rect.bottom) - rect.top) / 4;
    const int32_t systemIndex = GetCursorSystemIndex(c);
    CSystem* first = m_firstColumns[size_t(systemIndex)];
    const CSystem* stop = FirstColumnOfNextSystem(first);
    // Shown (page-marked) in the columns of this page system only.
    for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
        if (CMeasure* measure = manager->GetSystem(i)->GetMeasure(staffIndex)) measure->SetVisible(false);
    }
    // Must follow the loop that hides the new staff in every column; in the other order these
    // measures would be hidden again.
    for (CSystem* column = first; column != nullptr && column != stop; column = column->GetNextSystem()) {
        if (CMeasure* measure = column->GetMeasure(staffIndex)) {
            measure->SetVisible(true);
            measure->SetParam(CMeasure::kParamStartMargin, spacing);
        }
    }
    // The measures found earlier belong to the host staff. Their columns give the ossia's own
    // measures, and the offsets still apply because both staves share the column.
    CMeasure* ossiaStart = start->GetSystem()->GetMeasure(staffIndex);
    CMeasure* ossiaEnd = end->GetSystem()->GetMeasure(staffIndex);
    if (ossiaStart == nullptr || ossiaEnd == nullptr) return nullptr;
    return COssiaChunkData::CreateOssia(m_transaction.get(), ossiaStart, PositionIn(ossiaStart, o1), ossiaEnd,
                                        PositionIn(ossiaEnd, o2));
}

void CScoreBuilder::AddOssias(const TStaveTable& table) {
    const int32_t count = std::clamp(table.staveCount, 0, kMaxStaves);
    int32_t k = 0;
    // The walk uses cursor 3 throughout, which is reset before and after, and the number passed to
    // AddOssia must match it.
    ResetCursor(3);
    while (SelectSystem(3, kAdvance)) {
        while (SelectStaveInSystem(3, kAdvance)) {
            // An ossia that finds no measures under it is passed over with its record.
            while (k < count && table.records[k].ossiaMark != 0 && AddOssia(table.records[k], k, 3) == nullptr) ++k;
            // The stave receives the number of its record, skipped ones included: if record 0 is
            // an ossia that fails and record 1 is ordinary, the stave gets 1. A successful ossia
            // stops the inner loop with k still on its own record.
            GetCursorStave(3)->SetIndex(k);
            ++k;
        }
    }
    ResetCursor(3);
    // Runs after the walk, when the ossia staves have been added.
    SetStaffSpacing();
}
