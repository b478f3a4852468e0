/*
 * Declares the data side of a tempo line, which adds a kind and a text to what CTempoChunkData
 * holds. Lines come from CreateAccelerando or the constructor, Read and WriteBody carry them to
 * and from the file, and MakeSegment supplies the drawable pieces.
 */
#pragma once

#include <memory>

#include <string>

#include "score/symbols/spanners/TempoChunkData.h"

// An accelerando (kind 3), decelerando (4) or ritenuto (9) line ('acc-'), or a free text in place of
// the kind's word.
class CAccelerandoChunkData : public CTempoChunkData {
public:
    static constexpr uint32_t kTag = 0x6163632D;  // 'acc-'
    static constexpr int32_t kAccelerando = 3;
    static constexpr int32_t kDecelerando = 4;
    static constexpr int32_t kRitenuto = 9;
    // The text is stored from this file version on.
    static constexpr uint16_t kVersionText = 577;

    CAccelerandoChunkData(uint32_t id, int32_t kind);
    ~CAccelerandoChunkData() override;

    static CAccelerandoChunkData* CreateAccelerando(CUndoTransaction* transaction, CMeasure* startMeasure,
                                                    int32_t startPosition, CMeasure* endMeasure,
                                                    int32_t endPosition, int32_t kind);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    bool IsComplete() const override { return true; }
    int32_t GetKind() const override { return m_kind; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // Multiplying before dividing keeps the fraction as long as possible: a staff space of 256
    // gives 288, and 100 gives 112.
    int32_t GetEndExtension(int32_t staffSpace) const override { return staffSpace * 9 / 8; }
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    // Stores directly, without a transaction; undoable edits go through ChangeUncommonName.
    void SetUncommonName(const std::string& text) override { m_text = text; }
    std::string GetUncommonName() const override { return m_text; }

    bool SetBeginEndValuesUndoable(CUndoTransaction* transaction, int32_t start, int32_t end);

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    int32_t m_kind = kAccelerando;
    // Stored in code page 1252; Delete empties it when the transaction records.
    std::string m_text;
};
