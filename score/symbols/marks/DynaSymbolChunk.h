#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/SimpleMeasureChunk.h"

class CVerticalEventChunk;

// A dynamic mark (ppp ... ffff, sf, sfz, fp) or a free dynamic text with the MIDI velocity notes
// take from it. It keeps the measures whose dynamics in force at their start or end it is, and the
// vertical events that point to it.
class CDynaSymbolChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("dyns");
    static constexpr int32_t kLastKind = 15;

    // The kind is clamped to 0..15; the velocity is the program's velocity of the kind.
    CDynaSymbolChunk(uint32_t id, int32_t kind);
    ~CDynaSymbolChunk() override;

    // A new mark through CreateInMeasure; null when the result is no dynamics mark.
    static CDynaSymbolChunk* CreateDynamics(CUndoTransaction* transaction, CMeasure* measure, int32_t kind,
                                            int32_t position);
    // The velocity a new mark of the kind takes: the program's internal setting 1031 + kind.
    static int32_t DefaultVolume(int32_t kind);

    int32_t GetVolume() const { return m_volume; }
    void SetVolume(int32_t volume) { m_volume = volume; }
    bool SetVolumeUndoable(CUndoTransaction* transaction, int32_t volume);

    // Called by the measure when its dynamics in force change; the lists stay in column order.
    void AddUser(CMeasure* measure, bool atEnd);
    void RemoveUser(CMeasure* measure, bool atEnd);
    const std::vector<CMeasure*>& GetStartMeasures() const { return m_startMeasures; }
    const std::vector<CMeasure*>& GetEndMeasures() const { return m_endMeasures; }
    // The vertical events whose dynamics this is add and remove themselves.
    void AddVerticalEvent(CVerticalEventChunk* event);
    void RemoveVerticalEvent(CVerticalEventChunk* event);
    const std::vector<CVerticalEventChunk*>& GetVerticalEvents() const { return m_verticalEvents; }

    int32_t GetValue() const override;
    void SetValue(int32_t value) override;
    void UpdateWidth() override;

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
    int32_t m_volume = 0;
    std::string m_text;
    std::vector<CMeasure*> m_startMeasures;
    std::vector<CMeasure*> m_endMeasures;
    std::vector<CVerticalEventChunk*> m_verticalEvents;
};
