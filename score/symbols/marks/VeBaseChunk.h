#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "score/symbols/base/MeasureChunk.h"

class CClefChunk;
class CNoteChunk;

// Base of everything that stands in a measure as a time column: it keeps the clef in force at the
// column and the accidentals in force before and after the column's own accidentals.
class CVeBaseChunk : public CMeasureChunk {
public:
    // Alterations (-2..2) by octave (0..10) and diatonic step (0..6).
    using TAccidentalTable = std::array<std::array<int8_t, 7>, 11>;

    CVeBaseChunk(uint32_t tag, uint32_t id);
    ~CVeBaseChunk() override;

    // Lets the column's heads of the staff apply their accidentals to the running table; a column
    // whose heads change it keeps a copy (the others take what the column before left in force).
    virtual void ApplyAccidentals(TAccidentalTable& running, int32_t staffSelector) = 0;
    // Asks each voice to draw the ledger lines of its notes on the staff at the offset (-1 above,
    // 0 own, +1 below).
    virtual void ForwardToVoices(IChunkDrawer& drawer, int32_t staffOffset) const = 0;
    // Appends every notehead of every stem voice with its cached MIDI key.
    virtual void CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) = 0;

    // The clef in force: the column's, else its measure's start clef, else the program's default
    // clef (never null).
    CClefChunk* GetClef() const;
    // The clef recorded for the column (null when none); the column joins the clef's list.
    CClefChunk* GetOwnClef() const { return m_clef; }
    void SetClef(CClefChunk* clef);
    // The clef tells the column that it goes away.
    void ForgetClef(const CClefChunk* clef);


    // The clef used when no other is known (a treble clef).
    static CClefChunk* GetDefaultClef();

private:
    friend class CClefChunk;
    // Where the column stands in its clef's list, so that it leaves the list in one step (a list
    // longer than a slot holds is searched instead). First: it fills the end of the base's fields.
    uint32_t m_clefSlot = 0;
    CClefChunk* m_clef = nullptr;

protected:
    // The table in force after the column, kept only when its own heads changed it.
    std::unique_ptr<TAccidentalTable> m_after;
};
