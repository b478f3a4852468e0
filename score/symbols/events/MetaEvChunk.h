#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/events/MidiChunk.h"

// A meta event kept in a measure (texts, the track name and other meta data): the meta type is the
// record's kind, the payload its data.
class CMetaEvChunk : public CMidiChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("meta");
    static constexpr int32_t kTrackName = 3;

    CMetaEvChunk(uint32_t id, int32_t metaType);

    // Without a transaction, or with one that does not record, the chunk is made directly. Null,
    // making nothing, for data longer than a record holds.
    static CMetaEvChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                         int32_t metaType, int32_t time, const std::vector<uint8_t>& data);
    static CMetaEvChunk* InsertTextInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                             int32_t metaType, int32_t time, const std::string& text);

    // Always recorded.
    bool SetDataUndoable(CUndoTransaction* transaction, const std::vector<uint8_t>& data);
    bool SetTextUndoable(CUndoTransaction* transaction, const std::string& text);
    // Without undo.
    void SetText(const std::string& text);
    std::string GetText() const;

    // The data bytes of a text of a text meta event and back: the text's bytes as they are.
    static std::vector<uint8_t> TextToData(const std::string& text);
    static std::string DataToText(const std::vector<uint8_t>& data);

protected:
    void ReadFields(CEnfReader& reader) override;
    void WriteFields(CEnfWriter& writer) override;
    CMidiChunk* InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) override;
};
