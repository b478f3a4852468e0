#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CUndoTransaction;

// Carrying edits of the MIDI side of score-made tracks back into their score measures.
//
// A measure whose notes still match the score is left alone. A measure whose notes only changed
// pitch or velocity keeps its chunks: the heads are spelled again and take the velocity. Any other
// change rewrites the changed voices of the measure from the MIDI notes at their written times
// (not as articulations play them), keeping what belongs to each note (spelling when the pitch
// stayed, stem length and direction, articulations, fermata, lyrics, ties to the neighbours and,
// where the note still meets the barline in its MIDI chain, ties to other measures); a beam inside
// the measure is built again over the new stems of its voice in its time span. A measure whose
// changed voices hold what such a rewrite would lose (tuplets, grace notes, beams over the barline,
// slurs and other spanners, dynamics, a tie to another measure that the edit pulls off the
// barline, tablature) or whose notes fit no voice is refused: then nothing is written.

// Why a write-back was refused (string ids of the reasons).
enum class EWriteBackRefusal : unsigned {
    kNone = 0,
    // The measure holds notation that a rewrite would lose.
    kHeldNotation = 24692,
    // A note overlaps the notes of every voice it could take.
    kNoVoice = 24693,
    // A note shorter than the smallest written value, or a velocity the dynamics cannot give.
    kNotWritable = 24696,
    // The edit needs measures the score does not have.
    kPastTheEnd = 24697,
    // The edit changes events the score's markings make (pedal, dynamics), which only the score edits.
    kScoreMarking = 24698,
};

// The message naming the refused measure (%d) and the reason (%s).
constexpr unsigned kIdsWriteBackRefused = 24691;

struct TWriteBackResult {
    EWriteBackRefusal refusal = EWriteBackRefusal::kNone;
    // Index in its track of the refused measure; -1 when none was refused.
    int32_t refusedMeasure = -1;
    // Score measures changed.
    int32_t written = 0;

    bool IsRefused() const { return refusal != EWriteBackRefusal::kNone; }
    // The refusal's text for the user; empty when nothing was refused.
    std::string Message() const;
};

// Rewrites the score measures partnered with the listed MIDI measures (of score-made tracks) from
// their notes, in the transaction's open step, then makes those MIDI measures again from the
// score. Measures without a score partner are skipped. When one is refused, the score is not
// touched and the listed MIDI measures are made again from the score.
TWriteBackResult ResyncMidiToScore(const std::vector<CMidiMeasure*>& measures, CUndoTransaction& transaction);
// Every measure of the track, when a staff makes it; else nothing.
TWriteBackResult SyncTrackToScore(CMidiTrack& track, CUndoTransaction& transaction);
// Every score-made track of the part.
TWriteBackResult SyncPartToScore(CMidiPart& part, CUndoTransaction& transaction);
// Inserts, in score order and once each, the measure of every piece of the note's tie and split
// chains; the list is sorted into score order first.
void AddNoteChainMeasures(CMidiNote& note, std::vector<CMidiMeasure*>& measures);

// What the notes of a track's measures hold, to tell which measures an edit touched.
class CTrackNotesSnapshot {
public:
    explicit CTrackNotesSnapshot(const std::vector<CMidiTrack*>& tracks);
    // The measures of the tracks whose notes differ now from the snapshot's, in track order.
    std::vector<CMidiMeasure*> ChangedMeasures() const;
    // Whether the tracks' measures, their parts' systems or their scores' columns came or went.
    bool ShapeChanged() const;
    // The first measure (index in its track) whose events other than notes differ now from the
    // snapshot's; -1 when none does. Meant for an unchanged shape.
    int32_t ChangedMarkingMeasure() const;

private:
    struct TNote {
        const CMidiNote* note;
        int32_t pitch, time, duration, velocity, voice;
        bool operator==(const TNote&) const = default;
    };
    struct TOther {
        const void* event;
        int32_t status, time;
        uint32_t message;
        bool operator==(const TOther&) const = default;
    };
    struct TMeasure {
        const CMidiMeasure* measure;
        std::vector<TNote> notes;
        std::vector<TOther> others;
    };
    static std::vector<TNote> NotesOf(const CMidiMeasure& measure);
    static std::vector<TOther> OthersOf(const CMidiMeasure& measure);
    std::vector<CMidiTrack*> m_tracks;
    size_t m_shape = 0;
    std::vector<TMeasure> m_measures;
};

// An edit of score-made tracks: it changes the MIDI model through a transaction of its own, then
// the measures it touched are written back in the given transaction (whose step the caller holds
// open). An edit answering false, or one that adds measures, is taken back from the model; a
// refused write-back leaves the score as it was and makes those MIDI measures again from it. An
// edit of events other than notes (those the score's markings make) is refused and taken back.
TWriteBackResult EditScoreTracks(CUndoTransaction& transaction, const std::vector<CMidiTrack*>& tracks,
                                 const std::function<bool(CUndoTransaction& direct)>& edit, bool* edited = nullptr);
