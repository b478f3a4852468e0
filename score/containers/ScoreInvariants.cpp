// The walk over the whole score that checks the links the model keeps both ways.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/core/Assert.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"

namespace {

// Compares addresses, so an element is found by identity and not by value. T and U may differ as
// long as their pointers compare, as when a pedal's steps are searched for an anchor.
template <class T, class U>
bool Holds(const std::vector<T*>& list, const U* element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

// The object's tag and id, as "stem 12".
std::string Name(const CScoreObject* object) {
    std::string name;
    // Takes the tag's four bytes from the highest down and leaves out dashes, spaces and zeros:
    // the bytes 'k', 'e', 'y', '-' with id 7 give "key 7".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((object->GetTag() >> shift) & 0xFF);
        if (c != '-' && c != ' ' && c != 0) name += c;
    }
    return name + " " + std::to_string(object->GetId());
}

// The walk stops at the first broken link it meets; `broken` describes it.
class TInvariantWalk {
public:
    std::string broken;

    // Returns false so that a check can end with "return Fail(...)"; each caller passes the false
    // on, which ends the walk. Only the first description is kept.
    bool Fail(const std::string& what) {
        if (broken.empty()) broken = what;
        return false;
    }

    // Stored objects other than segments carry an id of their own.
    bool Id(const CScoreObject* object) {
        const uint32_t id = object->GetId();
        // Id 0 counts as no id, so objects with it may be many and are not compared.
        if (id == 0) return true;
        // emplace leaves an existing entry as it is and returns it. The same object met twice
        // therefore passes, while a second object with that id fails and is reported together with
        // the first.
        const auto [at, fresh] = m_ids.emplace(id, object);
        if (!fresh && at->second != object)
            return Fail(Name(object) + " shares its id with " + Name(at->second));
        return true;
    }

    // Checks the part's own links, then its columns, its staves with their measures, and last what
    // the manager holds. The columns must come before the staves, because Staff uses each column
    // without a null test and reads one of its measure slots.
    bool Part(const CScore& score, const CPart& part) {
        if (part.GetScore() != &score) return Fail(Name(&part) + " names another score");
        if (!Id(&part)) return false;
        const CSystemManager* manager = part.GetSystemManager();
        if (manager == nullptr) return true;
        if (manager->GetPart() != &part) return Fail(Name(&part) + ": its columns name another part");
        // These two counts are the yardstick for the whole grid: with 10 columns and 3 staves,
        // each column must have 3 measure slots and each staff 10.
        const int32_t columns = manager->GetSystemCount();
        const int32_t staves = manager->GetStaffCount();
        for (int32_t c = 0; c < columns; ++c) {
            if (!Column(*manager, c, staves)) return false;
        }
        for (int32_t s = 0; s < staves; ++s) {
            if (!Staff(*manager, s, columns)) return false;
        }
        for (const auto& time : manager->GetTimeSignatures()) {
            if (time->GetHolder() != manager)
                return Fail(Name(time.get()) + " names another manager as its holder");
        }
        for (const auto& barline : manager->GetBarlines()) {
            if (barline->GetHolder() != manager)
                return Fail(Name(barline.get()) + " names another manager as its holder");
            const CSystem* left = barline->GetLeftColumn();
            const CSystem* right = barline->GetRightColumn();
            // One side is enough: the barline must be the end barline of its left column or the
            // start barline of its right one. A barline with a column on one side only can thus
            // pass, but one that neither column uses fails.
            if ((left == nullptr || left->GetBarline(false) != barline.get()) &&
                (right == nullptr || right->GetBarline(true) != barline.get()))
                return Fail(Name(barline.get()) + " is held by its manager with no column");
        }
        return true;
    }

private:
    // Kept for the whole walk, which FindBrokenInvariant uses for all parts, so an id used in two
    // different parts is found as well.
    std::unordered_map<uint32_t, const CScoreObject*> m_ids;

    // Checks that the column, its barlines and its time signature name each other and that this
    // manager holds the barlines. The measures themselves are left to Staff; here only their
    // number counts.
    bool Column(const CSystemManager& manager, int32_t c, int32_t staves) {
        const CSystem* column = manager.GetSystem(c);
        if (column == nullptr) return Fail("column " + std::to_string(c) + " is missing");
        const std::string name = Name(column);
        if (column->GetSystemManager() != &manager) return Fail(name + " names another part");
        if (!Id(column)) return false;
        // Empty slots count too, since a deleted measure leaves its slot in place.
        if (static_cast<int32_t>(column->GetMeasures().size()) != staves)
            return Fail(name + " holds " + std::to_string(column->GetMeasures().size()) + " measures for " +
                        std::to_string(staves) + " staves");
        const CBarlineChunk* start = column->GetBarline(true);
        const CBarlineChunk* end = column->GetBarline(false);
        // A start barline stands at the column's left edge, so the column is on the barline's
        // right; for the end barline it is the other way round. The barline between columns 2 and
        // 3 has 2 as its left column and 3 as its right.
        if (start != nullptr && start->GetRightColumn() != column)
            return Fail(name + ": its start barline does not name it");
        if (end != nullptr && end->GetLeftColumn() != column)
            return Fail(name + ": its end barline does not name it");
        for (const CBarlineChunk* barline : {start, end}) {
            if (barline == nullptr || (barline == end && barline == start)) continue;
            if (barline->GetHolder() == nullptr) {
                return Fail(name + ": no manager holds its barline " + Name(barline));
            }
            if (barline->GetHolder() != &manager)
                return Fail(name + ": its barline " + Name(barline) + " is held by another manager");
            // A barline shared with the previous column was already walked there as its end
            // barline, with its id and jumps. The previous column is not null here, because Part
            // stops at the first column that fails.
            if (barline == start && c > 0 && manager.GetSystem(c - 1)->GetBarline(false) == barline) continue;
            if (!Id(barline)) return false;
            for (int32_t j = 0; j < barline->GetJumpCount(); ++j) {
                const CJumpChunk* jump = barline->GetJump(j);
                if (jump->GetBarline() != barline) return Fail(Name(jump) + " names another barline");
                if (!Id(jump)) return false;
            }
        }
        // The signature lists the columns that use it, and a column missing from that list is a
        // link kept one way only. Passing this check also means that the list has an entry, which
        // the front() below relies on.
        if (const CTimeSignatureChunk* time = column->GetTimeSignature();
            time != nullptr && !Holds(time->GetUsers(), column))
            return Fail(name + ": its time signature does not list it");
        if (const CTimeSignatureChunk* time = column->GetTimeSignature();
            time != nullptr && time->GetHolder() == nullptr)
            return Fail(name + ": no manager holds its time signature");
        // The first user settles which manager must hold the signature. If the users are a column
        // of part 0 and then one of part 1, the holder must be the manager of part 0; the column
        // of part 1 passes with that same holder.
        if (const CTimeSignatureChunk* time = column->GetTimeSignature();
            time != nullptr && time->GetUsers().front()->GetSystemManager() != time->GetHolder())
            return Fail(name + ": its time signature is held by another manager than its first user's");
        return true;
    }

    // Checks one staff across all columns and goes down into each measure, then checks the key
    // signatures and spanner data the staff holds. It expects that Column has passed for every
    // column.
    bool Staff(const CSystemManager& manager, int32_t s, int32_t columns) {
        const CStaff* staff = manager.GetStaff(s);
        if (staff == nullptr) return Fail("staff " + std::to_string(s) + " is missing");
        const std::string name = Name(staff);
        if (staff->GetSystemManager() != &manager) return Fail(name + " names another part");
        if (!Id(staff)) return false;
        // Must come before the loop, which indexes the list up to the column count.
        if (static_cast<int32_t>(staff->GetMeasures().size()) != columns)
            return Fail(name + " lists " + std::to_string(staff->GetMeasures().size()) + " measures for " +
                        std::to_string(columns) + " columns");
        for (int32_t c = 0; c < columns; ++c) {
            // The same cell is reached through the staff and through the column and must give the
            // same pointer: for staff 1 and column 4, entry 4 of the staff's list and measure 1 of
            // the column.
            const CMeasure* measure = staff->GetMeasures()[c];
            const CSystem* column = manager.GetSystem(c);
            // A deleted measure leaves its slot empty in the staff and the column alike.
            if (column->GetMeasure(s) != measure)
                return Fail(measure != nullptr ? Name(measure) + " is not where its staff lists it in " + Name(column)
                                               : name + " lists no measure where " + Name(column) + " holds one");
            if (measure == nullptr) continue;
            if (measure->GetStaff() != staff || measure->GetSystem() != column)
                return Fail(Name(measure) + " names another staff or column");
            if (!Measure(*measure)) return false;
        }
        // Measure goes from a measure to its key signature, so a signature that no measure points
        // to is met only here, from the staff that holds it.
        for (const auto& key : staff->GetKeySignatures()) {
            if (key->GetHolder() != staff)
                return Fail(Name(key.get()) + " names another staff as its holder");
            if (key->GetUsers().empty()) return Fail(Name(key.get()) + " is held by " + name + " with no users");
        }
        for (const auto& data : staff->GetLongChunks()) {
            if (data->GetStaff() != staff) return Fail(Name(data.get()) + " names another staff");
            if (!Id(data.get())) return false;
            // An end that is not set passes. One that is set must name this data, and if it names
            // a measure, that measure must contain it.
            for (const CLongChunkEnd* anchor : {data->GetStartAnchor(), data->GetEndAnchor()}) {
                if (anchor == nullptr) continue;
                if (anchor->GetData() != data.get())
                    return Fail(Name(data.get()) + ": its anchor " + Name(anchor) + " names other data");
                const CMeasure* measure = anchor->GetMeasure();
                if (measure != nullptr && !measure->GetChunks().contains(anchor))
                    return Fail(Name(anchor) + " is not in the measure it names");
            }
        }
        return true;
    }

    // Checks the measure's signatures and clefs against their user lists, then each chunk's link
    // back to the measure. Anchors and vertical events have further links, which are followed from
    // here.
    bool Measure(const CMeasure& measure) {
        const std::string name = Name(&measure);
        if (!Id(&measure)) return false;
        if (const CKeySignatureChunk* key = measure.GetKeySignature(); key != nullptr) {
            if (!Holds(key->GetUsers(), &measure)) return Fail(name + ": its key signature does not list it");
            if (key->GetHolder() == nullptr) return Fail(name + ": no staff holds its key signature");
            // Measures of several staves may share a key signature, and its first user decides
            // which staff holds it. The other users skip this test, since their staff may rightly
            // differ from the holder.
            if (key->GetFirstUser() == &measure && key->GetHolder() != measure.GetStaff())
                return Fail(name + ": its key signature is held by another staff than its own");
        }
        // A clef keeps separate lists for the measures it starts and those it ends, so each role
        // is looked up in its own list.
        if (const CClefChunk* clef = measure.GetStartClef(); clef != nullptr) {
            if (!Holds(clef->GetStartUsers(), &measure)) return Fail(name + ": its start clef does not list it");
        }
        if (const CClefChunk* clef = measure.GetEndClef(); clef != nullptr) {
            if (!Holds(clef->GetEndUsers(), &measure)) return Fail(name + ": its end clef does not list it");
        }
        for (const CMeasureChunk* chunk : measure.GetChunks()) {
            if (chunk == nullptr) return Fail(name + " holds an empty slot");
            if (chunk->GetMeasure() != &measure) return Fail(Name(chunk) + " names another measure than " + name);
            if (!Id(chunk)) return false;
            // The reverse of the check in Staff, which goes from the data to its two ends.
            // Starting from the anchor also covers a pedal's steps; an anchor without data passes.
            if (const auto* anchor = dynamic_cast<const CLongChunkEnd*>(chunk); anchor != nullptr) {
                const CLongChunkData* data = anchor->GetData();
                if (data != nullptr && !Names(*data, anchor))
                    return Fail(Name(anchor) + ": its data " + Name(data) + " does not name it");
            }
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk); event != nullptr) {
                if (!Event(*event)) return false;
            }
        }
        return true;
    }

    // The data's start or end, or one of a pedal's steps.
    static bool Names(const CLongChunkData& data, const CLongChunkEnd* anchor) {
        if (data.GetStartAnchor() == anchor || data.GetEndAnchor() == anchor) return true;
        // For data other than a pedal's the cast gives null, and only the two ends count.
        const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(&data);
        return pedal != nullptr && Holds(pedal->GetSteps(), anchor);
    }

    // Follows the event down to its voices and their notes; at each level the lower object must
    // name the one above it. Empty voice slots are allowed.
    bool Event(const CVerticalEventChunk& event) {
        for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
            const CDurationChunk* voice = event.GetVoiceSlot(v);
            if (voice == nullptr) continue;
            if (voice->GetVerticalEvent() != &event) return Fail(Name(voice) + " names another column");
            // The slot's index is the voice number: a stem in slot 1 that names voice 0 fails,
            // even if its link to the event is right.
            if (voice->GetVoice() != v)
                return Fail(Name(voice) + " in voice slot " + std::to_string(v) + " names voice " +
                            std::to_string(voice->GetVoice()));
            if (!Id(voice)) return false;
            // The two casts pick out the voices that have notes; a voice of another class ends
            // with the checks above.
            if (const auto* stem = dynamic_cast<const CStemChunk*>(voice); stem != nullptr) {
                for (int32_t n = 0; n < stem->GetNoteCount(); ++n) {
                    const CNoteChunk* head = stem->GetNoteAt(n);
                    if (head->GetStemChunk() != stem) return Fail(Name(head) + " names another stem");
                    if (!Id(head)) return false;
                }
            }
            if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(voice); tab != nullptr) {
                for (const auto& note : tab->GetTabNotes()) {
                    if (note->GetTabStem() != tab) return Fail(Name(note) + " names another stem");
                    if (!Id(note)) return false;
                }
            }
        }
        return true;
    }
};

}  // namespace

// Returns an empty string when each link holds. A missing part is reported directly, since there
// is no object to name.
std::string CScore::FindBrokenInvariant() const {
    TInvariantWalk walk;
    for (int32_t p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        if (part == nullptr) return "part " + std::to_string(p) + " is missing";
        if (!walk.Part(*this, *part)) break;
    }
    return walk.broken;
}

// Does nothing unless QV_ASSERTS_ACTIVE is set, so callers can't count on it to stop a broken
// score in other builds.
void CScore::CheckInvariants() const {
#if QV_ASSERTS_ACTIVE
    const std::string broken = FindBrokenInvariant();
    if (broken.empty()) return;
    // Printed first, as abort ends the process without returning.
    std::fprintf(stderr, "score invariant broken: %s\n", broken.c_str());
    std::abort();
#endif
}
