// The symbols of one NIFF staff: clefs, keys and times, then notes, rests and what hangs on them.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "interchange/niff/NiffFields.h"
#include "interchange/niff/NiffFormat.h"
#include "interchange/niff/NiffImport.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

using niff::HasTag;
using niff::PlaceX;
using niff::TagByte;
using niff::TagShort;
using niff::VerticalPlace;
// Tag number that ReadRest looks up for the measure count of a multi-measure rest.
constexpr int kTagRestCount = 35;
constexpr int kMultiRestShape = 12;
constexpr int kWholeCode = 2;
constexpr int kHalfCode = 3;
// A staff place is stored as these selector bits joined with a biased step: step 0 becomes 0x88000
// and step -3 becomes 0x87FFD. The bias keeps the sum positive for a signed byte, so a negative
// step can't disturb the selector bits.
constexpr int kNoteSelector = 0x80000;
constexpr int kStepBias = 0x8000;
// Cap for head shape plus flags in BeginStem: shape 4 with 8 flags would give 12 and is stored as
// 9.
constexpr int kMaxDurationCode = 9;
constexpr int kFermataShape = 8;
// A flag bit added to the accidental's own value, so 32 becomes 36. None of the values from
// AccidentalOfShape uses this bit, so it can be joined with an OR.
constexpr int kParenthesisedAccidental = 4;

// The octave is looked at for shapes 1 and 2 and the step for shape 3, where steps other than 2
// and 4 fall to tenor. A result of 0 means no known clef, and the caller then makes none.
int ClefKind(int shape, int step, int octave) {
    switch (shape) {
    case 1: return octave == 1 ? CClefChunk::kTrebleOctaveUp : octave == 2 ? CClefChunk::kTrebleOctaveDown : CClefChunk::kTreble;
    case 2: return octave == 1 ? CClefChunk::kBassOctaveUp : octave == 2 ? CClefChunk::kBassOctaveDown : CClefChunk::kBass;
    case 3: return step == 2 ? CClefChunk::kMezzoSoprano : step == 4 ? CClefChunk::kAlto : CClefChunk::kTenor;
    case 4: return CClefChunk::kPercussion;
    default: return 0;
    }
}

// An unknown shape gives 0, the same value that ReadHeadMark takes for a head without an
// accidental.
int AccidentalOfShape(int shape) {
    switch (shape) {
    case 1: return 48;
    case 2: return 32;
    case 3: return 8;
    case 4: return 128;
    case 5: return 192;
    default: return 0;
    }
}

// The voice of a VoiceID: IDs 1..4 give voices 1, 2, 3, 0; none gives -1.
int VoiceOf(const CNiffRead& reader, CNiffRead::TChunk chunk) {
    int id = 0;
    // The -1 lies outside the voice slots 0 to 3, so CreateStem and CreateRest answer it by taking
    // the event's first free voice.
    if (!CNiffRead::ReadTagShort(reader.FindTag(chunk, niff::kTagVoiceId), 0, &id)) return -1;
    // A C++ remainder takes the sign of the dividend, so a negative one is lifted by 4: ID -1
    // leaves -1 and becomes voice 3, ID 5 becomes voice 1.
    return id % 4 < 0 ? id % 4 + 4 : id % 4;
}

}  // namespace

// Walks the staff for time slices and signature chunks and passes over the other kinds.
// ConvertRhythm walks the same staff for the notes with a walk state of its own, so nothing but
// what the builder holds carries over.
void CNiffImport::ConvertSignatures(int c) {
    CNiffRead& r = *m_reader;
    const CNiffRead::TRect staff = r.GetStaffRect(c);
    const int h = staff.bottom - staff.top + 1;
    TSliceState state;
    // Whether an event's time slice came since the last measure start.
    bool eventSeen = false;
    // The reader keeps the place of the walk between calls, since no current chunk is passed to
    // it. Without this reset the loop could start where an earlier walk stopped.
    r.NextObject(c, CNiffRead::kReset);
    for (CNiffRead::TChunk chunk = r.NextObject(c, 0); chunk != nullptr; chunk = r.NextObject(c, 1)) {
        const int kind = r.GetChunkKind(chunk);
        if (kind == niff::kKindTimeSlice) {
            Slice(state, chunk);
            int type = 0;
            CNiffRead::ReadByte(chunk, 0, &type);
            // A measure-start slice clears the flag and another slice sets it, so it tells whether
            // a clef still stands ahead of the measure's events.
            eventSeen = type != niff::kSliceMeasureStart;
            continue;
        }
        if (kind != niff::kKindClef && kind != niff::kKindKey && kind != niff::kKindTime) continue;
        bool placed = false;
        const int ax = PlaceX(r, chunk, &placed);
        int x = Advance(state.x, ax);
        // Without a placement of its own a symbol stands half a staff height from its slice: with
        // h 41 a clef goes 20 to the left, a key or time 20 to the right. For a slice at 0 there
        // is no room on the left, so the clef goes to 20.
        if (!placed) x = kind == niff::kKindClef ? (state.x != 0 ? Advance(state.x, -h / 2) : h / 2) : Advance(state.x, h / 2);
        const int32_t offset = MapX(c, x);
        const bool hidden = HasTag(r, chunk, niff::kTagInvisible);
        if (kind == niff::kKindClef) {
            int shape = 0, step = 0, octave = 0;
            CNiffRead::ReadByte(chunk, 0, &shape);
            CNiffRead::ReadSignedByte(chunk, 1, &step);
            CNiffRead::ReadByte(chunk, 2, &octave);
            const int clefKind = ClefKind(shape, step, octave);
            // Leaving here makes no chunk, so an unknown shape doesn't disturb the clefs around
            // it.
            if (clefKind == 0) continue;
            // Before the measure's first note, and not drawn back before its barline.
            const bool beforeNotes = !eventSeen && x >= state.measureStart;
            CClefChunk* clef = m_builder->CreateClef(offset, clefKind, beforeNotes);
            // CreateClef gives null when no measure of the staff lies at the offset.
            if (clef != nullptr && hidden) clef->SetHiddenFlag(true);
        } else if (kind == niff::kKindKey) {
            int code = 0;
            CNiffRead::ReadSignedByte(chunk, 0, &code);
            if (code < 0) continue;
            // Codes 0 to 7 are the count itself with kind 128. Higher ones give kind 32 and a
            // count of code - 7, so 10 gives 3; codes past 14 are held at 7.
            if (code <= 7) {
                m_builder->CreateKeySignature(offset, 128, code);
            } else {
                m_builder->CreateKeySignature(offset, 32, std::min(code - 7, 7));
            }
        } else {
            int top = 0, bottom = 0;
            CNiffRead::ReadByte(chunk, 0, &top);
            CNiffRead::ReadByte(chunk, 1, &bottom);
            // The two special values are tested ahead of the general case, which would otherwise
            // take them for plain numerators. Both pass 0 as the denominator and ignore the second
            // byte; an ordinary time needs both numbers above 0.
            if (top == 255) {
                m_builder->CreateTimeSignature(offset, 4, 0, hidden);
            } else if (top == 254) {
                m_builder->CreateTimeSignature(offset, 2, 0, hidden);
            } else if (top > 0 && bottom > 0) {
                m_builder->CreateTimeSignature(offset, top, bottom, hidden);
            }
        }
    }
}

// Converts either the grace stems or the others, as gracePass says, and skips what hangs on a stem
// of the other sort. graceSeen is set here in both passes but not cleared, so the caller must
// start it at false; it tells whether a grace pass would find work.
void CNiffImport::ConvertRhythm(int c, bool gracePass, bool* graceSeen) {
    CNiffRead& r = *m_reader;
    TRhythmWalk walk;
    walk.c = c;
    walk.gracePass = gracePass;
    r.NextObject(c, CNiffRead::kReset);
    for (CNiffRead::TChunk chunk = r.NextObject(c, 0); chunk != nullptr; chunk = r.NextObject(c, 1)) {
        const int kind = r.GetChunkKind(chunk);
        const bool hidden = HasTag(r, chunk, niff::kTagInvisible);
        switch (kind) {
        case niff::kKindTimeSlice:
            Slice(walk.state, chunk);
            // The next stem or rest opens a new vertical event; those after it in the same slice
            // share that event, apart from grace stems.
            walk.newSlice = true;
            break;
        case niff::kKindStem:
            ReadStem(walk, chunk, hidden, graceSeen);
            break;
        case niff::kKindNote:
            // The skip set by a stem of the other pass holds for the chunks after it until the
            // next wanted stem, or a rest that is converted.
            if (!walk.skip) ReadNotehead(walk, chunk);
            break;
        case niff::kKindRest:
            if (!gracePass) ReadRest(walk, chunk, hidden);
            break;
        case niff::kKindBeam:
            // The beam is read in BeginStem, at the stem's first head. A hidden one is not
            // remembered, so its stem keeps the flags it came with.
            if (!hidden) walk.lastBeam = chunk;
            break;
        case niff::kKindDot:
        case niff::kKindAccidental:
        case niff::kKindParenthesis:
            if (!walk.skip && !hidden) ReadHeadMark(walk, kind, chunk);
            break;
        case niff::kKindArticulation:
            if (walk.skip || hidden) break;
            // A mark may come ahead of the head it belongs to, so it is either applied at once or
            // kept for ApplyWaitingMarks.
            ApplyOrWait(walk, walk.waitingArticulations, chunk, &CNiffImport::ApplyArticulation);
            break;
        case niff::kKindOrnament:
            if (!walk.skip) ApplyOrWait(walk, walk.waitingOrnaments, chunk, &CNiffImport::ApplyOrnament);
            break;
        case niff::kKindTremolo:
            if (!hidden) walk.lastTremolo = chunk;
            break;
        case niff::kKindSlur:
            if (!walk.skip) ApplyOrWait(walk, walk.waitingSlurs, chunk, &CNiffImport::ApplySlur);
            break;
        case niff::kKindTie:
            // The node count marks the starting end of a tie. The other end needs no record,
            // because TieNote finds the second head by its pitch.
            if (walk.skip || walk.lastNote == nullptr || !HasTag(r, chunk, niff::kTagNumNodes)) break;
            {
                const int tieDir = TagByte(r, chunk, niff::kTagTieDir, -1);
                // Stored as 0 without a direction tag, -1 for tag value 1 and 1 for other values.
                // The tie is made later, in CompleteTies, as the head it leads to has not been
                // read yet.
                m_ties.push_back({walk.lastNote, tieDir < 0 ? 0 : tieDir == 1 ? -1 : 1, hidden});
            }
            break;
        case niff::kKindTuplet:
            if (!walk.skip) ReadTuplet(walk, chunk, hidden);
            break;
        case niff::kKindLyric:
            if (gracePass || hidden) break;
            // Ahead of the slice's first stem or rest, walk.event is still the event of an earlier
            // slice. The lyric waits, or it would land one event too early.
            if (walk.newSlice) {
                walk.waitingLyrics.push_back(chunk);
            } else {
                ApplyLyric(chunk, walk.event);
            }
            break;
        default:
            break;
        }
        // Set for each chunk, also one that was skipped, so ReadHeadMark can tell a parenthesis
        // that directly follows an accidental.
        walk.previousKind = kind;
    }
}

void CNiffImport::ApplyOrWait(TRhythmWalk& walk, std::vector<CNiffRead::TChunk>& waiting, CNiffRead::TChunk chunk,
                              void (CNiffImport::*apply)(TRhythmWalk&, CNiffRead::TChunk)) {
    // Before the stem's first head there is no chunk to mark yet.
    if (walk.firstNotePending) {
        waiting.push_back(chunk);
    } else {
        (this->*apply)(walk, chunk);
    }
}

// Only records what the stem chunk says. The stem itself is made by BeginStem at the first head,
// because its duration also depends on the head's shape and on the beam chunk between them; a stem
// without heads leaves nothing in the score.
void CNiffImport::ReadStem(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden, bool* graceSeen) {
    CNiffRead& r = *m_reader;
    const bool grace = HasTag(r, chunk, niff::kTagGraceNote);
    if (grace) *graceSeen = true;
    if (grace != walk.gracePass) {
        walk.skip = true;
        return;
    }
    walk.skip = false;
    // Beam and tremolo belong to one stem. Left standing, they would also act on the next stem if
    // that one brings none.
    walk.lastBeam = walk.lastTremolo = nullptr;
    walk.firstNotePending = true;
    const int place = VerticalPlace(r, chunk);
    // Without a placement tag the first stem made in a slice points up and the later ones down,
    // which keeps two voices apart. newSlice serves for this because BeginStem clears it once a
    // stem stands.
    walk.stemUp = HasTag(r, chunk, niff::kTagLogPlace) ? place == 1 : walk.newSlice;
    walk.stemFlags = TagByte(r, chunk, niff::kTagNumFlags, 0);
    walk.stemVoice = VoiceOf(r, chunk);
    walk.stemOffset = Advance(walk.state.x, PlaceX(r, chunk));
    walk.stemHidden = hidden;
}

// The first head of a stem makes the stem, and later heads join it as notes of a chord. The pitch
// is built from the staff step alone, with no clef or key in it.
void CNiffImport::ReadNotehead(TRhythmWalk& walk, CNiffRead::TChunk chunk) {
    int shape = 0, step = 0;
    CNiffRead::ReadByte(chunk, 0, &shape);
    CNiffRead::ReadSignedByte(chunk, 1, &step);
    const int pitch = kNoteSelector | (kStepBias + step);
    if (walk.firstNotePending) {
        BeginStem(walk, shape, pitch);
    } else if (auto* stem = dynamic_cast<CStemChunk*>(walk.lastRhythmic)) {
        if (CNoteChunk* note = m_builder->AddNote(stem, pitch)) walk.lastNote = note;
    }
}

void CNiffImport::BeginStem(TRhythmWalk& walk, int shape, int pitch) {
    // Heads without a usable shape count as shape 4, the one to which flags are normally added.
    if (shape == 0 || shape > 4) shape = 4;
    int flags = walk.stemFlags;
    int left = 0, right = 0;
    if (walk.lastBeam != nullptr) {
        CNiffRead::ReadByte(walk.lastBeam, 0, &left);
        CNiffRead::ReadByte(walk.lastBeam, 1, &right);
        // A beam with levels on either side replaces the stem's own flags by the larger number:
        // left 2 and right 1 count as 2. With both at zero the stem's flags stand.
        if ((left & 0x0F) != 0 || right != 0) flags = std::max(left, right);
    }
    // Shape 4 with two flags or beam levels gives code 6.
    const int code = std::min(shape + flags, kMaxDurationCode);
    // Stems of one slice share an event, so that voices line up. Grace stems get one each, because
    // several of them can follow one another within a slice.
    if (walk.newSlice || walk.gracePass || walk.event == nullptr) {
        walk.eventOffset = MapX(walk.c, walk.stemOffset);
        walk.event = m_builder->CreateVerticalEvent(walk.eventOffset, walk.gracePass);
    }
    // Only levels to the left join this stem to the one before it. The first stem of a beam has
    // none and is made alone; CreateStem takes it into the beam when the second stem arrives.
    const bool beamed = walk.lastBeam != nullptr && left != 0;
    CStemChunk* stem = m_builder->CreateStem(walk.event, walk.stemVoice, code, 0, walk.stemUp, beamed, walk.eventOffset);
    CNoteChunk* note = m_builder->AddNote(stem, pitch);
    // AddNote accepts a null stem and answers null, so one test covers both failures. The skip
    // then drops the remaining heads and marks of this stem, which would otherwise go to the stem
    // before it.
    if (stem == nullptr || note == nullptr) {
        walk.skip = true;
        return;
    }
    if (walk.stemHidden) stem->SetHiddenFlag(true);
    walk.newSlice = false;
    walk.firstNotePending = false;
    // The walk must point at the new stem and note before the two calls below, since the Apply
    // methods find their target through lastRhythmic.
    walk.lastRhythmic = stem;
    walk.lastNote = note;
    StartPendingTuplets(walk, stem);
    ApplyWaitingMarks(walk, stem);
}

void CNiffImport::StartPendingTuplets(TRhythmWalk& walk, CStemChunk* stem) {
    // The last entered first.
    for (auto it = walk.pendingTuplets.rbegin(); it != walk.pendingTuplets.rend(); ++it) {
        const auto found = walk.tuplets.find(*it);
        if (found == walk.tuplets.end()) continue;
        // An entry still at 0 uses begins with this stem; one that was counted up by ReadTuplet
        // already has its bracket and is stretched to reach the stem.
        if (found->second.used == 0) {
            m_builder->CreateTupletAt(*it, stem, found->second.actual, found->second.normal, found->second.placement == 2);
        } else {
            m_builder->ExtendTuplet(*it, stem);
        }
    }
    walk.pendingTuplets.clear();
}

// Runs once for a stem, right after its first head. The lists are emptied here so that nothing is
// applied a second time to the next stem.
void CNiffImport::ApplyWaitingMarks(TRhythmWalk& walk, CStemChunk* stem) {
    for (CNiffRead::TChunk waiting : walk.waitingArticulations) ApplyArticulation(walk, waiting);
    walk.waitingArticulations.clear();
    for (CNiffRead::TChunk waiting : walk.waitingOrnaments) ApplyOrnament(walk, waiting);
    walk.waitingOrnaments.clear();
    if (walk.lastTremolo != nullptr) {
        int strokes = 0;
        CNiffRead::ReadByte(walk.lastTremolo, 0, &strokes);
        // The set is read back from the stem, changed in one field and stored again, so the
        // articulations and ornaments applied just above are kept.
        CArticulationSet marks = stem->GetArticulations();
        marks.Set(CArticulationSet::kTremolo, strokes);
        stem->SetArticulations(marks);
    }
    ApplyWaitingLyrics(walk);
    for (CNiffRead::TChunk waiting : walk.waitingSlurs) ApplySlur(walk, waiting);
    walk.waitingSlurs.clear();
}

// Apart from the other marks because a rest takes waiting lyrics too: they belong to the vertical
// event, not to a stem.
void CNiffImport::ApplyWaitingLyrics(TRhythmWalk& walk) {
    for (CNiffRead::TChunk lyric : walk.waitingLyrics) ApplyLyric(lyric, walk.event);
    walk.waitingLyrics.clear();
}

void CNiffImport::ReadRest(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden) {
    CNiffRead& r = *m_reader;
    int shape = 0;
    CNiffRead::ReadByte(chunk, 0, &shape);
    int code = 0;
    if (shape == kMultiRestShape) {
        // A rest of two measures or more is its column's count, no rest symbol; of one (the count
        // missing) a whole rest.
        int count = 1;
        // The mask takes the 16 bits as unsigned, so 0xFFFF means 65535 and not -1. SetMultiRestAt
        // then holds the count to what a column can carry.
        if (CNiffRead::ReadTagShort(r.FindTag(chunk, kTagRestCount), 0, &count)) count &= 0xFFFF;
        if (count >= 2) {
            walk.skip = false;
            m_builder->SetMultiRestAt(MapX(walk.c, Advance(walk.state.x, PlaceX(r, chunk))), count);
            // No event was made here, so the walk is left without a target: dots and articulations
            // that follow find nothing to mark, and waiting lyrics are dropped rather than carried
            // to a later note.
            walk.lastRhythmic = nullptr;
            walk.lastNote = nullptr;
            walk.waitingLyrics.clear();
            return;
        }
        code = kWholeCode;
    } else if (shape >= 1 && shape <= 9) {
        code = shape;
    } else {
        return;
    }
    // A rest ends the skip left by a grace stem, so dots and fermatas after it are read.
    walk.skip = false;
    // A rest in a slice that already has a stem or rest joins that event in another voice.
    if (walk.newSlice || walk.event == nullptr) {
        walk.eventOffset = MapX(walk.c, Advance(walk.state.x, PlaceX(r, chunk)));
        walk.event = m_builder->CreateVerticalEvent(walk.eventOffset, false);
    }
    CDurationChunk* rest = m_builder->CreateRest(walk.event, VoiceOf(r, chunk), code, 0, walk.eventOffset);
    if (rest != nullptr && hidden) rest->SetHiddenFlag(true);
    // The staff step names the line a half rest sits on and the middle of a shorter rest (rounded
    // up); the rest's place is that of its origin. A whole rest keeps its usual place.
    if (auto* placed = dynamic_cast<CRestChunk*>(rest); placed != nullptr && code > kWholeCode) {
        int step = 0;
        if (CNiffRead::ReadSignedByte(chunk, 1, &step)) {
            const CRestChunk::TExtents extents = CRestChunk::ExtentsOf(code);
            // With a top of -2 and a bottom of 3, a shorter rest is named by (-2 + 3 + 1) / 2 = 1.
            // A file step of 4 then puts its origin at step 3.
            const int named = code == kHalfCode ? extents.bottom : (extents.top + extents.bottom + 1) / 2;
            placed->SetPosition(kNoteSelector | (kStepBias + step - named));
        }
    }
    // If no rest could be made this is null, and the marks that follow are passed over.
    walk.lastRhythmic = rest;
    walk.lastNote = nullptr;
    ApplyWaitingLyrics(walk);
    walk.newSlice = false;
}

void CNiffImport::ReadHeadMark(TRhythmWalk& walk, int kind, CNiffRead::TChunk chunk) {
    if (kind == niff::kKindDot) {
        if (walk.lastRhythmic == nullptr) return;
        const auto* stem = dynamic_cast<const CStemChunk*>(walk.lastRhythmic);
        // In a chord each head may bring its own dot, but the dots belong to the stem. They are
        // counted while it has one head, so a dot after each of three heads still gives one dot. A
        // rest takes each of its dots.
        if (stem == nullptr || stem->GetNoteCount() <= 1) walk.lastRhythmic->SetDots(walk.lastRhythmic->GetDots() + 1);
        return;
    }
    CNoteChunk* note = walk.lastNote;
    if (note == nullptr) return;
    if (kind == niff::kKindAccidental) {
        // An accidental with an anchor override belongs to something other than the head;
        // OrnamentAccidental reads the one tied to an ornament.
        if (HasTag(*m_reader, chunk, niff::kTagAnchorOvr)) return;
        int shape = 0;
        CNiffRead::ReadByte(chunk, 0, &shape);
        note->SetAccidental(uint8_t(AccidentalOfShape(shape)));
        return;
    }
    // A parenthesis right after an accidental; only an accidental the head shows can be enclosed.
    if (walk.previousKind != niff::kKindAccidental) return;
    int code = 0;
    CNiffRead::ReadByte(chunk, 0, &code);
    if (code == 7 && note->GetAccidental() != 0) note->SetAccidental(uint8_t(note->GetAccidental() | kParenthesisedAccidental));
}

// Sorts three forms: an ID without a node count continues an open tuplet, a ratio with ID and node
// count opens one, and a ratio with neither stands for one stem. Nothing is built here; the key
// waits in pendingTuplets for the next stem.
void CNiffImport::ReadTuplet(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden) {
    CNiffRead& r = *m_reader;
    int placement = 0;
    // The placement is taken from the reversed form alone. In the other form it stays 0, which
    // leaves the bracket at its usual place.
    if (r.IsReversedForm()) {
        const int place = VerticalPlace(r, chunk);
        placement = place == 1 || place == 2 ? place : 0;
    }
    int id = 0;
    const bool hasId = CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagId), 0, &id);
    CNiffRead::TTag des = r.FindTag(chunk, niff::kTagTupletDes);
    // The size is tested because bytes 1 and 5 of the tag's data are read below.
    const bool hasDes = des != nullptr && CNiffRead::GetTagSize(des) >= 8;
    const bool hasNodes = HasTag(r, chunk, niff::kTagNumNodes);
    if (hasId && !hasNodes) {
        // A further node of an open tuplet.
        const auto found = walk.tuplets.find(id);
        if (found == walk.tuplets.end()) return;
        // With 3 nodes the opening chunk stands at 0 uses, the next two raise it to 1 and 2 and
        // extend the tuplet, and one more closes it without touching a stem.
        if (found->second.used + 1 >= found->second.nodes) {
            walk.tuplets.erase(found);
            return;
        }
        ++found->second.used;
        walk.pendingTuplets.push_back(id);
    } else if (hasDes && (hasId || !hasNodes)) {
        TTuplet tuplet;
        tuplet.nodes = hasId ? TagShort(r, chunk, niff::kTagNumNodes, 0) & 0xFF : 1;
        tuplet.actual = CNiffRead::GetTagData(des)[1];
        tuplet.normal = CNiffRead::GetTagData(des)[5];
        tuplet.placement = placement;
        tuplet.hidden = hidden;
        // Tuplets without an ID share the key -1. Each replaces the one before it, which does no
        // harm as they have no further nodes.
        const int32_t key = hasId ? id : -1;
        walk.tuplets[key] = tuplet;
        walk.pendingTuplets.push_back(key);
    }
}

// A placement of 1 or 2 in the file decides the side. Without one, a fermata or a mark on a rest
// goes above, and another mark takes its side from the stem: a true stem direction puts it below.
void CNiffImport::ApplyArticulation(TRhythmWalk& walk, CNiffRead::TChunk chunk) {
    CDurationChunk* rhythmic = walk.lastRhythmic;
    if (rhythmic == nullptr) return;
    int shape = 0;
    CNiffRead::ReadShort(chunk, 0, &shape);
    auto* stem = dynamic_cast<CStemChunk*>(rhythmic);
    const int place = VerticalPlace(*m_reader, chunk);
    bool above = true;
    if (place == 1 || place == 2) {
        above = place == 1;
    } else if (shape != kFermataShape && stem != nullptr) {
        above = !rhythmic->GetStemDirection();
    }
    const int value = above ? -1 : 1;
    // The fermata is stored on the duration chunk, so a rest can carry it. The marks further down
    // need a stem and are dropped for a rest.
    if (shape == kFermataShape) {
        rhythmic->SetFermata(value);
        return;
    }
    // kSize stands for no field, so an unknown shape leaves the stem as it is.
    CArticulationSet::Index field = CArticulationSet::kSize;
    switch (shape) {
    case 1: field = CArticulationSet::kSoftAccent; break;
    case 2: field = CArticulationSet::kAccent; break;
    case 3: field = CArticulationSet::kTenuto; break;
    case 4: field = CArticulationSet::kStaccato; break;
    default: break;
    }
    if (field == CArticulationSet::kSize || stem == nullptr) return;
    CArticulationSet marks = stem->GetArticulations();
    marks.Set(field, value);
    stem->SetArticulations(marks);
}

int CNiffImport::OrnamentAccidental(CNiffRead::TChunk chunk) const {
    // The accidental chunk after the ornament, anchored to it.
    const CNiffRead& r = *m_reader;
    // Looks ahead from the given chunk instead of asking for the next object, so the place of the
    // walk in ConvertRhythm doesn't move. That walk later meets the same accidental and passes
    // over it by its anchor override.
    CNiffRead::TChunk next = r.NextChunk(chunk);
    if (next == nullptr || r.GetChunkKind(next) != niff::kKindAccidental) return 0;
    if (niff::AnchorOf(r, next) != niff::FourCC("ornm")) return 0;
    int shape = 0;
    CNiffRead::ReadByte(next, 0, &shape);
    return shape == 2 ? 32 : shape == 3 ? 8 : shape == 4 ? 128 : 0;
}

void CNiffImport::ApplyOrnament(TRhythmWalk& walk, CNiffRead::TChunk chunk) {
    CNiffRead& r = *m_reader;
    if (walk.lastRhythmic == nullptr || walk.event == nullptr) return;
    auto* stem = dynamic_cast<CStemChunk*>(walk.lastRhythmic);
    if (stem == nullptr) return;
    int shape = 0;
    CNiffRead::ReadShort(chunk, 0, &shape);
    const int place = VerticalPlace(r, chunk);
    const bool above = place == 1 || place == 2 ? place == 1 : !stem->GetStemDirection();
    const int value = above ? -1 : 1;
    const int accidental = OrnamentAccidental(chunk);
    const bool invisible = HasTag(r, chunk, niff::kTagInvisible);
    // Trills go to their own list before the invisibility test, because a hidden trill is still
    // created, with its hidden flag. The other ornaments have no such flag here and are left out
    // when invisible.
    if (shape == 7 || shape == 10) {
        AddTrill(walk, chunk, accidental, invisible);
        return;
    }
    if (invisible) return;
    CArticulationSet marks = stem->GetArticulations();
    if (shape == 1) {
        marks.Set(CArticulationSet::Index(5), value);
        marks.Set(CArticulationSet::kOrnamentUpper, accidental);
    } else if (shape == 2) {
        marks.Set(CArticulationSet::Index(6), value);
        marks.Set(CArticulationSet::kOrnamentLower, accidental);
    } else if (shape == 5) {
        marks.Set(CArticulationSet::kTurn, value);
    } else {
        return;
    }
    stem->SetArticulations(marks);
}

// A trill comes in four forms: the end of an open one, a single note, a start with a width, and a
// start with an ID whose end follows later. An end of -1 marks the open form, which CompleteTrills
// does not build.
void CNiffImport::AddTrill(TRhythmWalk& walk, CNiffRead::TChunk chunk, int accidental, bool invisible) {
    CNiffRead& r = *m_reader;
    int id = -1;
    const bool hasId = CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagId), 0, &id);
    const bool hasNodes = HasTag(r, chunk, niff::kTagNumNodes);
    int width = 0;
    const bool hasWidth = CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagWidth), 0, &width);
    const int32_t at = MapX(walk.c, walk.stemOffset);
    if (!hasNodes && hasId) {
        // The end of an open trill.
        for (const TTrill& open : m_trills) {
            if (open.id != id) continue;
            // The finished trill is added as a new entry and the open one stays behind with its
            // -1. The loop must stop here, as push_back may move the vector's elements and
            // invalidate the loop's iterator.
            m_trills.push_back({open.start, at, accidental, -1, open.hidden});
            break;
        }
    } else if (!hasNodes) {
        m_trills.push_back({at, at, accidental, -1, invisible});
    } else if (hasWidth) {
        // Added in 64 bits, since start and width together may pass the 32-bit range: 1000 and a
        // mapped width of 250 end at 1250, and an extreme sum is clamped.
        const int64_t end = int64_t(at) + MapX(walk.c, width);
        m_trills.push_back({at, int32_t(std::clamp<int64_t>(end, INT32_MIN / 2, INT32_MAX / 2)), accidental, -1, invisible});
    } else if (hasId) {
        m_trills.push_back({at, -1, accidental, id, invisible});
    }
}

void CNiffImport::ApplySlur(TRhythmWalk& walk, CNiffRead::TChunk chunk) {
    CNiffRead& r = *m_reader;
    auto* stem = dynamic_cast<CStemChunk*>(walk.lastRhythmic);
    if (stem == nullptr) return;
    int id = 0;
    if (!CNiffRead::ReadTagShort(r.FindTag(chunk, niff::kTagId), 0, &id)) return;
    const int tieDir = TagByte(r, chunk, niff::kTagTieDir, -1);
    // Direction 1 ends up as below in CompleteSlurs and -1 as above. Without a direction tag a
    // true stem direction gives -1.
    const int direction = tieDir == 1 ? -1 : tieDir >= 0 ? 1 : (stem->GetStemDirection() ? -1 : 1);
    // The entry is made by whichever end comes first, and the node count tells start from end.
    // CompleteSlurs needs both.
    TSlur& slur = m_slurs[id];
    if (HasTag(r, chunk, niff::kTagNumNodes)) {
        slur.start = stem;
        slur.direction = direction;
        slur.hidden = HasTag(r, chunk, niff::kTagInvisible);
    } else {
        slur.end = stem;
    }
}

// A chunk with an ID takes one syllable from a word kept in m_words, and one without an ID brings
// its whole text. The separator is a hyphen while more of the word is to come.
void CNiffImport::ApplyLyric(CNiffRead::TChunk chunk, CVerticalEventChunk* event) {
    if (event == nullptr) return;
    const std::string text = ReadText(chunk, 0);
    int verse = 0;
    // The verse byte follows the string offset, which takes 4 bytes in files with long offsets and
    // 2 in others.
    CNiffRead::ReadByte(chunk, m_reader->HasLongStringOffsets() ? 4 : 2, &verse);
    // The NIFF form numbers verses from 1, as its verse offset tags do; the reversed form from 0.
    if (!m_reader->IsReversedForm() && verse > 0) --verse;
    std::string syllable;
    char separator = ' ';
    int id = 0;
    if (!CNiffRead::ReadTagShort(m_reader->FindTag(chunk, niff::kTagId), 0, &id)) {
        syllable = text;
    } else {
        if (!text.empty()) m_words[id] = text;
        const auto found = m_words.find(id);
        if (found == m_words.end()) return;
        // A backslash and a hyphen part the syllables. From glo\-ri\-a the first chunk takes glo
        // and leaves ri\-a, the second takes ri, and the third takes a and removes the word.
        const size_t cut = found->second.find("\\-");
        if (cut == std::string::npos) {
            syllable = found->second;
            m_words.erase(found);
        } else {
            syllable = found->second.substr(0, cut);
            found->second.erase(0, cut + 2);
            separator = '-';
        }
    }
    if (syllable.empty()) return;
    // The event's record holds the texts of all its verses.
    size_t others = 0;
    const std::vector<CLyricSyllable>& lyrics = event->GetLyrics();
    for (size_t v = 0; v < lyrics.size(); ++v) {
        // The verse being set is left out, since its old text is about to be replaced.
        if (int(v) != verse) others += StoredTextSize(lyrics[v].GetText());
    }
    // The min keeps the unsigned subtraction from wrapping to a huge size when the other verses
    // already fill the room; the room left is then 0.
    const std::string fitted = FitText(syllable, kRecordTextRoom - std::min(others, kRecordTextRoom));
    if (fitted.empty()) return;
    event->SetLyric(CLyricSyllable(fitted, separator, verse), verse);
}

// Must run after the staff's notes are in, because TieNote looks for the second head in the
// following event. A tie without a stated direction is treated like direction 1.
void CNiffImport::CompleteTies() {
    for (const TTieStart& tie : m_ties) m_builder->TieNote(tie.note, tie.hidden, tie.direction != -1);
    m_ties.clear();
}

void CNiffImport::CompleteSlurs() {
    for (const auto& [id, slur] : m_slurs) {
        if (slur.start != nullptr && slur.end != nullptr) m_builder->CreateSlur(slur.start, slur.end, slur.direction > 0);
    }
    m_slurs.clear();
    // Tuplet IDs are dropped together with the slurs, so an ID used again later can't stretch a
    // finished tuplet.
    m_builder->ClearTuplets();
}

void CNiffImport::CompleteTrills() {
    for (const TTrill& trill : m_trills) {
        // Leaves out the open entries, whose end is -1. The pair that AddTrill added when the end
        // came is the one built.
        if (trill.start >= 0 && trill.end >= 0) m_builder->CreateTrill(trill.start, trill.end, trill.accidental, trill.hidden);
    }
    m_trills.clear();
}
