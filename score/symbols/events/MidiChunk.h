#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/events/MidiEventRecord.h"

class CMidiSystem;

// Base of the MIDI events kept in measures (pressure, controllers, bend, program, meta and
// system-exclusive data): one event record each, mirrored by an event of the MIDI model. Never
// drawn, no room in the layout; changed only through undo atoms.
class CMidiChunk : public CMeasureChunk {
public:
    // The most data bytes a record can hold: the record's 16-bit length less its other fields.
    static constexpr size_t kMaxDataSize = 0xFFFF - 10 - 8 - 4 - 4 - 1 - 2;

    CMidiChunk(uint32_t tag, uint32_t id);

    virtual TMidiEventRecord GetEventRecord() const;
    // Stores the record and lets the MIDI partner rebuild its event; no undo. False, storing
    // nothing, for data longer than a record holds.
    virtual bool SetEventRecord(const TMidiEventRecord& record);
    const TMidiEventRecord& GetRecord() const { return m_record; }

    // Through COpMidiChunkChg when the transaction records, else directly.
    bool SetEventRecordUndoable(CUndoTransaction* transaction, const TMidiEventRecord& record);
    bool SetValue1Undoable(CUndoTransaction* transaction, int32_t value);
    // Called when the MIDI partner moved in time in a MIDI view; the position stays.
    bool MoveToMidiTime(CUndoTransaction* transaction, CMidiSystem* system, int32_t time);
    // Sets the time and takes the position of that time in the measure; no undo.
    void SetTime(int32_t time);

    static bool FitsRecord(const std::vector<uint8_t>& data) { return data.size() <= kMaxDataSize; }

    int32_t GetAuxValue() const override;
    int32_t GetVoice() const override;
    void ChangeVoice(CUndoTransaction* transaction, int32_t voice) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetCheckedTool() override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

protected:
    // The class's fields after the common ones.
    virtual void ReadFields(CEnfReader& reader) = 0;
    virtual void WriteFields(CEnfWriter& writer) = 0;
    // The class's insert of a copy of this chunk into the measure under the id at the time.
    virtual CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                   int32_t time) = 0;
    // Inserts a chunk of the tag at position 0 and gives it the record; null when the measure does
    // not hold it afterwards or the transaction has no open step.
    static CMidiChunk* Insert(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                              const TMidiEventRecord& record);

    TMidiEventRecord m_record;
};
