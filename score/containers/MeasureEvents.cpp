// The vertical events of a measure and the voice slots they hold.
#include <algorithm>

#include "score/symbols/notes/DurationChunk.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// The duration code that GetSingleWholeRest compares a rest's GetDurationCode against.
constexpr int32_t kWholeRestCode = 2;

// Gives null for a null chunk and for any other tag, so callers can pass entries of m_chunks
// without testing them first. The tag is compared before the cast, so dynamic_cast runs just for
// chunks that carry the event tag.
CVerticalEventChunk* AsEvent(CMeasureChunk* chunk) {
    return chunk != nullptr && chunk->GetTag() == kVerticalEventTag
               ? dynamic_cast<CVerticalEventChunk*>(chunk)
               : nullptr;
}

}  // namespace

// Searches forward from the chunk behind the given one, or from the first chunk when null is
// passed. The starting chunk need not be an event itself. Grace events are passed over, and a
// chunk that is not in this measure gives null rather than a search from the start.
CVerticalEventChunk* CMeasure::GetNextVerticalEvent(const CMeasureChunk* after) const {
    auto it = m_chunks.begin();
    if (after != nullptr) {
        it = std::find(m_chunks.begin(), m_chunks.end(), after);
        if (it == m_chunks.end()) return nullptr;
        ++it;
    }
    for (; it != m_chunks.end(); ++it) {
        CVerticalEventChunk* event = AsEvent(*it);
        if (event != nullptr && !event->IsGrace()) return event;
    }
    return nullptr;
}

// Mirror of GetNextVerticalEvent: null means the search begins behind the last chunk, and grace
// events are passed over here too.
CVerticalEventChunk* CMeasure::GetPreviousVerticalEvent(const CMeasureChunk* before) const {
    auto it = m_chunks.end();
    if (before != nullptr) {
        it = std::find(m_chunks.begin(), m_chunks.end(), before);
        if (it == m_chunks.end()) return nullptr;
    }
    while (it != m_chunks.begin()) {
        // The iterator is decremented before it is read, so the given chunk is never its own
        // predecessor and the end iterator is never dereferenced.
        CVerticalEventChunk* event = AsEvent(*--it);
        if (event != nullptr && !event->IsGrace()) return event;
    }
    return nullptr;
}

// Needs an exact position match. Where several events share a position, fromEnd decides which one
// wins: the last in chunk order instead of the first. With nonGraceOnly set, a grace event at that
// position does not count as a match.
CVerticalEventChunk* CMeasure::FindVerticalEventAtPosition(int32_t position, bool nonGraceOnly,
                                                           bool fromEnd) const {
    auto matches = [&](CMeasureChunk* chunk) {
        CVerticalEventChunk* event = AsEvent(chunk);
        return event != nullptr && event->GetPosition() == position && !(nonGraceOnly && event->IsGrace());
    };
    if (fromEnd) {
        const auto found = std::find_if(m_chunks.rbegin(), m_chunks.rend(), matches);
        return found == m_chunks.rend() ? nullptr : AsEvent(*found);
    }
    const auto found = std::find_if(m_chunks.begin(), m_chunks.end(), matches);
    return found == m_chunks.end() ? nullptr : AsEvent(*found);
}

// Walks the measure column by column and, within a column, by rising voice slot. From a chunk in
// slot 1 it tries slot 2 and upwards in the same event, then turns to the event that follows. A
// null chunk starts at the first event.
CDurationChunk* CMeasure::GetNextDurationChunk(const CDurationChunk* chunk) const {
    const CVerticalEventChunk* ownEvent = chunk != nullptr ? chunk->GetVerticalEvent() : nullptr;
    // A chunk without an event has no place to continue from. Without this test it would be
    // handled like a null chunk and the walk would start again at the first event.
    if (chunk != nullptr && ownEvent == nullptr) return nullptr;
    auto it = m_chunks.begin();
    if (ownEvent != nullptr) {
        // The chunk's column as this measure holds it: its later voices come first.
        it = std::find(m_chunks.begin(), m_chunks.end(), ownEvent);
        if (it == m_chunks.end()) return nullptr;
        CVerticalEventChunk* own = AsEvent(*it);
        int32_t slot = 0;
        while (slot < kVoices && own->GetVoiceSlot(slot) != chunk) ++slot;
        // The first increment steps past the chunk itself. If no slot held the chunk, slot already
        // equals kVoices, the loop does not run and the search moves on to the next event.
        for (++slot; slot < kVoices; ++slot) {
            if (CDurationChunk* next = own->GetVoiceSlot(slot)) return next;
        }
        ++it;
    }
    // The first rhythmic chunk of the following event, grace or not.
    for (; it != m_chunks.end(); ++it) {
        if (CVerticalEventChunk* event = AsEvent(*it)) {
            for (int32_t slot = 0; slot < kVoices; ++slot) {
                if (CDurationChunk* next = event->GetVoiceSlot(slot)) return next;
            }
            // The search ends at the first event it meets: if all of that event's slots are empty
            // the result is null, even when later events hold chunks.
            return nullptr;
        }
    }
    return nullptr;
}

// The chunk supplies just the column to start behind; the voice is a separate argument and may
// differ from the chunk's own. Events with an empty slot for that voice are skipped, while grace
// events count. A null chunk searches from the start of the measure.
CDurationChunk* CMeasure::GetNextInVoice(const CDurationChunk* chunk, int32_t voice) const {
    if (voice < 0 || voice >= kVoices) return nullptr;
    auto it = m_chunks.begin();
    if (chunk != nullptr) {
        it = std::find(m_chunks.begin(), m_chunks.end(), chunk->GetVerticalEvent());
        if (it == m_chunks.end()) return nullptr;
        ++it;
    }
    for (; it != m_chunks.end(); ++it) {
        CVerticalEventChunk* event = AsEvent(*it);
        if (event != nullptr && event->GetVoiceSlot(voice) != nullptr) return event->GetVoiceSlot(voice);
    }
    return nullptr;
}

// Runs backward from the chunk's column, or from the end of the measure for a null chunk, with the
// same rules as GetNextInVoice.
CDurationChunk* CMeasure::GetPreviousInVoice(const CDurationChunk* chunk, int32_t voice) const {
    if (voice < 0 || voice >= kVoices) return nullptr;
    auto it = m_chunks.end();
    if (chunk != nullptr) {
        it = std::find(m_chunks.begin(), m_chunks.end(), chunk->GetVerticalEvent());
        if (it == m_chunks.end()) return nullptr;
    }
    while (it != m_chunks.begin()) {
        CVerticalEventChunk* event = AsEvent(*--it);
        if (event != nullptr && event->GetVoiceSlot(voice) != nullptr) return event->GetVoiceSlot(voice);
    }
    return nullptr;
}

void CMeasure::GetVoiceNeighbours(const CDurationChunk* chunk, int32_t voice, CDurationChunk*& before,
                                  CDurationChunk*& after) const {
    // A null chunk has no neighbours. Passed on to the two searches, it would instead yield the
    // last and the first chunk of the voice.
    before = chunk != nullptr ? GetPreviousInVoice(chunk, voice) : nullptr;
    after = chunk != nullptr ? GetNextInVoice(chunk, voice) : nullptr;
}

// Appends in chunk order, grace events included, and does not clear the list first.
void CMeasure::CollectVerticalEvents(std::vector<CVerticalEventChunk*>& list) const {
    for (CMeasureChunk* chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsEvent(chunk)) list.push_back(event);
    }
}

// Returns the note head with the smallest distance and stores that distance, which stays
// 0x7FFFFFFF when no head is found.
CNoteChunk* CMeasure::FindNearestNote(int32_t x, int32_t y, int32_t side, int32_t verticalSide, bool neighbours,
                                      int64_t& distance) const {
    CNoteChunk* nearest = nullptr;
    distance = 0x7FFFFFFF;
    const auto offer = [&](CNoteChunk* head, int64_t own) {
        // The comparison is strict, so of two heads at the same distance the one offered first
        // stays. The order is next measure, previous measure, then this measure's own chunks.
        if (head != nullptr && own < distance) {
            nearest = head;
            distance = own;
        }
    };
    int64_t own = 0;
    if (neighbours) {
        const CMeasure* const around[] = {GetNextMeasure(), GetPreviousMeasure()};
        for (const CMeasure* other : around) {
            if (other == nullptr) continue;
            // Passing false for neighbours keeps the search to one measure on each side; with true
            // the two measures would keep calling each other.
            CNoteChunk* head = other->FindNearestNote(x, y, side, verticalSide, false, own);
            offer(head, own);
        }
    }
    for (CMeasureChunk* chunk : m_chunks) {
        const CVerticalEventChunk* event = AsEvent(chunk);
        if (event == nullptr) continue;
        CNoteChunk* head = event->FindNoteAtSourcePoint(x, y, side, verticalSide, own);
        offer(head, own);
    }
    return nearest;
}

// Gives the rest when the measure holds exactly one event, exactly one filled voice slot in it,
// and that chunk is a rest with the whole-rest code. A grace event counts as an event, and a
// second voice is enough to give null.
CDurationChunk* CMeasure::GetSingleWholeRest() const {
    std::vector<CVerticalEventChunk*> events;
    CollectVerticalEvents(events);
    if (events.size() != 1) return nullptr;
    CDurationChunk* single = nullptr;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        CDurationChunk* chunk = events.front()->GetVoiceSlot(slot);
        if (chunk == nullptr) continue;
        if (single != nullptr) return nullptr;
        single = chunk;
    }
    if (single == nullptr || single->GetTag() != kRestTag || single->GetDurationCode() != kWholeRestCode) {
        return nullptr;
    }
    return single;
}

int32_t CMeasure::CountPreselectedVerticalEvents() const {
    return static_cast<int32_t>(std::count_if(m_chunks.begin(), m_chunks.end(), [](CMeasureChunk* chunk) {
        return AsEvent(chunk) != nullptr && chunk->IsPreselectedFor(0);
    }));
}

// A voice number outside 0 to kVoices - 1 is reported as unused and never reaches GetVoiceSlot.
bool CMeasure::IsVoiceUsed(int32_t voice) const {
    if (voice < 0 || voice >= kVoices) return false;
    return std::any_of(m_chunks.begin(), m_chunks.end(), [voice](CMeasureChunk* chunk) {
        const CVerticalEventChunk* event = AsEvent(chunk);
        return event != nullptr && event->GetVoiceSlot(voice) != nullptr;
    });
}

// Sets each voice's flag to true or false, so the array needs no clearing beforehand.
void CMeasure::GetUsedVoices(bool used[4]) const {
    for (int32_t voice = 0; voice < kVoices; ++voice) used[voice] = IsVoiceUsed(voice);
}

// Scans the chunks once per voice, and each scan stops at the first event that uses the voice.
int32_t CMeasure::CountUsedVoices() const {
    int32_t count = 0;
    for (int32_t voice = 0; voice < kVoices; ++voice) count += IsVoiceUsed(voice) ? 1 : 0;
    return count;
}
