#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "interchange/niff/NiffRead.h"

class CBarlineChunk;
class CClefChunk;
class CDurationChunk;
class CGuitarChordChunk;
class CLongChunkData;
class CMeasureChunk;
class CMeasure;
class CNoteChunk;
class CPart;
class CScore;
class CStemChunk;
class CSystem;
class CSystemManager;
class CTupletChunkData;
class CUndoTransaction;
class CVerticalEventChunk;

// Builds the measure structure of a part read from a NIFF file and makes its symbols at offsets in
// score units counted from the start of the current NIFF system. Every NIFF system first fills one
// measure column (one measure per part staff, shown where the system has that staff); its barlines
// then split that column into one column per measure.
class CNiffPartBuilder {
public:
    using TRect = CNiffRead::TRect;

    CNiffPartBuilder(CPart* part, CUndoTransaction* transaction);
    CNiffPartBuilder(const CNiffPartBuilder&) = delete;
    CNiffPartBuilder& operator=(const CNiffPartBuilder&) = delete;

    // Structure.
    CSystem* AddColumn();
    CMeasure* PlaceStaff(int32_t index, const TRect& rect);
    bool NextColumn();
    bool NextStaff();
    void ResetStaff() { m_staff = -1; }
    void ResetColumns() { m_column = -1; }
    int32_t GetCurrentStaff() const { return m_staff; }
    TRect GetStaffRect() const;
    // The column of the current system holding offset x, with x made relative to it; null when no
    // column holds it. A negative x gives the first column.
    CSystem* FindColumnAt(int32_t& x) const;
    // The barline at offset x of the current system, splitting a column when x lies inside one.
    CBarlineChunk* SplitColumnAt(int32_t x);
    // Closes the part: derived state, signatures, layout, and the transaction level.
    void Finish();

    // Symbols, at mapped offsets.
    CVerticalEventChunk* CreateVerticalEvent(int32_t offset, bool grace);
    CDurationChunk* CreateRest(CVerticalEventChunk* event, int32_t voice, int32_t code, int32_t dots, int32_t offset);
    CStemChunk* CreateStem(CVerticalEventChunk* event, int32_t voice, int32_t code, int32_t dots, bool up, bool beamed,
                           int32_t offset);
    CNoteChunk* AddNote(CStemChunk* stem, int32_t pitch);
    // A clef at the offset; one before the first note of its measure (beforeNotes) or within the
    // measure's first fifth is the measure's start clef.
    CClefChunk* CreateClef(int32_t offset, int32_t kind, bool beforeNotes);
    bool CreateKeySignature(int32_t offset, int32_t kind, int32_t count);
    bool CreateTimeSignature(int32_t offset, int32_t numerator, int32_t denominator, bool hidden);
    bool CreateSlur(CStemChunk* start, CStemChunk* end, bool below);
    bool CreateTrill(int32_t start, int32_t end, int32_t accidental, bool hidden);
    void TieNote(CNoteChunk* note, bool hidden, bool direction);
    bool CreateTupletAt(int32_t id, CStemChunk* stem, int32_t actual, int32_t normal, bool below);
    bool ExtendTuplet(int32_t id, CStemChunk* stem);
    void ClearTuplets() { m_tuplets.clear(); }
    // Marks standing on their own; each null (or false) when no measure holds the offset.
    CMeasureChunk* CreateBreath(int32_t offset);
    // The column at the offset stands for count measures (a multi-measure rest).
    bool SetMultiRestAt(int32_t offset, int32_t count);
    bool CreateJump(int32_t offset, int32_t kind);
    bool MarkRepeatLast(int32_t offset);
    CMeasureChunk* CreateDynamic(int32_t offset, int32_t level);
    // A spanner of the tag and kind from start to the end offset; with a negative end, to the end
    // of the start's measure.
    CLongChunkData* CreateSpanner(uint32_t tag, int32_t kind, int32_t start, int32_t end);
    CLongChunkData* CreateHairpin(int32_t start, int32_t end, int32_t kind);
    CMeasureChunk* CreateFingering(int32_t offset, int32_t number);
    CGuitarChordChunk* CreateGuitarChord(int32_t offset);
    CMeasureChunk* CreateText(int32_t offset, const std::string& text, int32_t style);
    void SetStaffName(const std::string& text);
    CMeasureChunk* CreateTempoMark(int32_t offset, int32_t noteValue, bool dotted, int32_t beatsPerMinute, bool hidden);
    CMeasureChunk* CreateTempoWord(int32_t offset, int32_t index);
    CMeasureChunk* CreatePedal(int32_t offset, int32_t kind);
    // The staff space of the current staff's measure at the offset; 0 without one.
    int32_t StaffSpaceAt(int32_t offset) const;

    // The measure of the current staff at a mapped offset, with its measure position.
    CMeasure* MeasureAt(int32_t offset, int32_t* position) const;
    CUndoTransaction* GetTransaction() const { return m_transaction; }

private:
    struct TColumnEntry {
        CSystem* column = nullptr;
        std::map<int32_t, TRect> staves;
    };

    uint32_t NextId() const;
    CMeasure* MeasureOf(CSystem* column) const;
    int32_t LeadingOffset(const CMeasure* measure) const;
    int32_t PositionIn(const CMeasure* measure, int32_t offset) const;
    void FitBeams();
    template <typename TChunk, typename... TArgs>
    TChunk* PlaceChunk(int32_t offset, TArgs... args);

    CScore* m_score;
    CUndoTransaction* m_transaction;
    CPart* m_part;
    CSystemManager* m_manager;
    std::vector<TColumnEntry> m_columns;
    int32_t m_column = -1;
    int32_t m_staff = -1;
    std::map<int32_t, CTupletChunkData*> m_tuplets;
    // Where each measure's content starts after a start clef.
    std::map<const CMeasure*, int32_t> m_leading;
};
