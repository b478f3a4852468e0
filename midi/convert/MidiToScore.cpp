#include "midi/convert/MidiToScore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/convert/MidiQuantizer.h"
#include "midi/convert/NoteSpans.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/KeySpelling.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kVoices = 4;
constexpr int32_t kPercussionChannel = 9;
// Span units of the smallest written value (a 128th): positions are kept on its multiples.
constexpr int32_t kSmallestSpan = 4;

CMidiNote* AsNote(CMidiTrackEvent* event) {
    return event != nullptr && event->GetStatus() == CMidiTrackEvent::kStatusNoteOn ? dynamic_cast<CMidiNote*>(event)
                                                                                       : nullptr;
}

// A tick of the measure in span units, to the nearest 128th.
int32_t TicksToSpan(int64_t ticks, int32_t ticksPerQuarter) {
    const int64_t span = ticks * 128 / std::max(ticksPerQuarter, 1);
    return static_cast<int32_t>((span + kSmallestSpan / 2) / kSmallestSpan * kSmallestSpan);
}

// --- voices ----------------------------------------------------------------------------------

struct TChordGroup {
    int32_t end = 0;
    int32_t voice = -1;
    std::vector<CMidiNote*> notes;
};

struct TStartEntry {
    int32_t tick = 0;
    std::vector<TChordGroup> groups;
};

struct TOccupancy {
    int32_t tick = 0;
    int32_t notes = 0;
    std::array<int32_t, kVoices> voiceNotes{};
    std::array<bool, kVoices> idle{};
    int32_t idleCount = 0;
};

class CVoiceAllocator {
public:
    CVoiceAllocator() = default;

    // The allowed voices first; a note that finds none of them free takes a further voice rather
    // than being lost. -1 only when all four sound.
    int32_t TakeFreeVoice() {
        for (int32_t v = 0; v < kVoices; ++v) {
            if (!busy[v]) {
                busy[v] = true;
                return v;
            }
        }
        return -1;
    }

    int32_t AddNote(CMidiNote* note) {
        const int32_t tick = note->GetOriginalTime();
        const int32_t end = tick + note->GetOriginalDuration();
        auto [found, added] = m_startIndex.try_emplace(tick, m_starts.size());
        if (added) m_starts.push_back({tick, {}});
        TStartEntry& start = m_starts[found->second];
        auto group = std::find_if(start.groups.begin(), start.groups.end(), [&](const TChordGroup& g) { return g.end == end; });
        if (group == start.groups.end()) group = start.groups.insert(start.groups.end(), TChordGroup{end, -1, {}});
        if (group->voice < 0) group->voice = TakeFreeVoice();
        for (const CMidiNote* other : group->notes) {
            if (other->GetPitch() != note->GetPitch()) continue;
            if (const int32_t voice = TakeFreeVoice(); voice >= 0) group->voice = voice;
        }
        group->notes.push_back(note);
        return group->voice;
    }

    // The later notes of a chord move to voices idle for the whole chord.
    void SpreadChords(std::vector<TOccupancy>& occupancy, std::unordered_map<const CMidiNote*, int32_t>& voices) {
        for (TStartEntry& start : m_starts) {
            for (TChordGroup& group : start.groups) {
                if (group.notes.size() < 2) continue;
                const int32_t s = start.tick;
                const int32_t e = group.end;
                auto entry = std::find_if(occupancy.begin(), occupancy.end(), [&](const TOccupancy& o) { return o.tick == s; });
                if (entry == occupancy.end() || entry + 1 == occupancy.end() || (entry + 1)->tick < e) continue;
                const int32_t moved = std::min<int32_t>(entry->idleCount, static_cast<int32_t>(group.notes.size()) - 1);
                for (int32_t k = 0; k < moved; ++k) {
                    auto idle = std::find(entry->idle.begin(), entry->idle.end(), true);
                    if (idle == entry->idle.end()) break;
                    *idle = false;
                    --entry->idleCount;
                    voices[group.notes[group.notes.size() - static_cast<size_t>(moved) + static_cast<size_t>(k)]] =
                        static_cast<int32_t>(idle - entry->idle.begin());
                }
            }
        }
    }

    std::array<bool, kVoices> busy{};

private:
    std::vector<TStartEntry> m_starts;
    std::unordered_map<int32_t, size_t> m_startIndex;
};

std::unordered_map<const CMidiNote*, int32_t> AllocateVoices(CMidiMeasure& measure) {
    std::unordered_map<const CMidiNote*, int32_t> voices;
    CVoiceAllocator allocator;
    std::array<bool, kVoices> present{};
    std::vector<TOccupancy> occupancy;
    std::unordered_map<int32_t, size_t> at;
    auto entryAt = [&](int32_t tick) -> TOccupancy& {
        auto [found, added] = at.try_emplace(tick, occupancy.size());
        if (added) occupancy.push_back({tick});
        return occupancy[found->second];
    };
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure.GetEvent(i);
        if (CMidiNote* note = AsNote(event)) {
            const int32_t voice = allocator.AddNote(note);
            voices[note] = voice;
            TOccupancy& entry = entryAt(note->GetOriginalTime());
            ++entry.notes;
            if (voice >= 0) {
                present[voice] = true;
                ++entry.voiceNotes[voice];
            }
        } else if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event)) {
            const auto* note = dynamic_cast<const CMidiNote*>(end->GetPartner());
            const auto found = note != nullptr ? voices.find(note) : voices.end();
            const int32_t voice = found != voices.end() ? found->second : -1;
            // An end of a note begun in an earlier measure frees nothing of this one.
            if (found == voices.end()) continue;
            if (voice >= 0) allocator.busy[voice] = false;
            TOccupancy& entry = entryAt(end->GetOriginalTime());
            --entry.notes;
            if (voice >= 0) --entry.voiceNotes[voice];
        }
    }
    std::sort(occupancy.begin(), occupancy.end(), [](const TOccupancy& a, const TOccupancy& b) { return a.tick < b.tick; });
    int32_t sounding = 0;
    std::array<int32_t, kVoices> voiceSounding{};
    for (TOccupancy& entry : occupancy) {
        sounding += entry.notes;
        entry.notes = sounding;
        for (int32_t v = 0; v < kVoices; ++v) {
            voiceSounding[v] += entry.voiceNotes[v];
            entry.voiceNotes[v] = voiceSounding[v];
            entry.idle[v] = present[v] && voiceSounding[v] <= 0;
            entry.idleCount += entry.idle[v] ? 1 : 0;
        }
    }
    allocator.SpreadChords(occupancy, voices);
    return voices;
}

// --- one measure -----------------------------------------------------------------------------

// The first and last chunks made for each MIDI note, looked up by note and walked in the order
// the notes were made (never by address, so that every run ties them alike).
struct TMadeChunks {
    std::unordered_map<const CMidiNote*, std::pair<CNoteChunk*, CNoteChunk*>> byNote;
    std::vector<const CMidiNote*> order;

    void Add(const CMidiNote* note, CNoteChunk* first, CNoteChunk* last) {
        if (byNote.insert_or_assign(note, std::make_pair(first, last)).second) order.push_back(note);
    }
    bool Has(const CMidiNote* note) const { return byNote.find(note) != byNote.end(); }
};

struct TMeasureContext {
    CMidiMeasure* midi = nullptr;
    CMeasure* score = nullptr;
    CUndoTransaction* transaction = nullptr;
    int32_t ticksPerQuarter = 120;
    int32_t transposition = 0;
    // The first and last chunks made for each MIDI note, for the ties across barlines.
    TMadeChunks* made = nullptr;
    // Every head made in the measure with the key it sounds, spelt once all voices are in.
    std::unordered_map<const CNoteChunk*, int32_t> keys;
};

CVerticalEventChunk* EventOf(CNoteChunk* head) {
    CDurationChunk* stem = head != nullptr ? head->GetStem() : nullptr;
    return stem != nullptr ? stem->GetVerticalEvent() : nullptr;
}

bool ConvertVoice(TMeasureContext& c, int32_t voice, const std::vector<CMidiTrackEvent*>& events) {
    const int32_t measureSpan = TicksToSpan(c.midi->GetLength(), c.ticksPerQuarter);
    if (measureSpan <= 0) return false;
    const CMidiSystem* system = c.midi->GetSystem();
    const int32_t denominator = system != nullptr ? std::max(system->GetDenominator(), 1) : 4;
    const int32_t beatGrid = std::max(NoteSpans::kWhole / denominator, 1);
    auto spanOf = [&](int32_t tick) { return std::clamp(TicksToSpan(tick, c.ticksPerQuarter), 0, measureSpan); };

    std::vector<int32_t> times;
    for (CMidiTrackEvent* event : events) {
        int32_t tick = event->GetOriginalTime();
        if (const CMidiNote* note = AsNote(event)) tick = note->GetOriginalTime();
        times.push_back(spanOf(tick));
        if (CMidiNote* note = AsNote(event)) times.push_back(spanOf(note->GetOriginalTime() + note->GetOriginalDuration()));
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    NoteSpans::CVoiceSpans spans(times);
    struct TNoteRange {
        CMidiNote* note;
        size_t first, last;
    };
    std::vector<TNoteRange> notes;
    std::map<int32_t, std::string> lyrics;
    int32_t cursor = 0;
    bool any = false;
    for (CMidiTrackEvent* event : events) {
        if (CMidiNote* note = AsNote(event)) {
            const int32_t start = spanOf(note->GetOriginalTime());
            const int32_t end = spanOf(note->GetOriginalTime() + note->GetOriginalDuration());
            any = true;
            if (start < cursor || end <= start) continue;  // a chord's further notes share the first's pieces
            if (cursor < start) spans.AddRests(cursor, start - cursor);
            const size_t first = spans.GetPieces().size();
            spans.AddNote(start, end - start, beatGrid);
            notes.push_back({note, first, spans.GetPieces().size()});
            cursor = end;
        } else if (const auto* lyric = dynamic_cast<const CMidiLyricText*>(event)) {
            any = true;
            lyrics.try_emplace(spanOf(lyric->GetOriginalTime()), lyric->GetText());
        }
    }
    if (!any) return false;
    if (cursor < measureSpan) spans.AddRests(cursor, measureSpan - cursor);

    // The chunks in time order, so that each enters its voice after the ones before it. A written
    // note carries the notes that start and end with it (its chord) on the same stems.
    const std::vector<NoteSpans::TPiece>& pieces = spans.GetPieces();
    std::map<int32_t, CVerticalEventChunk*> columns;
    auto fraction = [&](int32_t span) { return static_cast<double>(span) / measureSpan; };
    size_t p = 0;
    for (const TNoteRange& range : notes) {
        for (; p < range.first; ++p) {
            if (CDurationChunk* rest = c.score->AddRest(c.transaction, fraction(pieces[p].start), pieces[p].length, voice)) {
                columns.emplace(pieces[p].start, rest->GetVerticalEvent());
            }
        }
        const int32_t start = spanOf(range.note->GetOriginalTime());
        const int32_t end = spanOf(range.note->GetOriginalTime() + range.note->GetOriginalDuration());
        std::vector<CMidiNote*> chord;
        for (CMidiTrackEvent* event : events) {
            CMidiNote* note = AsNote(event);
            if (note != nullptr && spanOf(note->GetOriginalTime()) == start &&
                spanOf(note->GetOriginalTime() + note->GetOriginalDuration()) == end) {
                chord.push_back(note);
            }
        }
        std::vector<CNoteChunk*> previous(chord.size(), nullptr);
        std::vector<CNoteChunk*> first(chord.size(), nullptr);
        for (; p < range.last; ++p) {
            for (size_t k = 0; k < chord.size(); ++k) {
                const int32_t key = chord[k]->GetPitch() - c.transposition;
                CNoteChunk* head = c.score->AddNote(c.transaction, key, fraction(pieces[p].start), pieces[p].length, voice);
                if (head == nullptr) continue;
                c.keys.emplace(head, key);
                columns.emplace(pieces[p].start, EventOf(head));
                if (previous[k] != nullptr && pieces[p].tied) previous[k]->TieToDefaultCurve(c.transaction, head, false);
                if (first[k] == nullptr) first[k] = head;
                previous[k] = head;
            }
        }
        for (size_t k = 0; k < chord.size(); ++k) {
            if (first[k] != nullptr && c.made != nullptr) c.made->Add(chord[k], first[k], previous[k]);
        }
    }
    for (; p < pieces.size(); ++p) {
        if (CDurationChunk* rest = c.score->AddRest(c.transaction, fraction(pieces[p].start), pieces[p].length, voice)) {
            columns.emplace(pieces[p].start, rest->GetVerticalEvent());
        }
    }
    // Lyrics on the chunk at their place: a trailing space ends the word, an empty text extends
    // the syllable before.
    CVerticalEventChunk* before = nullptr;
    for (const auto& [at, text] : lyrics) {
        const auto column = columns.find(at);
        if (column == columns.end() || column->second == nullptr) continue;
        if (text.empty()) {
            if (before != nullptr) {
                before->SetLyricUndoable(c.transaction, 0, CLyricSyllable(before->GetLyric(0).GetText(), '_', 0));
            }
            column->second->SetLyricUndoable(c.transaction, 0, CLyricSyllable("_", ' ', 0));
        } else {
            column->second->SetLyricUndoable(c.transaction, 0, CLyricSyllable(text, text.back() == ' ' ? ' ' : '-', 0));
        }
        before = column->second;
    }
    return true;
}

// The heads of a measure spelt in column order against the accidentals in force, kept here as
// the measure's own pass will find them: a head reads what the columns before it left (whatever
// voice wrote it). Heads of one column on one step that sound different alterations each show
// their accidental, since a head without one sounds what its column leaves in force.
void SpellMeasure(CMeasure& measure, CUndoTransaction& transaction, const std::unordered_map<const CNoteChunk*, int32_t>& keys) {
    using TTable = CVeBaseChunk::TAccidentalTable;
    const auto key = measure.MakeAccidentalTable();
    TTable running{};
    for (int i = 0; i < CMeasure::kAccidentalTableSize; ++i) running[size_t(i / 7)][size_t(i % 7)] = static_cast<int8_t>(key[size_t(i)]);
    const auto cell = [&running](int32_t step) -> int8_t* {
        return step >= 0 && step / 7 < int32_t(running.size()) ? &running[size_t(step / 7)][size_t(step % 7)] : nullptr;
    };
    struct THead {
        CNoteChunk* head;
        KeySpelling::TKeySpelling spelling;
        bool shown = false;
    };
    std::vector<THead> heads;
    // A copy: a head that moves re-sorts its stem, which may touch the list.
    const std::vector<CMeasureChunk*> chunks(measure.GetChunks().begin(), measure.GetChunks().end());
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() != CVerticalEventChunk::kTag) continue;
        auto* column = static_cast<CVerticalEventChunk*>(chunk);
        heads.clear();
        for (int32_t v = 0; v < kVoices; ++v) {
            CDurationChunk* voice = column->GetVoiceSlot(v);
            for (CNoteChunk* head = voice != nullptr ? voice->GetFirstNote() : nullptr; head != nullptr; head = voice->GetNextNote(head)) {
                const auto found = keys.find(head);
                THead entry{head, {}};
                if (found == keys.end() || StaffPosition::Selector(head->GetPitch()) != StaffPosition::kOwnStaff ||
                    !KeySpelling::Spell(*head, found->second, entry.spelling)) {
                    entry.head = nullptr;
                    entry.spelling.step = head->GetDiatonicStep();
                    entry.spelling.accidental = head->GetAccidental();
                }
                heads.push_back(entry);
            }
        }
        for (THead& a : heads) {
            for (const THead& b : heads) {
                if (a.head != nullptr && &a != &b && a.spelling.step == b.spelling.step &&
                    CNoteChunk::AlterationOf(a.spelling.accidental, 0) != CNoteChunk::AlterationOf(b.spelling.accidental, 0)) {
                    a.shown = true;
                }
            }
        }
        for (const THead& entry : heads) {
            if (entry.head == nullptr) continue;
            const int8_t* before = cell(entry.spelling.step);
            const uint8_t accidental = KeySpelling::AccidentalAfter(entry.spelling, before != nullptr ? *before : 0, entry.shown);
            if (entry.head->GetAccidental() != accidental || entry.head->GetPitch() != entry.spelling.word) {
                KeySpelling::Write(*entry.head, &transaction, entry.spelling, before != nullptr ? *before : 0, entry.shown);
            }
        }
        // The column's accidentals in the order the measure's pass applies them.
        for (const THead& entry : heads) {
            const uint8_t code = entry.head != nullptr ? entry.head->GetAccidental() : entry.spelling.accidental;
            if (code == CNoteChunk::kNoAccidental || (code & CNoteChunk::kParenthesized) != 0) continue;
            if (int8_t* at = cell(entry.spelling.step)) *at = static_cast<int8_t>(CNoteChunk::AlterationOf(code, 0));
        }
    }
}

// The key a staff writes for a sounding key (sharps positive, flats negative, -7..7) when its notes
// are written `transposition` semitones below their sound: each semitone the writing rises moves
// the key seven fifths, taken as the spelling of at most six accidentals.
int32_t WrittenKey(int32_t key, int32_t transposition) {
    if (transposition % 12 == 0) return key;
    int32_t written = key + ((-transposition * 7) % 12 + 12) % 12;
    while (written > 6) written -= 12;
    return written;
}

// The key signature in force for the measure, written for the staff's transposition; a staff that
// transposes writes the key of C where the file names none.
void SetMeasureKey(CMidiMeasure& midi, CMeasure& measure, CUndoTransaction& transaction,
                   int32_t transposition, int32_t& inForce) {
    const CMidiMetaKeySignature* signature = midi.GetKeySignature(true);
    if (signature == nullptr && transposition % 12 == 0) return;
    int32_t key = signature != nullptr ? signature->GetKey() : 0;
    if (std::abs(key) > 7) key = (key < 0 ? -1 : 1) * (std::abs(key) % 8);
    key = WrittenKey(key, transposition);
    if (key == inForce) return;
    inForce = key;
    const auto kind = static_cast<uint8_t>(key > 0 ? 128 : key < 0 ? 32 : 0);
    CKeySignatureChunk* chunk =
        CKeySignatureChunk::InsertKeySignature(&transaction, static_cast<uint32_t>(transaction.NextObjectId()), &measure);
    if (chunk != nullptr) chunk->SetKey(static_cast<uint8_t>(std::abs(key)), kind, 1);
}

// The staff takes the track's instrument: the score's instrument template of the track's name and
// program where there is one, else the track's name (none for a track without one) and each voice
// the program. A track on the
// drum channel makes a percussion staff whose voices play the built-in drums on that channel.
// Answers the semitones the staff's notes sound above their writing (the template's transposition).
int32_t TakeTrackInstrument(const CMidiTrack& track, CStaff& staff, CUndoTransaction& transaction) {
    const CMidiInstrument* instrument = track.GetInstrument();
    const CInstrumentTemplateTable* table = staff.GetInstrumentTemplateTable();
    const int entry = instrument != nullptr && table != nullptr
                          ? table->FindByNameAndProgram(track.GetName(), instrument->GetProgram())
                          : -1;
    if (instrument != nullptr) {
        const bool percussion = instrument->GetChannel() == kPercussionChannel;
        for (int32_t v = 0; v < kVoices; ++v) {
            TVoiceInstrument voice = staff.GetVoiceInstrument(v);
            voice.channel = static_cast<uint8_t>(instrument->GetChannel() & 0x0F);
            if (percussion) voice.nativeSound = 1;
            staff.SetVoiceInstrument(v, voice);
        }
    }
    if (entry >= 0) {
        staff.ApplyTemplate(&transaction, entry);
        return table->GetTemplate(entry)->transposition;
    }
    if (!track.GetName().empty()) {
        staff.ChangeNameAndAbbreviation(&transaction, track.GetName(), track.GetName());
    } else {
        // The file names no instrument: the staff follows no template, whose name would label it.
        staff.ApplyTemplate(&transaction, CStaff::kNoInstrument);
    }
    if (instrument != nullptr) {
        for (int32_t v = 0; v < kVoices; ++v) {
            staff.ChangeVoiceInstrument(&transaction, v,
                                        static_cast<uint8_t>(instrument->GetProgram() & 0x7F));
        }
    }
    return 0;
}

bool ConvertTrack(CMidi& root, CMidiTrack& track, CPart& part, CStaff& staff, CUndoTransaction& transaction,
                  int32_t& leftOut, IProgressJob* progress) {
    CSystemManager* manager = part.GetSystemManager();
    const int32_t staffIndex = staff.GetIndex();
    const CMidiInstrument* instrument = track.GetInstrument();
    const bool percussion = instrument != nullptr && instrument->GetChannel() == kPercussionChannel;
    const int32_t transposition = TakeTrackInstrument(track, staff, transaction);
    // A percussion staff shows the drums the track uses on as many lines as they need.
    int32_t lineCount = CMeasure::kDefaultLineCount;
    if (percussion) {
        uint8_t used[256] = {};
        for (int m = 0; m < track.GetMeasureCount(); ++m) {
            int64_t sum = 0;
            int32_t count = 0;
            track.GetMeasure(m)->SumNotePitches(sum, count, used);
        }
        lineCount = staff.LayOutDrumLines(used);
    }
    TMadeChunks made;
    // One step per measure, so that the bar moves while a single long track converts.
    if (progress != nullptr) progress->OpenRange(track.GetMeasureCount());
    int32_t clef = 0;
    int32_t key = 0;
    bool anyNotes = false;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        CMidiMeasure* midi = track.GetMeasure(m);
        CMeasure* measure = staffIndex >= 0 ? manager->GetSystem(m) != nullptr ? manager->GetSystem(m)->GetMeasure(staffIndex) : nullptr : nullptr;
        if (progress != nullptr) progress->Step();
        if (midi == nullptr || measure == nullptr) continue;
        if (percussion) measure->SetLineCount(lineCount);
        // The clef by the mean pitch, with hysteresis between treble and bass.
        int64_t sum = 0;
        int32_t count = 0;
        uint8_t used[256] = {};
        midi->SumNotePitches(sum, count, used);
        // The mean of the written pitches.
        const int32_t mean =
            count > 0 ? static_cast<int32_t>((sum - int64_t(count) * transposition) / count) : 0;
        int32_t wanted = clef;
        if (m == 0) {
            wanted = percussion ? CClefChunk::kPercussion : (mean == 0 || mean >= 60 ? CClefChunk::kTreble : CClefChunk::kBass);
        } else if (!percussion && mean > 0) {
            wanted = mean >= (clef == CClefChunk::kTreble ? 50 : 70) ? CClefChunk::kTreble : CClefChunk::kBass;
        }
        if (wanted != clef) {
            CClefChunk* chunk =
                CClefChunk::InsertClef(&transaction, measure, 0, static_cast<uint32_t>(transaction.NextObjectId()));
            if (chunk != nullptr) chunk->SetKind(wanted);
            clef = wanted;
        }
        SetMeasureKey(*midi, *measure, transaction, transposition, key);

        midi->SortEventsByOriginalTime();
        const std::unordered_map<const CMidiNote*, int32_t> voices = AllocateVoices(*midi);
        std::array<std::vector<CMidiTrackEvent*>, kVoices> lists;
        uint32_t used4 = 0;
        for (int i = 0; i < midi->GetEventCount(); ++i) {
            CMidiTrackEvent* event = midi->GetEvent(i);
            if (CMidiNote* note = AsNote(event)) {
                const auto found = voices.find(note);
                const int32_t voice = found != voices.end() ? found->second : -1;
                if (voice < 0) continue;
                note->SetVoice(voice);
                lists[voice].push_back(note);
                used4 |= 1u << voice;
            } else if (dynamic_cast<CMidiLyricText*>(event) != nullptr) {
                lists[0].push_back(event);
            }
        }
        TMeasureContext context{midi, measure, &transaction, root.GetTicksPerQuarter(), transposition, &made, {}};
        {
            // The measure's accidentals and times are worked out once, when its notes are all in.
            const CMeasure::CEventBatch batch;
            for (int32_t v = 0; v < kVoices; ++v) {
                if ((used4 & (1u << v)) != 0 || (v == 0 && used4 == 0)) ConvertVoice(context, v, lists[v]);
            }
            SpellMeasure(*measure, transaction, context.keys);
        }
        // The slots follow the voices from column to column; the second and fourth voices stem
        // down, so that two voices of a staff part their stems.
        measure->RearrangeVoices(&transaction);
        measure->FlipStemsOfVoices2And4(&transaction);
        // A note no voice could hold, or too short to be written, is counted for the user.
        for (int i = 0; i < midi->GetEventCount(); ++i) {
            if (const CMidiNote* note = AsNote(midi->GetEvent(i)); note != nullptr && !made.Has(note)) ++leftOut;
        }
        if (used4 == 0 && lists[0].empty()) measure->AddWholeMeasureRest(&transaction);
        // A measure is shown when it received a note.
        measure->SetVisible(used4 != 0);
        anyNotes |= used4 != 0;
        midi->SortEvents();
        if (progress != nullptr && progress->IsCancelRequested()) {
            progress->CloseRange();
            return false;
        }
    }
    if (progress != nullptr) progress->CloseRange();
    // Notes the model split at barlines are tied again in the score.
    for (const CMidiNote* note : made.order) {
        const auto& chunks = made.byNote.at(note);
        const CMidiNote* previous = note->GetTiePrevious();
        const auto from = previous != nullptr ? made.byNote.find(previous) : made.byNote.end();
        if (from != made.byNote.end() && from->second.second != nullptr && chunks.first != nullptr) {
            from->second.second->TieToDefaultCurve(&transaction, chunks.first, false);
        }
    }
    // A staff with notes shows all its measures; one without stays hidden.
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        if (CMeasure* measure = manager->GetSystem(c)->GetMeasure(staffIndex)) measure->SetVisible(anyNotes);
    }
    return true;
}

// A fixed track holds notes only as a sequence of a format 2 file.
bool HoldsNotes(const CMidiTrack& track) {
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            if (measure->GetEvent(i)->GetStatus() == CMidiTrackEvent::kStatusNoteOn) return true;
        }
    }
    return false;
}

// Each tempo event of the root's first track becomes an unshown tempo mark of the first staff,
// its tick rounded down to 1/128 of a beat (1/256 in 2/2, 1/512 in 1/1).
void PlaceTempoMarks(CMidi& root, CSystemManager& manager, CUndoTransaction& transaction) {
    const CMidiPart* first = root.GetPart(0);
    const CMidiTrack* track = first != nullptr ? first->GetFirstTrack() : nullptr;
    CStaff* staff = manager.GetStaff(0);
    if (track == nullptr || staff == nullptr) return;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* midi = track->GetMeasure(m);
        const CMidiSystem* system = midi->GetSystem();
        CMeasure* measure = manager.GetSystem(m) != nullptr ? manager.GetSystem(m)->GetMeasure(0) : nullptr;
        if (system == nullptr || measure == nullptr) continue;
        const int64_t beat = std::max(system->GetBeatLength(), 1);
        const int64_t length = std::max(midi->GetLength(), 1);
        const int64_t steps = system->GetDenominator() == 1 ? 512 : system->GetDenominator() == 2 ? 256 : 128;
        for (int i = 0; i < midi->GetEventCount(); ++i) {
            const auto* tempo = dynamic_cast<const CMidiTempo*>(midi->GetEvent(i));
            if (tempo == nullptr || tempo->GetTempo() <= 0) continue;
            const int64_t tick = tempo->GetTime();
            const double position = double(beat) / double(length) * (double(steps * tick / beat) / double(steps)) * 32768.0;
            CTempoMarkChunk* mark = CTempoMarkChunk::CreateTempoMark(&transaction, measure, static_cast<int32_t>(position),
                                                                     static_cast<uint32_t>(transaction.NextObjectId()));
            if (mark != nullptr) mark->SetTempo(4, 0, 60000000 / tempo->GetTempo(), false);
        }
    }
}

// A staff's single voice stems by its pitches: a note above the middle line stems down, one below
// it up, and a beam goes to the side most of its notes lie away from. Voices sharing a staff keep
// the sides the arrangement gave them; drum and tablature staves keep their stems up.
void TurnLoneVoiceStems(CSystem& column, CUndoTransaction& transaction) {
    const auto own = [](int32_t line) { return StaffPosition::Selector(line) == StaffPosition::kOwnStaff; };
    const auto turn = [&](CStemChunk* stem, bool down) {
        if (stem->GetStemDirection() == down) return;
        const int32_t length = std::abs(stem->GetSignedStemLength());
        stem->SetStemLength(down ? -length : length);
        stem->ArrangeNoteheads();
    };
    for (int32_t s = 0; s < column.GetMeasureCount(); ++s) {
        CMeasure* measure = column.GetMeasure(s);
        const CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
        if (staff == nullptr || staff->IsPercussionStaff() || staff->IsTablatureStaff()) continue;
        bool used[kVoices] = {};
        measure->GetUsedVoices(used);
        if (int(used[0]) + int(used[1]) + int(used[2]) + int(used[3]) > 1) continue;
        // The middle line's step: the bottom line's and one step per line above it.
        const int64_t middle = int64_t(measure->GetParam(CMeasure::kParamBottomLine)) + measure->GetParam(CMeasure::kParamLineCount) - 1;
        // Each beam with the sum of its stems' distances from the middle, in the order the
        // measure's chunks first meet them.
        std::vector<std::pair<CBeamChunkData*, int64_t>> beams;
        std::unordered_map<const CBeamChunkData*, size_t> beamIndex;
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event == nullptr || event->IsGrace()) continue;
            for (int32_t slot = 0; slot < kVoices; ++slot) {
                auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
                if (stem == nullptr || stem->GetDurationCode() < 3 || !own(stem->GetTopLine()) || !own(stem->GetBottomLine())) continue;
                const int64_t offset = int64_t(StaffPosition::LineValue(stem->GetTopLine())) +
                                       StaffPosition::LineValue(stem->GetBottomLine()) - 2 * middle;
                if (CBeamChunkData* beam = const_cast<CBeamChunkData*>(stem->GetBeam())) {
                    const auto [found, added] = beamIndex.try_emplace(beam, beams.size());
                    if (added) beams.emplace_back(beam, 0);
                    beams[found->second].second += offset;
                } else {
                    turn(stem, offset > 0);
                }
            }
        }
        for (const auto& [beam, sum] : beams) {
            for (CDurationChunk* member : beam->GetStems()) {
                if (auto* stem = dynamic_cast<CStemChunk*>(member)) turn(stem, sum > 0);
            }
            beam->FitToStems(&transaction);
        }
    }
}

// Column line settings of the converted score, in 1/9144 inch.
constexpr int32_t kFirstLeftIndent = 6705;
constexpr int32_t kLeftIndent = 2133;
constexpr int32_t kPartNameOffset = -1524;
constexpr int32_t kStaffMargin = 304;

bool ConvertPart(CMidi& root, CMidiPart& midiPart, CScore& score, CUndoTransaction& transaction, int32_t& leftOut,
                 IProgressJob* progress) {
    TPartSkeleton ids;
    for (uint32_t* id : {&ids.part, &ids.staff, &ids.column, &ids.measure, &ids.startBarline, &ids.endBarline}) {
        *id = static_cast<uint32_t>(transaction.NextObjectId());
    }
    CPart* part = score.InsertPart(0, ids);
    if (part == nullptr) return false;
    CSystemManager* manager = part->GetSystemManager();
    // The columns first, so that each staff is made once with all its measures.
    int32_t numerator = 0;
    int32_t denominator = 0;
    for (int s = 0; s < midiPart.GetSystemCount(); ++s) {
        CSystem* column = s == 0 ? manager->GetSystem(0) : manager->CreateSystem(&transaction, s, false);
        if (column == nullptr) return false;
        // The line settings of a converted score: the first line indented for the part's name,
        // the name standing left of the line, a little room between the staves.
        column->ChangeParam(&transaction, CSystem::kParamLeftIndent, s == 0 ? kFirstLeftIndent : kLeftIndent);
        column->ChangeParam(&transaction, CSystem::kParamPartNameOffset, kPartNameOffset);
        column->RestoreWidth(&transaction);
        column->ChangeParam(&transaction, CSystem::kParamStaffMargin, kStaffMargin);
        const CMidiSystem* system = midiPart.GetSystem(s);
        if (system->GetNumerator() != numerator || system->GetDenominator() != denominator) {
            numerator = system->GetNumerator();
            denominator = system->GetDenominator();
            if (CTimeSignatureChunk* signature = CTimeSignatureChunk::InsertTimeSignature(
                    &transaction, column, static_cast<uint32_t>(transaction.NextObjectId()))) {
                signature->SetSignature(std::clamp(numerator, 1, 255), std::clamp(denominator, 1, 255), 1);
            }
        }
    }
    // The piece ends with a final barline.
    if (CBarlineChunk* end = manager->GetSystem(manager->GetSystemCount() - 1)->GetBarline(false)) {
        end->SetParams(&transaction, CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
    }
    if (midiPart.GetSystemCount() > 0) {
        if (const CMidiTempo* tempo = root.GetTempoEventAt(midiPart.GetSystem(0)->GetStartTick() + 1);
            tempo != nullptr && tempo->GetTempo() > 0 && &midiPart == root.GetPart(0)) {
            score.ChangeDefaultTempo(&transaction, 4, 0, 60000000 / tempo->GetTempo());
        }
    }
    std::vector<CMidiTrack*> tracks;
    std::vector<int32_t> indices;
    for (int t = 0; t < midiPart.GetTrackCount(); ++t) {
        CMidiTrack* track = midiPart.GetTrack(t);
        if (track != nullptr && (!track->IsFixed() || HoldsNotes(*track))) {
            tracks.push_back(track);
            indices.push_back(t);
        }
    }
    std::vector<CStaff*> staves;
    for (size_t i = 0; i < tracks.size(); ++i) {
        CStaff* staff = i == 0 ? manager->GetStaff(0) : manager->CreateStaff(&transaction, 0, manager->GetStaffCount());
        if (staff == nullptr) return false;
        staves.push_back(staff);
    }
    // A step per track index, skipped tracks included, and a last one for the columns' layout.
    const int32_t steps = midiPart.GetTrackCount() + 1;
    int32_t stepped = 0;
    const auto stepTo = [&](int32_t step) {
        for (; progress != nullptr && stepped < step; ++stepped) progress->Step();
    };
    if (progress != nullptr) progress->OpenRange(steps);
    {
        // Symbols entering a measure leave its voice times to one timing when the batch ends.
        CMeasure::CVoiceTimeBatch batch;
        for (size_t i = 0; i < tracks.size(); ++i) {
            stepTo(indices[i]);
            if (!ConvertTrack(root, *tracks[i], *part, *staves[i], transaction, leftOut, progress)) {
                if (progress != nullptr) progress->CloseRange();
                return false;
            }
            stepTo(indices[i] + 1);
        }
    }
    stepTo(steps - 1);
    PlaceTempoMarks(root, *manager, transaction);
    // The symbols stand at their times' fractions of the measure: spacing gives each column's
    // events their room, the first ones clear of the line's clef, key and time signature. Eighths
    // and shorter are beamed by the beat groups of the time signature, once their times are known.
    if (progress != nullptr) progress->OpenRange(manager->GetSystemCount());
    bool done = true;
    for (int32_t c = 0; c < manager->GetSystemCount() && done; ++c) {
        CSystem* column = manager->GetSystem(c);
        column->ComputeVoiceTimes();
        column->AutoBeam(&transaction);
        TurnLoneVoiceStems(*column, transaction);
        column->RespaceMeasures(&transaction);
        if (progress != nullptr) progress->Step();
        done = progress == nullptr || !progress->IsCancelRequested();
    }
    if (progress != nullptr) {
        progress->CloseRange();
        stepTo(steps);
        progress->CloseRange();
    }
    return done;
}

}  // namespace

uint32_t AssignMeasureVoices(CMidiMeasure& measure, int32_t /*maxVoiceIndex*/) {
    uint32_t used = 0;
    for (const auto& [note, voice] : AllocateVoices(measure)) {
        const_cast<CMidiNote*>(note)->SetVoice(voice);
        if (voice >= 0) used |= 1u << voice;
    }
    return used;
}

void PrepareMidiForScore(CMidi& root, const TMidiToScoreOptions& options) {
    const int32_t quarter = root.GetTicksPerQuarter();
    if (!options.none) {
        const int32_t on = std::max(MidiGridChoiceTicks(quarter, options.noteOnGrid), 1);
        const int32_t off = std::max(MidiGridChoiceTicks(quarter, options.noteOffGrid), 1);
        CMidiQuantizer quantizer;
        quantizer.rounding = options.rounding;
        quantizer.tolerance = std::max(std::min(on, off) / 3, 1);
        quantizer.keepShortNotes = true;
        if (options.offMode == 0) {
            quantizer.SnapMidiToNoteOffs(root, on, off);
        } else {
            quantizer.SnapMidi(root, on, off);
        }
        if (options.maxVoiceIndex == 0) quantizer.AlignMidiChords(root, true);
    } else if (options.maxVoiceIndex == 0) {
        CMidiQuantizer quantizer;
        quantizer.rounding = options.rounding;
        quantizer.AlignMidiChords(root, true);
    }
    root.SplitTracksByChannel(options.byChannel && root.GetSmfFormat() == 0);
}

unsigned MidiToScoreRefusal(const CMidi& root) {
    int64_t columns = 0;
    for (int p = 0; p < root.GetPartCount(); ++p) columns += root.GetPart(p)->GetSystemCount();
    return columns > kMaxMidiToScoreColumns ? kIdsMidiTooLongForScore : 0;
}

bool ConvertMidiToScore(CMidi& root, CScore& score, CUndoTransaction& transaction, int32_t /*maxVoiceIndex*/,
                        IProgressJob* progress, int32_t* notesLeftOut) {
    int32_t leftOut = 0;
    if (notesLeftOut != nullptr) *notesLeftOut = 0;
    if (MidiToScoreRefusal(root) != 0) return false;
    const int32_t partsBefore = score.GetPartCount();
    if (progress != nullptr) progress->OpenRange(root.GetPartCount());
    bool result = true;
    for (int p = 0; p < root.GetPartCount() && result; ++p) {
        result = ConvertPart(root, *root.GetPart(p), score, transaction, leftOut, progress);
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
    // The parts made so far, each in front of those before, go again.
    while (!result && score.GetPartCount() > partsBefore && score.DeletePart(0)) {
    }
    score.UpdatePartLayout(nullptr);
    if (notesLeftOut != nullptr && result) *notesLeftOut = leftOut;
    return result;
}
