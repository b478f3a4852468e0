#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/text/GuitarChordName.h"
#include "score/tables/GuitarChunkData.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"

class CGuchLibrary;
class IPropertiesOwner;

// A guitar chord symbol ('guch'): a chord name and, optionally, a fretboard diagram above the
// staff. Free-standing chords (library, dialogs) have no measure and take their settings from
// their owner.
class CGuitarChordChunk : public CMeasureSimplePosChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("guch");
    // Two staff spaces above the top line of a five-line staff.
    static constexpr int32_t kDefaultVerticalPosition = 0x8800C00;
    // The display mode is stored from this file version on.
    static constexpr uint16_t kVersionDisplayMode = 515;
    // The display mode of a chord shown by its name only, without frets (0 follows the score).
    static constexpr uint8_t kDisplayNameOnly = 3;

    explicit CGuitarChordChunk(uint32_t id);
    // A free-standing chord.
    CGuitarChordChunk();
    ~CGuitarChordChunk() override;

    // Chord record editing (no undo: free-standing chords reach the score through the change atom).
    // Stores root and bass, the normalized quality, the extension and additions; true when anything
    // changed.
    bool SetChordName(uint8_t root, uint8_t bass, const char* quality, const char* extension,
                      const char* additions);
    // Copies at most min(size, 10) - 1 characters and the terminator when that changes the field; a
    // null text clears a non-empty field.
    static bool CopyIfChanged(char* field, const char* text, int size);
    // Root C without bass; true when that changed anything.
    bool SetRootC();
    // Indexes at or beyond the string count become the last string; frets at or beyond the fret
    // count the last fret. Bits 0-6 of the word become flags | fret.
    void SetString(int32_t string, int32_t fret, uint16_t flags);
    // The open and muted flags of the string; the fret goes out. Throws std::out_of_range for a
    // string beyond the last.
    uint16_t GetString(int32_t string, int32_t& fret) const;
    void ClearString(int32_t string);
    void SetBarreFret(int32_t string, int32_t fret);
    void SetBarreEnd(int32_t string, int32_t endString);
    void ClearUnfinishedBarres();
    void ClearFrets();
    void ResetFrame();
    void SetScalePercent(int32_t percent);
    void SetFlags(int32_t mask, int32_t value);

    // "maj", "ma" and "M" are the major quality and "min", "mi" and "m" the minor one: written
    // "maj"/"min" in the long form and "M"/"m" in the short one; other text stays as it is.
    static std::string NormalizeSuffix(const std::string& text, bool longNames);
    // The name in the form the long-names setting chooses.
    std::string FormatName() const;
    std::string FormatNameWith(bool longNames) const;

    // Library look-ups over the chord library's entries.
    bool SameFingering(const CGuitarChordChunk& other) const { return SameChordFingering(m_chord, other.m_chord); }
    // Names a scanned fingering from the library, preferring the spelling the key uses.
    bool FindFingeringInLibrary(const CGuchLibrary& library, bool keySharps, bool keyFlats);
    // Takes the entry with the same fingering whose name shares the longest start with the text.
    bool MatchNameFromLibrary(const CGuchLibrary& library, const std::string& text);

    const CGuitarChunkData& GetChord() const { return m_chord; }
    void SetChord(const CGuitarChunkData& chord) { m_chord = chord; }
    // 0 follows the document; otherwise mode + 1.
    uint8_t GetDisplayMode() const { return m_displayMode; }
    void SetDisplayMode(uint8_t mode) { m_displayMode = mode; }
    int32_t GetScalePercent() const { return m_size; }
    int32_t GetFlags() const { return m_flags; }
    void SetOwner(IPropertiesOwner* owner) { m_owner = owner; }
    IPropertiesOwner* GetPropertiesOwner() const override;
    // Staff steps the layout box reaches above and below the vertical position.
    virtual int32_t GetBoxStepsAbove() const { return 2; }
    virtual int32_t GetBoxStepsBelow() const { return 0; }

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    // Records an empty record and vertical position 0 so that undo restores both, then the deletion.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // A copy of the record and display mode at own position + offset in the target (not carried
    // into the next measure), at the same height, recorded in the paste map.
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // The box of the diagram and name around the chord's x, by the display mode and the document's
    // chord scale and name size.
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    // The symbol's handle, its extent the diagram's width.
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

private:
    int32_t StringIndex(int32_t string, int32_t below) const;
    int32_t FretIndex(int32_t fret) const;

    uint8_t m_displayMode = 0;
    CGuitarChunkData m_chord;
    IPropertiesOwner* m_owner = nullptr;
    int32_t m_flags = 0;
    int32_t m_size = 100;
};
