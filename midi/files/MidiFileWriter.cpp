#include "midi/files/MidiFileWriter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiIterator.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/SoundingKeys.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/containers/PlayOrder.h"

namespace {

constexpr int32_t kHeaderSize = 14;
// Room for a common event: its delta time and a few bytes.
constexpr int32_t kEventRoom = 64;

bool HoldsMoreThanEndOfTrack(const CMidiTrack* track) {
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            if (!measure->GetEvent(e)->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack)) return true;
        }
    }
    return false;
}

bool IsEndOfTrack(const CMidiTrackEvent* event) {
    return event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack);
}

// A tied note whose predecessor stands in the same measure or in the column walked just before:
// the chain's note-on written earlier stands for it.
bool ContinuesWrittenNote(const CMidiNote* note, const CMidiSystem* visitedBefore) {
    const CMidiNote* previous = note->GetTiePrevious();
    if (previous == nullptr) return false;
    const CMidiMeasure* measure = previous->GetMeasure();
    if (measure == note->GetMeasure()) return true;
    return visitedBefore != nullptr && measure != nullptr && measure->GetSystem() == visitedBefore;
}

// The heads of the tie chains sounding in one part, in the order their note-ons were written. An
// ended chain leaves its places empty, so that each of a chord's note-offs takes constant steps
// instead of a search through all the notes still sounding.
class TSoundingNotes {
public:
    void Add(CMidiNote* head) {
        m_places[head].push_back(m_heads.size());
        m_heads.push_back(head);
    }
    void Remove(const CMidiNote* head) {
        const auto found = m_places.find(head);
        if (found == m_places.end()) return;
        for (const size_t place : found->second) m_heads[place] = nullptr;
        m_empty += found->second.size();
        steps += static_cast<int64_t>(found->second.size());
        m_places.erase(found);
        if (2 * m_empty > m_heads.size()) Compact();
    }
    // The heads in order, emptied.
    std::vector<CMidiNote*> TakeAll() {
        steps += static_cast<int64_t>(m_heads.size());
        std::erase(m_heads, nullptr);
        std::vector<CMidiNote*> heads = std::move(m_heads);
        m_heads.clear();
        m_places.clear();
        m_empty = 0;
        return heads;
    }

    // Places visited.
    int64_t steps = 0;

private:
    void Compact() {
        steps += static_cast<int64_t>(m_heads.size());
        std::erase(m_heads, nullptr);
        m_places.clear();
        for (size_t place = 0; place < m_heads.size(); ++place) m_places[m_heads[place]].push_back(place);
        m_empty = 0;
    }

    std::vector<CMidiNote*> m_heads;
    std::unordered_map<const CMidiNote*, std::vector<size_t>> m_places;
    size_t m_empty = 0;
};

// An event of a chunk: the tick it lands on, where its bytes begin and end in the chunk's store of
// event bytes (without delta times), and, for the note-on or note-off of a score's note, its
// channel and key.
struct TWrittenEvent {
    int64_t tick = 0;
    int32_t begin = 0;
    int32_t end = 0;
    int32_t key = -1;
    // The head of the note's tie chain.
    const CMidiNote* note = nullptr;
    bool noteOn = false;
    // A note-off that goes before the other events of its tick.
    bool lifted = false;
    bool endOfTrack = false;
    // For a note-off: the tick of its chunk's next note-on of its key, which it may not pass.
    int64_t limit = std::numeric_limits<int64_t>::max();
};

// The channel x 128 + key of a score note's message, or -1: notes read from a file keep the
// note-offs they had.
int32_t HeldKeyOf(const CMidiTrackEvent* event, const uint8_t* bytes, int32_t size, TWrittenEvent& written) {
    const CMidiNote* note = dynamic_cast<const CMidiNote*>(event);
    if (note == nullptr) {
        const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event);
        note = end != nullptr ? dynamic_cast<const CMidiNote*>(end->GetPartner()) : nullptr;
    }
    if (note == nullptr || size != 3) return -1;
    const CMidiTrack* track = note->GetTrack();
    if (track == nullptr || track->GetPart() == nullptr || track->GetPart()->GetScorePart() == nullptr) return -1;
    const uint8_t kind = bytes[0] & 0xF0;
    if (kind != 0x80 && kind != 0x90) return -1;
    written.noteOn = kind == 0x90 && bytes[2] != 0;
    written.note = const_cast<CMidiNote*>(note)->GetFirstTiedNote();
    if (written.note == nullptr) written.note = note;
    return (bytes[0] & 0x0F) * 128 + (bytes[1] & 0x7F);
}

}  // namespace

// One chunk being written: the walk over its events, the bytes of its events as they are met (then
// the chunk's bytes, delta times and all, once its events are in their places), the tick of its
// last event, and per part the heads of the tie chains whose note-on is met and note-off is not.
struct CMidiFileWriter::TChunkWalk {
    std::unique_ptr<CMidiTrackIterator> track;
    std::unique_ptr<CMidiFlatIterator> merged;
    CMidiByteBuffer bytes;
    int32_t length = 0;  // of the bytes in use
    int32_t lastTick = 0;
    std::vector<std::pair<const CMidiPart*, TSoundingNotes>> pendingByPart;
    // The end of track goes last, whatever stands after it.
    const CMidiTrackEvent* endOfTrack = nullptr;
    int32_t endTime = 0;
    bool live = false;
    // Every event met, in walk order.
    std::vector<TWrittenEvent> written;
    int64_t writtenTick = 0;

    IMidiIterator& Walk() const { return track != nullptr ? static_cast<IMidiIterator&>(*track) : *merged; }
    const CMidiTrackIterator* Current() const { return track != nullptr ? track.get() : merged->GetCurrent(); }
    void Start(int32_t flag) {
        Walk().Seek(flag, -1);
        live = Walk().Advance() && Current() != nullptr;
    }
    TSoundingNotes& PendingOf(const CMidiPart* part) {
        for (auto& [owner, heads] : pendingByPart) {
            if (owner == part) return heads;
        }
        return pendingByPart.emplace_back(part, TSoundingNotes{}).second;
    }
};

CMidiFileWriter::CMidiFileWriter(CMidi& midi) : m_midi(midi) {}

bool CMidiFileWriter::Save(bool articulationFlag, const std::string& path) {
    SetFileName(path);
    return Build(articulationFlag) && SaveToFile(true);
}

bool CMidiFileWriter::Build(bool articulationFlag) {
    m_flag = articulationFlag ? 1 : 0;
    m_chunkCount = 0;
    Resize(0);
    return BuildTracks() && WriteHeader();
}

std::vector<CMidiTrack*> CMidiFileWriter::GetWrittenTracks() const {
    std::vector<CMidiTrack*> tracks;
    for (CMidiTrack* track = m_midi.GetFirstTrack(); track != nullptr; track = m_midi.GetNextTrack(track)) {
        const bool firstOfAll = tracks.empty() && track->GetPart() == m_midi.GetPart(0);
        // Each part of format 2 is a sequence of its own, whose fixed track is a chunk.
        const bool ownSequence = m_midi.GetSmfFormat() == 2 && track == track->GetPart()->GetFirstTrack();
        if (firstOfAll || ownSequence || !track->IsFixed() || HoldsMoreThanEndOfTrack(track)) tracks.push_back(track);
    }
    return tracks;
}

bool CMidiFileWriter::BuildTracks() {
    if (m_flag != 0) m_midi.SortEvents(1);
    const bool written = m_midi.GetSmfFormat() == 0 ? WriteFormat0Track() : WriteFormat1Tracks();
    if (m_flag != 0) m_midi.SortEvents(0);
    return written;
}

bool CMidiFileWriter::WriteFormat1Tracks() {
    // The tracks of a part share its play order, made once; it outlives their walks.
    std::vector<std::pair<const CMidiPart*, std::unique_ptr<CPlayOrderList>>> orders;
    std::vector<std::unique_ptr<TChunkWalk>> walks;
    for (CMidiTrack* track : GetWrittenTracks()) {
        const CMidiPart* part = track->GetPart();
        if (part != nullptr && (orders.empty() || orders.back().first != part)) {
            orders.emplace_back(part, CreateMidiPlayOrder(*part));
        }
        auto walk = std::make_unique<TChunkWalk>();
        walk->track = std::make_unique<CMidiTrackIterator>(true, track, part != nullptr ? orders.back().second.get() : nullptr);
        walk->Start(m_flag);
        walks.push_back(std::move(walk));
    }
    // Each chunk goes on by one column (or play order entry) of its track in turn: a document
    // built column by column keeps a column's events of every track together in memory, and a
    // walk of one whole track after another would fetch every part of it once per track.
    for (bool live = true; live;) {
        live = false;
        for (const std::unique_ptr<TChunkWalk>& walk : walks) {
            if (!walk->live) continue;
            live = true;
            const CMidiSystem* column = walk->track->GetSystem();
            const int32_t entry = walk->track->GetPlayOrderIndex();
            do {
                if (!WriteStep(*walk)) return false;
            } while (walk->live && walk->track->GetSystem() == column && walk->track->GetPlayOrderIndex() == entry);
        }
    }
    for (const std::unique_ptr<TChunkWalk>& walk : walks) {
        if (!FinishWalk(*walk)) return false;
    }
    // The chunks of format 2 are sequences of their own; the others play together.
    if (m_midi.GetSmfFormat() == 2) {
        for (const std::unique_ptr<TChunkWalk>& walk : walks) HoldSharedKeys({walk.get()});
    } else {
        std::vector<TChunkWalk*> all;
        for (const std::unique_ptr<TChunkWalk>& walk : walks) all.push_back(walk.get());
        HoldSharedKeys(all);
    }
    for (const std::unique_ptr<TChunkWalk>& walk : walks) {
        if (!WriteChunk(*walk)) return false;
    }
    return AppendChunks(walks);
}

bool CMidiFileWriter::WriteFormat0Track() {
    std::vector<std::unique_ptr<TChunkWalk>> walks;
    walks.push_back(std::make_unique<TChunkWalk>());
    TChunkWalk& walk = *walks.front();
    walk.merged = std::make_unique<CMidiFlatIterator>(true, GetWrittenTracks(), true);
    walk.Start(m_flag);
    while (walk.live) {
        if (!WriteStep(walk)) return false;
    }
    if (!FinishWalk(walk)) return false;
    HoldSharedKeys({&walk});
    return WriteChunk(walk) && AppendChunks(walks);
}

bool CMidiFileWriter::WriteStep(TChunkWalk& walk) {
    const CMidiTrackIterator* step = walk.Current();
    const CMidiEventPos& pos = step->GetPosition();
    const int32_t time = walk.Walk().GetTime(m_flag);
    TSoundingNotes& pending = walk.PendingOf(pos.GetPart());
    CMidiTrackEvent* event = pos.GetEvent();
    bool write = true;
    if (event == nullptr) {
        // A jump: what sounds ends here.
        for (CMidiNote* head : pending.TakeAll()) {
            if (!WriteEvent(walk, head->GetLastEndEvent(), time)) return false;
        }
        write = false;
    } else if (!event->CanEdit(m_flag != 0)) {
        write = false;
    } else if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        if (ContinuesWrittenNote(note, step->GetVisitedBefore())) {
            write = false;
        } else {
            pending.Add(note->GetFirstTiedNote());
        }
    } else if (const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
        if (auto* partner = dynamic_cast<CMidiNote*>(end->GetPartner())) {
            pending.Remove(partner->GetFirstTiedNote());
        }
    } else if (IsEndOfTrack(event)) {
        walk.endOfTrack = event;
        walk.endTime = time;
        write = false;
    }
    if (write && !WriteEvent(walk, event, time)) return false;
    walk.live = walk.Walk().Advance() && walk.Current() != nullptr;
    return true;
}

bool CMidiFileWriter::FinishWalk(TChunkWalk& walk) {
    // A play order that stops inside a tie chain leaves no note sounding.
    for (auto& [part, heads] : walk.pendingByPart) {
        for (CMidiNote* head : heads.TakeAll()) {
            if (!WriteEvent(walk, head->GetLastEndEvent(), walk.lastTick)) return false;
        }
        m_soundingNoteSteps += heads.steps;
    }
    return walk.endOfTrack == nullptr || WriteEvent(walk, walk.endOfTrack, std::max(walk.endTime, walk.lastTick));
}

bool CMidiFileWriter::WriteEvent(TChunkWalk& walk, const CMidiTrackEvent* event, int32_t time) {
    if (event == nullptr) return false;
    if (!event->CanEdit(m_flag != 0)) return true;
    CMidiByteBuffer& bytes = walk.bytes;
    const int32_t begin = bytes.GetPosition();
    // The store grows ahead of the cursor by doubling, so that most events find room without a
    // resize per put.
    if (bytes.GetSize() - begin < kEventRoom) {
        const int64_t size = std::max(int64_t{bytes.GetSize()} * 2, int64_t{begin} + kEventRoom);
        if (!bytes.Resize(static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max())))) return false;
    }
    if (!event->WriteToFile(bytes, m_flag)) {
        // Events without bytes of their own write nothing.
        bytes.SetPosition(begin);
        return true;
    }
    TWrittenEvent written;
    walk.writtenTick += std::max(0, time - walk.lastTick);
    written.tick = walk.writtenTick;
    written.begin = begin;
    written.end = bytes.GetPosition();
    written.key = HeldKeyOf(event, bytes.GetData() + begin, written.end - begin, written);
    written.endOfTrack = IsEndOfTrack(event);
    walk.written.push_back(written);
    walk.lastTick = time;
    walk.length = bytes.GetPosition();
    return true;
}

void CMidiFileWriter::HoldSharedKeys(const std::vector<TChunkWalk*>& walks) {
    // Within a chunk a note-off that follows another note's note-on of its key at one tick would
    // end that note as it starts: it goes first.
    constexpr size_t kKeys = 16 * 128;
    std::vector<int64_t> onTick(kKeys, -1);
    std::vector<const CMidiNote*> onNote(kKeys, nullptr);
    for (TChunkWalk* walk : walks) {
        std::fill(onTick.begin(), onTick.end(), -1);
        for (TWrittenEvent& event : walk->written) {
            if (event.key < 0) continue;
            const auto key = size_t(event.key);
            if (event.noteOn) {
                // Another note struck at the tick counts as well as the first.
                if (onTick[key] != event.tick) onNote[key] = event.note;
                else if (onNote[key] != event.note) onNote[key] = nullptr;
                onTick[key] = event.tick;
            } else if (onTick[key] == event.tick && onNote[key] != event.note) {
                event.lifted = true;
            }
        }
    }
    // A note-off stays before its chunk's next note-on of its key: past it, a reader pairing the
    // chunk's note-ons and note-offs of a key would give the notes other ends, and a waiting
    // note-off carried on over every note of a key struck without a pause would end them all at
    // the last one. A lifted note-off already stands before such a note-on of its own tick.
    std::vector<int64_t> nextOn(kKeys);
    for (TChunkWalk* walk : walks) {
        std::fill(nextOn.begin(), nextOn.end(), std::numeric_limits<int64_t>::max());
        for (auto it = walk->written.rbegin(); it != walk->written.rend(); ++it) {
            if (it->key < 0) continue;
            const auto key = size_t(it->key);
            if (it->noteOn) nextOn[key] = it->tick;
            else it->limit = it->lifted ? it->tick : nextOn[key];
        }
    }
    // The score notes' messages of all chunks in the order a player that merges the chunks in
    // their order meets them: by tick, then chunk by chunk, a chunk's lifted note-offs first.
    struct TPlace {
        int64_t tick;
        size_t walk;
        int rank;  // in its chunk's tick: 0 lifted, 1 moved there, 2 the others
        size_t index;
        bool operator<(const TPlace& other) const {
            return std::tie(tick, walk, rank, index) < std::tie(other.tick, other.walk, other.rank, other.index);
        }
    };
    std::vector<TPlace> places;
    for (size_t w = 0; w < walks.size(); ++w) {
        const std::vector<TWrittenEvent>& written = walks[w]->written;
        for (size_t i = 0; i < written.size(); ++i) {
            if (written[i].key >= 0) places.push_back({written[i].tick, w, written[i].lifted ? 0 : 2, i});
        }
    }
    std::sort(places.begin(), places.end());
    // A key struck again while it sounds holds until its last note ends: a note-off that leaves
    // another note of its key sounding waits for the one that ends the key, at most until its
    // chunk strikes the key again. So a later chunk's note-off on the tick an earlier chunk
    // strikes its key waits too. A note-off moved into a later chunk than the one that ends the
    // key is met again there, after what the chunks between strike at that tick, and waits on
    // when they strike its key. Each waiting note-off is met again once per end of its key
    // before its limit.
    CSoundingKeys sounding;
    std::vector<std::vector<TPlace>> waiting(kKeys);
    const auto later = [](const TPlace& a, const TPlace& b) { return b < a; };
    std::priority_queue<TPlace, std::vector<TPlace>, decltype(later)> movedIn(later);
    for (size_t next = 0; next < places.size() || !movedIn.empty();) {
        const bool again = !movedIn.empty() && (next == places.size() || movedIn.top() < places[next]);
        const TPlace place = again ? movedIn.top() : places[next];
        if (again) movedIn.pop();
        else ++next;
        const TWrittenEvent& event = walks[place.walk]->written[place.index];
        const auto key = size_t(event.key);
        // A note-off at its limit goes where it stands.
        const bool mayWait = !event.noteOn && event.limit > place.tick;
        if (again) {
            if (mayWait && sounding.Sounds(uint32_t(key))) waiting[key].push_back(place);
        } else if (event.noteOn) {
            sounding.Strike(uint32_t(key), event.note);
        } else if (!sounding.Release(uint32_t(key), event.note)) {
            if (mayWait) waiting[key].push_back(place);
        } else {
            m_soundingNoteSteps += int64_t(waiting[key].size());
            for (const TPlace& held : waiting[key]) {
                TWrittenEvent& moved = walks[held.walk]->written[held.index];
                if (moved.limit < place.tick) {
                    // Its chunk struck the key again first: it goes just before that note-on.
                    moved.tick = moved.limit;
                    moved.lifted = true;
                    continue;
                }
                moved.tick = place.tick;
                moved.lifted = false;
                if (held.walk > place.walk) movedIn.push({place.tick, held.walk, 1, held.index});
            }
            waiting[key].clear();
        }
    }
}

bool CMidiFileWriter::WriteChunk(TChunkWalk& walk) {
    // Held note-offs stand before the events they were moved among, lifted ones first of their
    // tick; the end of track stays last.
    std::vector<TWrittenEvent>& events = walk.written;
    std::stable_sort(events.begin(), events.end(), [](const TWrittenEvent& a, const TWrittenEvent& b) {
        if (a.endOfTrack != b.endOfTrack) return b.endOfTrack;
        return a.tick != b.tick ? a.tick < b.tick : a.lifted && !b.lifted;
    });
    CMidiByteBuffer bytes;
    // A delta time holds at most four bytes: a longer wait is written in steps of the largest
    // one, each closed by an empty text event.
    static constexpr uint8_t kEmptyText[] = {0xFF, CMidiMetaEvent::kTypeText, 0};
    int64_t tick = 0;
    for (TWrittenEvent& event : events) {
        int64_t delta = std::max<int64_t>(0, event.tick - tick);
        tick += delta;
        event.tick = tick;
        for (; delta > kMaxVarLen; delta -= kMaxVarLen) {
            if (!bytes.PutVarLen(kMaxVarLen) || !bytes.PutBytes(sizeof(kEmptyText), kEmptyText)) return false;
        }
        if (!bytes.PutVarLen(int32_t(delta))) return false;
        const int32_t begin = bytes.GetPosition();
        if (!bytes.PutBytes(event.end - event.begin, walk.bytes.GetData() + event.begin)) return false;
        event.begin = begin;
        event.end = bytes.GetPosition();
    }
    walk.length = bytes.GetPosition();
    walk.bytes.Resize(0);
    return walk.length == 0 || walk.bytes.PutBytes(walk.length, bytes.GetData());
}

bool CMidiFileWriter::AppendChunks(const std::vector<std::unique_ptr<TChunkWalk>>& walks) {
    int64_t total = kHeaderSize;
    for (const std::unique_ptr<TChunkWalk>& walk : walks) total += int64_t{walk->length} + 8;
    if (total > std::numeric_limits<int32_t>::max() || !Resize(static_cast<int32_t>(total))) return false;
    SetPosition(kHeaderSize);
    static const char tag[] = "MTrk";
    for (const std::unique_ptr<TChunkWalk>& walk : walks) {
        if (!PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) || !Put32(static_cast<uint32_t>(walk->length)) ||
            !PutBytes(walk->length, walk->bytes.GetData())) {
            return false;
        }
    }
    m_chunkCount = walks.size();
    return true;
}

bool CMidiFileWriter::WriteHeader() {
    // The count and the division have 16 bits each; a read file's division is kept as it stood.
    const int32_t division = m_midi.GetTicksPerQuarter();
    if (m_chunkCount > 0xFFFF || division < 1 || division > 0xFFFF) return false;
    SetPosition(0);
    static const char tag[] = "MThd";
    return PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) && Put32(6) &&
           Put16(static_cast<uint32_t>(m_midi.GetSmfFormat() == 0 || m_midi.GetSmfFormat() == 2 ? m_midi.GetSmfFormat() : 1)) &&
           Put16(static_cast<uint32_t>(m_chunkCount)) && Put16(static_cast<uint32_t>(division));
}
