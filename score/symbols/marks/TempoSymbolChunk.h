#pragma once

#include <cstdint>
#include <string>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/SimpleMeasureChunk.h"
#include "score/symbols/events/TempoChange.h"

// A tempo word (Lento ... Prestissimo, a tempo) or a free tempo text, with its tempo in quarter
// beats per minute; tempo 0 plays the score's default tempo.
class CTempoSymbolChunk : public CSimpleMeasureChunk, public ITempoChange {
public:
    static constexpr uint32_t kTag = enf::Tag("temp");
    static constexpr int32_t kFirstKind = 1;
    static constexpr int32_t kATempo = 9;

    // The kind is clamped to 1..9; the tempo is the program's tempo of the kind.
    CTempoSymbolChunk(uint32_t id, int32_t kind);

    // The tempo a new word of the kind takes: the program's internal setting 1052 + kind (30 per
    // kind step), for "a tempo" setting 1067 (0).
    static int32_t DefaultTempo(int32_t kind);

    int32_t GetTempo() const { return m_tempo; }
    void SetTempo(int32_t tempo);
    bool ChangeTempoUndoable(CUndoTransaction* transaction, int32_t tempo);
    bool HasText() const { return !m_text.empty(); }

    int32_t GetValue() const override;
    void SetValue(int32_t value) override;
    void UpdateWidth() override;

    int32_t GetQuarterTempo() override;
    bool SetQuarterTempoUndoable(CUndoTransaction* transaction, int32_t quarterBpm) override;
    int32_t GetTime() const override;
    bool SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t time) override;

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void SetUncommonName(const std::string& text) override;
    std::string GetUncommonName() const override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

private:
    std::string m_text;
    int32_t m_tempo = 0;
};
