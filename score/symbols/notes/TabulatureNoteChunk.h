#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/notes/NoteBaseChunk.h"

class CMeasure;
class CNoteChunk;
class CPasteAssociationsMap;
class CStemChunk;
class CTabulatureStemChunk;

// A fret number on a string of a tablature staff ('tnot'), carried by a CTabulatureStemChunk,
// which owns it. It sounds the open pitch of its string plus the fret.
class CTabulatureNoteChunk : public CNoteBaseChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("tnot");
    // Parameter indexes beyond the velocity (3) of every head.
    enum EParam { kParamVelocity = 3, kParamFret = 5, kParamString = 6 };
    static constexpr int32_t kMaxFret = 99;
    // Velocity and MIDI key are stored from this file version on.
    static constexpr uint16_t kVersionVelocity = 579;
    // Reference list of the stem id.
    static constexpr int kStemRefList = 0;
    // Editing states: 1 the next digit replaces the fret, 2 digits are appended.
    enum EEditing : uint8_t { kNotEditing = 0, kReplaceFret = 1, kAppendDigits = 2 };

    explicit CTabulatureNoteChunk(uint32_t id);
    ~CTabulatureNoteChunk() override;

    // A new fret note on the string of the stem (through the note creation atom when recording).
    static CTabulatureNoteChunk* InsertOnStem(CUndoTransaction* transaction, CTabulatureStemChunk* stem,
                                              int32_t string);
    // The string is the staff position's distance from the bottom line, in lines.
    static CTabulatureNoteChunk* InsertAtLine(CUndoTransaction* transaction, CTabulatureStemChunk* stem,
                                              int32_t position);

    CDurationChunk* GetStem() const override;
    void SetStem(CDurationChunk* stem) override;
    CTabulatureStemChunk* GetTabStem() { return m_stem; }
    const CTabulatureStemChunk* GetTabStem() const { return m_stem; }
    [[nodiscard]] std::unique_ptr<CNoteBaseChunk> RemoveFromStem() override;
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;
    int32_t GetMidiKey(bool own) const override;
    // Chooses string and fret for the key: the current string when the key lies within 24 frets of
    // it, else the nearest string below or above that reaches it; nothing changes when none does.
    // Then the column's chord is fingered again.
    void SetMidiKeyUndoable(int32_t key, CUndoTransaction* transaction) override;
    bool SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value);
    // False when already on the stem or given none; otherwise becomes the stem's head.
    bool MoveToStem(CTabulatureStemChunk* stem);
    bool MoveToStemUndoable(CUndoTransaction* transaction, CTabulatureStemChunk* stem);

    // A fret note on the same string of another tablature stem, with the same fret.
    CTabulatureNoteChunk* CopyToStem(CTabulatureStemChunk* stem, CUndoTransaction* transaction,
                                     CPasteAssociationsMap* pasteMap) const;
    // A head on the stem, spelled to sound this note's key.
    CNoteChunk* CopyAcross(CStemChunk* stem, CUndoTransaction* transaction,
                           CPasteAssociationsMap* pasteMap) const;

    // Typing into the fret: with kReplaceFret the digit becomes the fret, otherwise it is appended
    // (modulo 100); erasing drops the last digit. One unnamed undo step each.
    bool TypeFretDigit(CUndoTransaction* transaction, int32_t digit);
    bool EraseFretDigit(CUndoTransaction* transaction);

    // Open pitch of a string of the note's measure (the default tuning without a measure).
    int32_t GetOpenPitch(int32_t string) const;
    int32_t GetStringCount() const;
    // Staff position word of the note's string.
    int32_t GetStaffPosition() const;

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    // A vertical drag by two or more steps moves the note to the next string up or down, swapping
    // with a note already there; the pitches stay.
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // Tablature has voices 0 and 1: the voice is taken modulo 2.
    void ChangeVoice(CUndoTransaction* transaction, int32_t voice) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

    int32_t GetString() const { return m_string; }
    int32_t GetFret() const { return m_fret; }
    uint8_t GetEditing() const { return m_editing; }
    void SetEditing(uint8_t editing) { m_editing = editing; }

private:
    const CMeasure* GetMeasure() const;

    CTabulatureStemChunk* m_stem = nullptr;
    int32_t m_string = 0;
    int32_t m_fret = 0;
    uint8_t m_editing = kNotEditing;
};
