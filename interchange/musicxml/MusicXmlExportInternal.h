#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <string>
#include <tuple>

#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/MusicXmlWriter.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/ScoreObject.h"
#include "score/containers/Staff.h"
#include "score/tables/InstrumentTemplateTable.h"

// What the measure walk keeps while one staff's measure is written.
struct CMusicXmlWriter::TMeasureState {
    int64_t measureLength = 0;
    int64_t cursor = 0;
    int64_t voiceEnds[4] = {};
    // Where the last vertical event written starts, in divisions (-1: none yet).
    int64_t lastEventStart = -1;
    std::map<const CVerticalEventChunk*, std::vector<const CGuitarChordChunk*>> chords;
};

// A column as its measures are written in every part: the column's own values and the
// barlines that write anything, so that a long score's parts do not each fetch the column, its
// barlines, time signature and line again.
struct CMusicXmlWriter::TColumnSummary {
    const CSystem* column = nullptr;
    // The laid-out line the column begins; null when it begins none.
    const CLayoutLine* line = nullptr;
    // Left and right; null when nothing is written for it.
    const CBarlineChunk* barlines[2] = {};
    int64_t measureLength = 0;
    int32_t number = 0;
    int32_t width = 0;  // in tenths
    int32_t multiRest = 0;
    bool timeChange = false;
    // The column lasts as long as it is filled (a pickup): written as a measure that does not count.
    bool implicit = false;
};

// The MIDI settings of a staff voice as the export writes them: the voice's own values, with the
// staff's instrument template for program and transposition where the voice follows it.
struct CMusicXmlWriter::TInstrumentEntry {
    uint32_t device = 0;
    int32_t channel = 0;
    int32_t program = 0;
    int32_t transposition = 0;
    int32_t volume = 100;
    int32_t pan = 64;
    int32_t nativeSound = 0;
    std::string id;

    static TInstrumentEntry Of(const CStaff& staff, int32_t voice) {
        const TVoiceInstrument& own = staff.GetVoiceInstrument(voice);
        const CInstrumentTemplateTable* table = staff.GetInstrumentTemplateTable();
        const TInstrumentTemplate* definition =
            table != nullptr ? table->GetTemplate(staff.GetInstrumentIndex()) : nullptr;
        TInstrumentEntry entry;
        entry.device = own.device;
        entry.channel = own.channel;
        entry.program = own.program != TVoiceInstrument::kFollowProgram ? own.program
                        : definition != nullptr                        ? definition->program
                                                                       : 0;
        entry.transposition = own.transposition != TVoiceInstrument::kFollowTransposition ? own.transposition
                              : definition != nullptr ? definition->transposition
                                                      : 0;
        entry.volume = own.volume;
        entry.pan = own.pan;
        entry.nativeSound = own.nativeSound;
        return entry;
    }
    bool SameInstrument(const TInstrumentEntry& other) const {
        return std::tie(device, channel, program, transposition, volume, pan, nativeSound) ==
               std::tie(other.device, other.channel, other.program, other.transposition, other.volume, other.pan,
                        other.nativeSound);
    }
};

namespace musicxml {

// Each tag names exactly one class of chunk: the export casts by the class's tag, which reads the
// line of the object it is about to read anyway, in place of a dynamic_cast through the class tree.
template <class T>
const T* ByTag(const CScoreObject* object) {
    return object != nullptr && object->GetTag() == T::kTag ? static_cast<const T*>(object) : nullptr;
}

// The export walks a part staff by staff across the whole score, while a score is built and kept
// column by column: in a score larger than the caches each measure comes from memory, one after
// another, and most of the time goes waiting for it. Called before the measure at the index is
// read, this fetches what the following ones will need, a column ahead per link: the measure three
// on, the chunks two on and the voices of the next one's events.
void PrefetchStaffAhead(const CStaff& staff, int32_t index);

constexpr int32_t kTenth = qvxml::kTenth;
// The note type names of duration codes 1 to 9; null outside.
const char* NoteTypeName(int32_t code);
// The step letter of a diatonic index, taken modulo 7 into 0..6.
char StepLetter(int64_t index);
// Height over the top line of the measure's staff in tenths of a vertical-position word.
double HeightOverTopLine(int32_t word, const CMeasure& measure);
// 1 (below) when the word is at most the fourth line of a five-line staff, else -1 (above).
int32_t PlacementOf(int32_t word);

}  // namespace musicxml
