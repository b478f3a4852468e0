/*
 * Gives a dynamics mark its velocity, width and palette tool from a table indexed by kind, and
 * lists the measures and vertical events that use the mark. Those users point back at it, so the
 * destructor clears their pointers. Volume and custom text are this class's own data: reading,
 * writing, pasting and deleting handle them on top of what the base class does.
 */
#include "score/symbols/marks/DynaSymbolChunk.h"

#include <algorithm>
#include <array>
#include <memory>

#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/ColumnOrderedMeasures.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpSimpleMeasureChunk.h"
#include "score/symbols/base/SymbolSettings.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

constexpr int32_t kUnchangedWidth = 0;

// Per kind 0..15: default velocity, checked palette tool, width in staff spaces (0: unchanged).
struct TKindInfo {
    int32_t volume;
    int32_t tool;
    int32_t width;
};
// The row number is the kind, so rows must not be reordered: kind 6 is mp, with velocity 75 and
// width 3.
constexpr std::array<TKindInfo, 16> kKinds = {{
    {0, 16513, kUnchangedWidth},
    {0, 16513, kUnchangedWidth},
    {0, 16513, kUnchangedWidth},
    {45, 16508, 3},   // ppp
    {55, 16509, 2},   // pp
    {65, 16510, 1},   // p
    {75, 16511, 3},   // mp
    {85, 16512, 3},   // mf
    {95, 16513, 1},   // f
    {105, 16514, 2},  // ff
    {115, 16514, 2},  // fff
    {110, 16513, kUnchangedWidth},  // sf
    {110, 16513, kUnchangedWidth},  // sfz
    {35, 16554, 4},   // pppp
    {125, 16555, 3},  // ffff
    {80, 16558, 2},   // fp
}};

bool IsDynamicsTool(int32_t tool) {
    return (tool >= 16508 && tool <= 16515) || tool == 16554 || tool == 16555 || tool == 16558;
}

}  // namespace

CDynaSymbolChunk::CDynaSymbolChunk(uint32_t id, int32_t kind) : CSimpleMeasureChunk(kTag, id, kAboveStaff) {
    // The clamped kind is a valid table index, which the volume and width taken from it below
    // depend on.
    m_kind = std::clamp(kind, 0, kLastKind);
    m_volume = DefaultVolume(m_kind);
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk() {
    // The lists are emptied first, so that each user leaving finds nothing to search.
    std::vector<CMeasure*> startMeasures;
    std::vector<CMeasure*> endMeasures;
    std::vector<CVerticalEventChunk*> events;
    startMeasures.swap(m_startMeasures);
    endMeasures.swap(m_endMeasures);
    events.swap(m_verticalEvents);
    for (CMeasure* measure : startMeasures) {
        // A user that already points at another mark is left alone.
        if (measure->GetStartDynamics() == this) measure->SetStartDynamics(nullptr);
    }
    for (CMeasure* measure : endMeasures) {
        if (measure->GetEndDynamics() == this) measure->SetEndDynamics(nullptr);
    }
    for (CVerticalEventChunk* event : events) {
        if (event->GetDynamics() == this) event->SetDynamics(nullptr);
    }
}

CDynaSymbolChunk* CDynaSymbolChunk::CreateDynamics(CUndoTransaction* transaction, CMeasure* measure, int32_t kind,
                                                   int32_t position) {
    return dynamic_cast<CDynaSymbolChunk*>(CreateInMeasure(transaction, measure, kTag, kind, position));
}

int32_t CDynaSymbolChunk::DefaultVolume(int32_t kind) {
    const int32_t k = std::clamp(kind, 0, kLastKind);
    // Each kind has its own program setting, numbered upward from kSettingVolumeBase; the table
    // value is only the fallback.
    return InternalIntOr(GetProgramProperties(), kSettingVolumeBase + k, kKinds[k].volume);
}

bool CDynaSymbolChunk::SetVolumeUndoable(CUndoTransaction* transaction, int32_t volume) {
    if (transaction == nullptr) {
        SetVolume(volume);
        return true;
    }
    // Delete calls this inside a step of its own, so Begin and Commit can be nested here.
    transaction->Begin(kStepDynamicSymbolProperties);
    const bool result = transaction->Add(std::make_unique<COpDynamicsSymbolVolume>(this, volume));
    transaction->Commit();
    return result;
}

void CDynaSymbolChunk::AddUser(CMeasure* measure, bool atEnd) {
    column_order::Insert(atEnd ? m_endMeasures : m_startMeasures, measure);
}

void CDynaSymbolChunk::RemoveUser(CMeasure* measure, bool atEnd) {
    // Taking one out keeps the order; a measure that goes with its part may outlive its staff.
    column_order::Remove(atEnd ? m_endMeasures : m_startMeasures, measure);
}

void CDynaSymbolChunk::AddVerticalEvent(CVerticalEventChunk* event) {
    // Only CVerticalEventChunk::SetDynamics adds, and only when the event's mark changes to this
    // one: the event is not in the list yet.
    if (event == nullptr) return;
    // The slot is the index the event is about to get, so it is taken before the push.
    // RemoveVerticalEvent relies on it to avoid a search.
    event->m_dynamicsSlot = static_cast<uint32_t>(m_verticalEvents.size());
    m_verticalEvents.push_back(event);
}

void CDynaSymbolChunk::RemoveVerticalEvent(CVerticalEventChunk* event) {
    // The event knows its slot: the last event takes it over, so that a new mark taking over a long
    // run, or a long staff torn down, costs one step per event.
    size_t slot = event != nullptr ? event->m_dynamicsSlot : 0;
    // A slot that is out of range or holds another event is not used; a search decides instead,
    // and an event that is not listed changes nothing.
    if (slot >= m_verticalEvents.size() || m_verticalEvents[slot] != event) {
        const auto found = std::find(m_verticalEvents.begin(), m_verticalEvents.end(), event);
        if (found == m_verticalEvents.end()) return;
        slot = static_cast<size_t>(found - m_verticalEvents.begin());
    }
    // Removing B from A, B, C puts C in slot 1 and leaves A, C, so the list keeps no order. If the
    // last event is the one to go, it is written over itself and then popped.
    m_verticalEvents[slot] = m_verticalEvents.back();
    m_verticalEvents[slot]->m_dynamicsSlot = static_cast<uint32_t>(slot);
    m_verticalEvents.pop_back();
}

int32_t CDynaSymbolChunk::GetValue() const { return m_volume; }

void CDynaSymbolChunk::SetValue(int32_t value) { SetVolume(value); }

void CDynaSymbolChunk::UpdateWidth() {
    // Custom text wins over the table and counts one unit per byte, so a text of five plain
    // letters is 5 wide. Without text, a kind marked as unchanged keeps the width it had.
    if (!m_text.empty()) {
        m_width = static_cast<int32_t>(m_text.size());
    } else if (m_kind >= 0 && m_kind <= kLastKind && kKinds[m_kind].width != kUnchangedWidth) {
        m_width = kKinds[m_kind].width;
    }
}

void CDynaSymbolChunk::Read(CEnfReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    // Volume and text follow the base fields, in the order and widths WriteBody uses.
    m_volume = reader.ReadU16();
    m_text = reader.ReadCString(1);
    // A kind beyond the table fails the read, and is also lowered so that later table lookups stay
    // in range.
    if (m_kind > kLastKind) {
        reader.MarkFailed("dynamics mark " + std::to_string(GetId()) + " has the impossible kind " +
                          std::to_string(m_kind));
        m_kind = kLastKind;
    }
}

void CDynaSymbolChunk::WriteBody(CEnfWriter& writer) {
    CSimpleMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_volume), 2);
    writer.WriteCString(m_text, 1);
}

TDeletion CDynaSymbolChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return COpSimpleMeasureChunkDel::Execute(this);
    transaction->Begin(kStepDeleteSymbol);
    if (transaction->IsRecording()) {
        // Position and volume are set to the values they already have, while the hidden state and
        // the text are reset. All of this is recorded before the deletion, while the mark is still
        // in its measure.
        ChangeVerticalPosition(transaction, m_verticalPosition);
        SetHidden(transaction, false);
        SetVolumeUndoable(transaction, m_volume);
        ChangeUncommonName(transaction, "");
    }
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpSimpleMeasureChunkDel>(this));
    transaction->Commit();
    return deleted;
}

bool CDynaSymbolChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const bool own = tool == 0 || IsDynamicsTool(tool);
    const uint32_t f = contextFlags;
    // Flags 0x40 and 0x10 each admit tool 0 and the dynamics tools, 0x100 and 0x100000 admit any
    // tool, and bit 0 of force overrides the context.
    return (force & 1) != 0 || ((f & 0x40) != 0 && own) || (f & 0x100) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0) || ((f & 0x10) != 0 && own) ||
           (f & 0x100000) != 0;
}

int32_t CDynaSymbolChunk::GetCheckedTool() { return kKinds[std::clamp(m_kind, 0, kLastKind)].tool; }

void CDynaSymbolChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                            int32_t extra) const {
    drawer.DrawDynamics(*this, rect, flags);
}

void CDynaSymbolChunk::SetUncommonName(const std::string& text) {
    m_text = text;
    // The width depends on the text, so it is taken again after the change. Clearing the text
    // brings back the table width, except for kinds without one, which keep the last width.
    UpdateWidth();
}

std::string CDynaSymbolChunk::GetUncommonName() const { return m_text; }

void CDynaSymbolChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                 CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    auto* copy = dynamic_cast<CDynaSymbolChunk*>(PasteSimpleCopy(target, transaction, pasteMap, offset));
    if (copy == nullptr) return;
    // The text and volume are set on the copy through the transaction, so a changed velocity is
    // kept instead of the default of the kind.
    copy->ChangeUncommonName(transaction, m_text);
    copy->SetVolumeUndoable(transaction, m_volume);
}
