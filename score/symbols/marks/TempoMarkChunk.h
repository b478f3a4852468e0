#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/events/TempoChange.h"

// A metronome mark: beat unit (with dots) = beats per minute.
class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoChange {
public:
    static constexpr uint32_t kTag = enf::Tag("temk");
    // First file version whose record carries the shown byte.
    static constexpr uint16_t kVersionShownByte = 522;
    // Duration of a quarter in score time units.
    static constexpr int32_t kQuarter = 0x4000;
    static constexpr int32_t kLastBeatUnit = 9;
    static constexpr int32_t kMaxDots = 6;

    explicit CTempoMarkChunk(uint32_t id);

    // A new mark in the measure through the transaction's creation atom (the MIDI conversion's way
    // in); null when the measure does not hold it afterwards.
    static CTempoMarkChunk* CreateTempoMark(CUndoTransaction* transaction, CMeasure* measure, int32_t position,
                                            uint32_t id);

    void GetTempo(int32_t& beatUnit, int32_t& dots, int32_t& beatsPerMinute) const;
    int32_t GetBeatUnit() const { return m_beatUnit; }
    int32_t GetDots() const { return m_dots; }
    int32_t GetBeatsPerMinute() const { return m_beatsPerMinute; }
    // Marks made from MIDI tempo events are not shown: no hit rectangle, no tempo dialog.
    bool IsShown() const { return m_shown != 0; }
    // Stores the four values without undo; the MIDI partner follows.
    void SetTempo(int32_t beatUnit, int32_t dots, int32_t beatsPerMinute, bool shown);
    bool SetTempoUndoable(CUndoTransaction* transaction, int32_t beatUnit, int32_t dots, int32_t beatsPerMinute);

    // Duration of a beat unit with dots in score time units (quarter 0x4000); beat unit 0 counts as
    // a quarter.
    static int32_t GetBeatDuration(int32_t beatUnit, int32_t dots);
    // The beat as a fraction of a whole note (beat units 2 and above).
    void GetBeatFraction(int32_t& numerator, int32_t& denominator) const;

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
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    // Tempo marks are not pasted.
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;

private:
    int32_t m_beatUnit = 4;
    int32_t m_dots = 0;
    int32_t m_beatsPerMinute = 120;
    uint8_t m_shown = 1;
};
