/*
 * Links a group of notes with the measures they stand in and with the events generated for them,
 * each link kept on both sides. A generating pass for a measure calls BeginGenerated, then
 * NextGeneratedNote or NextGeneratedEvent for each item wanted, then EndGenerated: earlier items
 * are reused first, notes are made when none is left, and the unused rest is destroyed. Measures
 * own the generated events; the group holds plain pointers, so each destruction has to clear the
 * group's lists too. An articulation group takes its notes from a stem and counts the measure of
 * one note only.
 */
#include "midi/fromscore/MidiNoteGroup.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"

namespace {

// A missing measure or system gives -1, which sorts ahead of system 0.
int32_t SystemIndexOf(const CMidiMeasure* measure) {
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    return system != nullptr ? system->GetIndex() : -1;
}

int32_t GlobalTrackOf(const CMidiMeasure* measure) {
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetGlobalIndex() : -1;
}

bool MeasureOrderLess(const CMidiMeasure* a, const CMidiMeasure* b) {
    const int32_t sa = SystemIndexOf(a);
    const int32_t sb = SystemIndexOf(b);
    if (sa != sb) return sa < sb;
    // Within one system the higher track index comes first: track 3 sorts before track 1.
    return GlobalTrackOf(a) > GlobalTrackOf(b);
}

// Notes by the system of their measure, then in event order.
bool NoteOrderLess(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
    const CMidiMeasure* ma = a->GetMeasure();
    const CMidiMeasure* mb = b->GetMeasure();
    if (ma != mb) {
        const int32_t sa = SystemIndexOf(ma);
        const int32_t sb = SystemIndexOf(mb);
        if (sa != sb) return sa < sb;
        return GlobalTrackOf(ma) > GlobalTrackOf(mb);
    }
    // Two notes without a measure compare as equal, so the stable sort leaves them in the order
    // they had.
    if (ma == nullptr) return false;
    return ma->IndexOfEvent(a) < ma->IndexOfEvent(b);
}

}  // namespace

// A group that is no ornament may act at once. An ornament has to be met in the list before a
// group coded above kStyles and before another ornament, so the list's order decides. With
// ornaments A and B listed in that order, A acts and B does not; a glissando in B's place still
// acts if A's code is not above kStyles. An ornament that is not listed never acts.
bool CanGroupActOnNote(const std::vector<CMidiNoteGroup*>& noteGroups, const CMidiNoteGroup* group) {
    if (group == nullptr) return false;
    if (!group->IsOrnament()) return true;
    for (const CMidiNoteGroup* listed : noteGroups) {
        if (listed == group) return true;
        if (listed->GetCode() > CMidiNoteGroup::kStyles) return false;
        if (listed->IsOrnament() && group->GetCode() != CMidiNoteGroup::kGlissando) return false;
    }
    return false;
}

bool SetGroupNoteDuration(CMidiNote* note, int32_t duration) {
    CMidiTrack* track = note != nullptr ? note->GetTrack() : nullptr;
    if (track == nullptr) return false;
    const int32_t originalDuration = note->GetOriginalDuration();
    const bool done = track->SetNoteDuration(note, duration);
    // The original duration is put back even when the track reports failure, so a group changes
    // the played length and leaves the original one as it was.
    note->SetOriginalDuration(originalDuration);
    return done;
}

// Moves the played note only: original time and duration are read before the track's move and
// restored after it, whatever the move returns.
bool MoveGroupNote(CMidiNote* note, int32_t absoluteTick, int32_t duration) {
    CMidiTrack* track = note != nullptr ? note->GetTrack() : nullptr;
    if (track == nullptr) return false;
    const int32_t originalTime = note->GetOriginalTime();
    const int32_t originalDuration = note->GetOriginalDuration();
    const bool done = track->MoveNote(note, absoluteTick, duration);
    note->SetOriginalTime(originalTime);
    note->SetOriginalDuration(originalDuration);
    return done;
}

bool MidiNoteGroupOrderLess(const CMidiNoteGroup* a, const CMidiNoteGroup* b) {
    if (a->GetCode() != b->GetCode()) return a->GetCode() < b->GetCode();
    return a->GetStartTime() < b->GetStartTime();
}

CMidiNoteGroup::CMidiNoteGroup(int32_t id, int32_t code) : CMidiObject(id), m_code(code) {}

CMidiNoteGroup::~CMidiNoteGroup() {
    // Notes are removed first, which also releases measures left without one; the loop then takes
    // the measures that remain. Each removal unlists the group on the other side, so no note or
    // measure keeps a pointer to it.
    RemoveAllNotes();
    while (!m_measures.empty()) RemoveMeasure(m_measures.back());
    DestroyAllGenerated();
    if (GetScorePartner() != nullptr) UnlinkScore();
}

// The root is looked up through the notes, then through the measures. A group with neither in a
// track has none, and NextGeneratedNote then gives its new notes the id 0.
CMidi* CMidiNoteGroup::GetRoot() const {
    for (const CMidiNote* note : m_notes) {
        const CMidiTrack* track = note->GetTrack();
        if (track != nullptr && track->GetRoot() != nullptr) return track->GetRoot();
    }
    for (const CMidiMeasure* measure : m_measures) {
        const CMidiTrack* track = measure->GetTrack();
        if (track != nullptr && track->GetRoot() != nullptr) return track->GetRoot();
    }
    return nullptr;
}

void CMidiNoteGroup::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
    const CMidiMeasure* previous = nullptr;
    for (const CMidiNote* note : m_notes) {
        CMidiMeasure* measure = note->GetMeasure();
        // Comparing with the previous measure only saves a search for runs of notes in one
        // measure; the search below is what keeps the result free of duplicates.
        if (measure == nullptr || measure == previous) continue;
        previous = measure;
        if (std::find(out.begin(), out.end(), measure) == out.end()) out.push_back(measure);
    }
}

void CMidiNoteGroup::Refresh() {
    DropStaleMeasures();
    std::vector<CMidiMeasure*> measures;
    CollectMeasures(measures);
    // Measures already registered pass through AddMeasure as well, which lists the group with them
    // again.
    for (CMidiMeasure* measure : measures) AddMeasure(measure);
}

void CMidiNoteGroup::SortNotes() { std::stable_sort(m_notes.begin(), m_notes.end(), NoteOrderLess); }

void CMidiNoteGroup::InsertNote(CMidiNote* note) {
    m_notes.push_back(note);
    note->ListGroup(this);
}

bool CMidiNoteGroup::AddNote(CMidiNote* note) {
    if (note == nullptr || note->GetMeasure() == nullptr) return false;
    if (std::find(m_notes.begin(), m_notes.end(), note) != m_notes.end()) return false;
    // An articulation group neither sorts its notes nor registers their measure here; AttachToStem
    // calls Refresh once all notes are in.
    if (IsArticulation()) {
        InsertNote(note);
        return true;
    }
    // This has to be asked before the insertion: afterwards the note itself would answer for its
    // measure, and a new measure would never be registered.
    const bool measureNew = !HasNoteInMeasure(note->GetMeasure());
    InsertNote(note);
    if (measureNew) AddMeasure(note->GetMeasure());
    SortNotes();
    return true;
}

bool CMidiNoteGroup::RemoveNote(CMidiNote* note) {
    const auto it = std::find(m_notes.begin(), m_notes.end(), note);
    if (it == m_notes.end()) {
        // A note the group does not hold may still list the group, so its side of the link is
        // cleared all the same.
        if (note != nullptr) note->UnlistGroup(this);
        return false;
    }
    m_notes.erase(it);
    note->UnlistGroup(this);
    if (IsArticulation()) {
        // While there is a stem, the measures stay registered even after the last note goes.
        // Without stem and notes no measure is current, so all of them are dropped.
        if (m_notes.empty() && static_cast<CMidiArticulationGroup*>(this)->GetStem() == nullptr) DropStaleMeasures();
        return true;
    }
    // A note without a measure cannot tell which one it left, so all registered measures are
    // checked against the remaining notes.
    if (note->GetMeasure() == nullptr) {
        DropStaleMeasures();
    } else if (!HasNoteInMeasure(note->GetMeasure())) {
        RemoveMeasure(note->GetMeasure());
    }
    return true;
}

void CMidiNoteGroup::RemoveAllNotes() {
    while (!m_notes.empty()) RemoveNote(m_notes.front());
}

void CMidiNoteGroup::RemoveGeneratedEvent(CMidiTrackEvent* event) {
    // DestroyGenerated clears both lists before it deletes anything, so a call that arrives during
    // its work has nothing to do.
    if (m_busy) return;
    const auto it = std::find(m_generated.begin(), m_generated.end(), event);
    if (it != m_generated.end()) m_generated.erase(it);
    // Pool entries are set to null instead of erased, so that m_poolNext keeps pointing at the
    // same place.
    for (CMidiTrackEvent*& pooled : m_pool) {
        if (pooled == event) pooled = nullptr;
    }
}

void CMidiNoteGroup::InvalidateMeasures() {
    const CMidiMeasure* previous = nullptr;
    for (const CMidiNote* note : m_notes) {
        CMidiMeasure* measure = note->GetMeasure();
        if (measure == nullptr || measure == previous) continue;
        previous = measure;
        measure->Invalidate(false);
    }
}

void CMidiNoteGroup::OnMeasureChanged(CMidiMeasure* measure) {
    if (measure != nullptr) measure->Invalidate(false);
}

// The first note in the group's order gives the time; an empty group starts at 0.
int32_t CMidiNoteGroup::GetStartTime() const { return m_notes.empty() ? 0 : m_notes.front()->GetAbsoluteTime(); }

void CMidiNoteGroup::AddMeasure(CMidiMeasure* measure) {
    if (measure == nullptr) return;
    if (std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end()) {
        m_measures.push_back(measure);
        std::stable_sort(m_measures.begin(), m_measures.end(), MeasureOrderLess);
    }
    measure->ListGroup(this);
}

void CMidiNoteGroup::RemoveMeasure(CMidiMeasure* measure) {
    const auto it = std::find(m_measures.begin(), m_measures.end(), measure);
    if (it != m_measures.end()) m_measures.erase(it);
    if (measure != nullptr) measure->UnlistGroup(this);
}

bool CMidiNoteGroup::HasNoteInMeasure(const CMidiMeasure* measure) const {
    return std::any_of(m_notes.begin(), m_notes.end(),
                       [measure](const CMidiNote* note) { return note->GetMeasure() == measure; });
}

void CMidiNoteGroup::DropStaleMeasures() {
    std::vector<CMidiMeasure*> current;
    CollectMeasures(current);
    // The loop runs over a copy, because RemoveMeasure erases from m_measures.
    const std::vector<CMidiMeasure*> registered = m_measures;
    for (CMidiMeasure* measure : registered) {
        if (std::find(current.begin(), current.end(), measure) == current.end()) RemoveMeasure(measure);
    }
}

// Generated items ----------------------------------------------------------------------------------

void CMidiNoteGroup::DestroyGenerated(CMidiTrackEvent* event) {
    if (event == nullptr) return;
    // A note takes all its later tie pieces with it, but none before it: in a chain 1-2-3,
    // destroying 2 dooms 2 and 3. The search in the loop ends a chain that runs in a circle
    // without returning to the first note.
    std::vector<CMidiTrackEvent*> doomed{event};
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        for (CMidiNote* piece = note->GetTieNext(); piece != nullptr && piece != note; piece = piece->GetTieNext()) {
            if (std::find(doomed.begin(), doomed.end(), piece) != doomed.end()) break;
            doomed.push_back(piece);
        }
    }
    // The earlier value is restored at the end, so that a nested call does not clear the flag for
    // the outer one.
    const bool wasBusy = m_busy;
    m_busy = true;
    for (CMidiTrackEvent* item : doomed) {
        m_generated.erase(std::remove(m_generated.begin(), m_generated.end(), item), m_generated.end());
        for (CMidiTrackEvent*& pooled : m_pool) {
            if (pooled == item) pooled = nullptr;
        }
    }
    // Latest piece first, so that each keeps its predecessor while it goes.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        CMidiTrackEvent* item = *it;
        if (auto* note = dynamic_cast<CMidiNote*>(item)) {
            // The neighbours are read before the note's own links are cleared, then joined around
            // it: removing B from A-B-C makes C the split successor of A.
            CMidiNote* before = note->GetSplitPrevious();
            CMidiNote* after = note->GetSplitNext();
            note->SetSplitPrevious(nullptr);
            note->SetSplitNext(nullptr);
            if (before != nullptr && after != nullptr) before->SetSplitNext(after);
        }
        if (item->GetGeneratingGroup() == this) item->SetGeneratingGroup(nullptr);
        // An event no measure holds is its holder's to free.
        if (CMidiMeasure* measure = item->GetMeasure()) measure->DeleteEvent(item);
    }
    m_busy = wasBusy;
}

void CMidiNoteGroup::DestroyAllGenerated() {
    while (!m_generated.empty()) {
        CMidiTrackEvent* event = m_generated.front();
        // A tie continuation goes with the note before it.
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            // If the front event is piece 3 of the group's own chain 1-2-3, the walk goes back to
            // 1 and the call below destroys all three. It stops at a note the group did not
            // generate.
            while (note->GetTiePrevious() != nullptr && note->GetTiePrevious()->GetGeneratingGroup() == this) {
                note = note->GetTiePrevious();
            }
            event = note;
        }
        DestroyGenerated(event);
    }
}

void CMidiNoteGroup::DestroyGeneratedIn(const CMidiMeasure* measure) {
    std::vector<CMidiTrackEvent*> here;
    for (CMidiTrackEvent* event : m_generated) {
        if (event->GetMeasure() != measure) continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note != nullptr && note->GetTiePrevious() != nullptr && note->GetTiePrevious()->GetGeneratingGroup() == this) {
            continue;
        }
        here.push_back(event);
    }
    for (CMidiTrackEvent* event : here) {
        // Destroying one event can take later ones of this list along as tie pieces, so each is
        // looked up again before its pointer is used.
        if (std::find(m_generated.begin(), m_generated.end(), event) != m_generated.end()) DestroyGenerated(event);
    }
}

// Collects the measure's generated events for reuse, in the order EndGenerated sorted them. Tie
// continuations are left out, since they belong to the note they continue. Pooled events stay in
// m_generated as well.
void CMidiNoteGroup::BeginGenerated(const CMidiMeasure* measure) {
    m_pool.clear();
    m_poolNext = 0;
    for (CMidiTrackEvent* event : m_generated) {
        if (event->GetMeasure() != measure) continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note != nullptr && note->GetTiePrevious() != nullptr) continue;
        m_pool.push_back(event);
    }
}

CMidiNote* CMidiNoteGroup::NextGeneratedNote(CMidiMeasure* measure, const CMidiNote& source) {
    while (m_poolNext < m_pool.size()) {
        auto* note = dynamic_cast<CMidiNote*>(m_pool[m_poolNext++]);
        // Entries set to null meanwhile fail the cast too and are passed over.
        if (note == nullptr) continue;
        note->CopyValuesFrom(source);
        note->SetOriginalDuration(source.GetOriginalDuration());
        note->SetInstrument(source.GetInstrument());
        return note;
    }
    // Without a measure a note can only be reused, not made.
    if (measure == nullptr) return nullptr;
    CMidi* root = GetRoot();
    auto made = std::make_unique<CMidiNote>(root != nullptr ? root->NewObjectId() : 0);
    made->CopyValuesFrom(source);
    made->SetDurations(source.GetDuration(), source.GetOriginalDuration());
    // The measure owns the note from here on; the pointer it returns is what the group records.
    auto* note = static_cast<CMidiNote*>(measure->AddEvent(std::move(made)));
    note->SyncEndEvent();
    note->SetInstrument(source.GetInstrument());
    AdoptGenerated(note);
    return note;
}

// Unlike NextGeneratedNote, this makes nothing: null means that no pooled event of the kind is
// left. An event made elsewhere joins the group through AdoptGenerated.
CMidiTrackEvent* CMidiNoteGroup::NextGeneratedEvent(int32_t status, int32_t kind) {
    while (m_poolNext < m_pool.size()) {
        CMidiTrackEvent* event = m_pool[m_poolNext++];
        if (event != nullptr && event->IsOfKind(status, kind)) return event;
    }
    return nullptr;
}

void CMidiNoteGroup::AdoptGenerated(CMidiTrackEvent* event) {
    if (event == nullptr) return;
    event->SetGeneratingGroup(this);
    // An event is recorded once, so adopting it again, as repeated calls of RecordTiePieces do, is
    // harmless to the list.
    if (std::find(m_generated.begin(), m_generated.end(), event) == m_generated.end()) m_generated.push_back(event);
}

// Adopts the pieces tied after the note, up to the first one that another group generated or that
// has a score partner. In a chain 1-2-3 where 3 has a score partner, only 2 is adopted; the note
// passed in is not adopted here.
void CMidiNoteGroup::RecordTiePieces(CMidiNote* note) {
    if (note == nullptr) return;
    for (CMidiNote* piece = note->GetTieNext(); piece != nullptr && piece != note; piece = piece->GetTieNext()) {
        if (piece->GetGeneratingGroup() != nullptr && piece->GetGeneratingGroup() != this) break;
        if (piece->GetScorePartner() != nullptr) break;
        AdoptGenerated(piece);
    }
}

void CMidiNoteGroup::EndGenerated() {
    // If a pass took three of five pooled notes, m_poolNext is 3 and entries 3 and 4 are
    // destroyed.
    for (size_t i = m_poolNext; i < m_pool.size(); ++i) {
        CMidiTrackEvent* event = m_pool[i];
        if (event != nullptr && std::find(m_generated.begin(), m_generated.end(), event) != m_generated.end()) {
            DestroyGenerated(event);
        }
    }
    m_pool.clear();
    m_poolNext = 0;
    // Items in measures the group no longer touches go.
    std::vector<CMidiMeasure*> current;
    CollectMeasures(current);
    std::vector<CMidiTrackEvent*> stale;
    for (CMidiTrackEvent* event : m_generated) {
        if (std::find(current.begin(), current.end(), event->GetMeasure()) != current.end()) continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        // A tied note can reach into a measure where the group has no note; that piece stays as
        // long as the note it continues does.
        if (note != nullptr && note->GetTiePrevious() != nullptr) continue;
        stale.push_back(event);
    }
    for (CMidiTrackEvent* event : stale) {
        if (std::find(m_generated.begin(), m_generated.end(), event) != m_generated.end()) DestroyGenerated(event);
    }
    // Sorting here gives the next BeginGenerated its pool in event order.
    SortGenerated();
}

void CMidiNoteGroup::SortGenerated() { std::stable_sort(m_generated.begin(), m_generated.end(), NoteOrderLess); }

// Articulation groups ------------------------------------------------------------------------------

CMidiArticulationGroup::~CMidiArticulationGroup() { m_stem = nullptr; }

void CMidiArticulationGroup::AttachToStem(CDurationChunk* stem) {
    // Events generated for another stem go; attaching the same stem again keeps them for reuse.
    if (stem != m_stem) DestroyAllGenerated();
    // The stem is set before the notes are removed, because RemoveNote looks at it: with a new
    // stem the old measures stay until Refresh replaces them.
    m_stem = stem;
    RemoveAllNotes();
    if (stem == nullptr) {
        DropStaleMeasures();
        return;
    }
    for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
        // Heads without a MIDI note as partner are skipped.
        if (auto* note = dynamic_cast<CMidiNote*>(head->GetMidiPartner())) AddNote(note);
    }
    Refresh();
}

// Yields one measure at most, that of the first note that has one; GetStartTime takes its time
// from the same note.
void CMidiArticulationGroup::CollectMeasures(std::vector<CMidiMeasure*>& out) const {
    for (const CMidiNote* note : GetNotes()) {
        if (note->GetMeasure() != nullptr) {
            out.push_back(note->GetMeasure());
            return;
        }
    }
}

int32_t CMidiArticulationGroup::GetStartTime() const {
    for (const CMidiNote* note : GetNotes()) {
        if (note->GetMeasure() != nullptr) return note->GetAbsoluteTime();
    }
    return 0;
}

// Of a whole chord only the stem's last note can act. The result is null when that note has no
// MIDI partner, stands in another measure or does not accept the group.
CMidiNote* CMidiArticulationGroup::GetActingNote(const CMidiMeasure* measure) const {
    if (m_stem == nullptr) return nullptr;
    CNoteChunk* last = m_stem->GetLastNote();
    auto* note = last != nullptr ? dynamic_cast<CMidiNote*>(last->GetMidiPartner()) : nullptr;
    if (note == nullptr || note->GetMeasure() != measure || !note->AcceptsNoteGroup(this)) return nullptr;
    return note;
}
