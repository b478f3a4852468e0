#pragma once

#include <cstdint>

class CDurationChunk;
class CMeasure;
class CNoteChunk;
class CStemChunk;
class CTabulatureNoteChunk;
class CUndoTransaction;
class CVerticalEventChunk;

// The single-symbol edits of notes and rests: inserting a note or rest at a measure position or
// into a column of events, adding or removing a notehead, changing a rest, dots and accidentals,
// and deleting a stem or rest. Each is one undo step of its own (nested inside a step the caller
// has open); refusals change nothing and leave no step. The caller lays the part out afterwards.
namespace SymbolEdits {

// What the edit-mode word asks after every edit.
struct TFollowUps {
    // The measure's beams are made again by the beat of its time signature.
    bool autoBeam = false;
    // The measure's column is spaced again and the part laid out from there on.
    bool autoSpace = false;
    // New stems point the other way from the rule.
    bool stemFlipped = false;
};

// A beam tool of the palette: the new stem joins the beam of its neighbour(s) in its voice.
enum class EBeamTool { None, Left, Right, Middle };

struct TNoteValues {
    // 1 breve, 2 whole, 3 half, 4 quarter ... 9 1/128.
    int32_t duration = 4;
    // Staff step word with the own-staff selector (0x88004 is the middle line of five).
    int32_t pitch = 0x88004;
    int32_t dots = 0;
    // The stem the other way from the rule (a right press).
    bool flip = false;
    bool grace = false;
    bool hidden = false;
    // The notehead type of the head tools; 0 keeps the plain head.
    int32_t headType = 0;
    EBeamTool beam = EBeamTool::None;
};

inline constexpr int32_t kOwnStaff = 0x80000;
inline constexpr int32_t kMiddleLine = 0x88004;
// Measure positions run from 0 to this across the content.
inline constexpr int32_t kMeasureEnd = 0x8000;

// A new column of events at the position (at least 1) with a new stem and note. Null when refused.
CStemChunk* InsertNote(CUndoTransaction& transaction, CMeasure& measure, int32_t position, const TNoteValues& values,
                       const TFollowUps& followUps);
// A new stem with one note in the column's first free voice; null when all four are taken.
CStemChunk* InsertNoteAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event, const TNoteValues& values,
                              const TFollowUps& followUps);
// A note tool pressed on a stem: with flip only the stem turns; another duration, or a pitch the
// stem has already, changes the stem (duration, dots, visibility); else a notehead is added.
void AddNoteToStem(CUndoTransaction& transaction, CStemChunk& stem, const TNoteValues& values,
                   const TFollowUps& followUps);
// A fret note (fret 0) on the string of the staff step word (0x88000 the bottom line, a string
// every second step) in a new column at the position (at least 1), in voice 0 or, with
// secondVoice, 1. Null when refused.
CTabulatureNoteChunk* InsertTabNote(CUndoTransaction& transaction, CMeasure& measure, int32_t position,
                                    int32_t duration, int32_t pitch, int32_t dots, bool secondVoice,
                                    const TFollowUps& followUps);
// The same in the column: an empty voice gets a new tablature stem of the duration, a tablature
// stem takes the note (a note already on that string is answered), a rest or a stem of standard
// notation gives way to the tablature stem.
CTabulatureNoteChunk* InsertTabNoteAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event,
                                           int32_t duration, int32_t pitch, int32_t dots, bool secondVoice,
                                           const TFollowUps& followUps);
// A notehead at the pitch on the stem; the new note, or null when the stem took none.
CNoteChunk* AddNotehead(CUndoTransaction& transaction, CStemChunk& stem, int32_t pitch, int32_t headType,
                        const TFollowUps& followUps);

// A new column with a rest of the duration; null when refused.
CDurationChunk* InsertRest(CUndoTransaction& transaction, CMeasure& measure, int32_t position, int32_t duration,
                           int32_t pitch, int32_t dots, bool hidden, const TFollowUps& followUps);
// A rest in the column's first free voice; beside other voices it stands at the pitch. Null
// when the column is full.
CDurationChunk* InsertRestAtEvent(CUndoTransaction& transaction, CVerticalEventChunk& event, int32_t duration,
                                  int32_t pitch, int32_t dots, bool hidden, const TFollowUps& followUps);
void ChangeRest(CUndoTransaction& transaction, CDurationChunk& rest, int32_t duration, int32_t dots, bool hidden,
                const TFollowUps& followUps);

// The stem with its notes, or the rest, goes; an emptied column goes with it.
void DeleteRhythmic(CUndoTransaction& transaction, CDurationChunk& chunk, const TFollowUps& followUps);
// The note goes; the last note of a stem takes the stem with it.
void DeleteNotehead(CUndoTransaction& transaction, CNoteChunk& note, const TFollowUps& followUps);

// count more dots (fewer when negative), kept within 0 to 6.
void AddDots(CUndoTransaction& transaction, CDurationChunk& chunk, int32_t count, const TFollowUps& followUps);
void InsertAccidental(CUndoTransaction& transaction, CNoteChunk& note, uint8_t code, const TFollowUps& followUps);

// The selected notes of the measure (a selected stem takes all its heads) and its selected rests
// move by steps staff steps, inside the caller's step. True when something moved.
bool ShiftSelectedNotes(CUndoTransaction& transaction, CMeasure& measure, int32_t steps);

}  // namespace SymbolEdits
