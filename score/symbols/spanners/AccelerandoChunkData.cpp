/*
 * Keeps a tempo line's kind, its start and end percentages and its optional text, and carries them
 * through creation, file storage, deletion, copying and pasting. A table of kinds supplies
 * settings and defaults for new lines and decides which stored kinds are accepted. Edits hand the
 * caller's transaction to SpannerAtoms or to the inherited Change methods; Delete and
 * SetBeginEndValuesUndoable also enclose theirs between BeginStep and CommitStep.
 */
#include "score/symbols/spanners/AccelerandoChunkData.h"

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/spanners/AccelerandoChunk.h"

namespace {

// Internal settings of the start and end percentages by kind, and their defaults.
struct TKindValues {
    int32_t kind;
    int32_t startSetting;
    int32_t endSetting;
    int32_t start;
    int32_t end;
};
// A kind is valid exactly when it has a row here, since the constructor and IsKind both search
// this table.
constexpr TKindValues kKindValues[] = {
    {CAccelerandoChunkData::kAccelerando, kSettingAccelerandoStart, kSettingAccelerandoEnd, 100, 150},
    {CAccelerandoChunkData::kDecelerando, kSettingDecelerandoStart, kSettingDecelerandoEnd, 100, 35},
    {CAccelerandoChunkData::kRitenuto, kSettingRitenutoStart, kSettingRitenutoEnd, 100, 50},
};

bool IsKind(int32_t kind) {
    for (const TKindValues& values : kKindValues) {
        if (values.kind == kind) return true;
    }
    return false;
}

}  // namespace

// A kind without a row becomes an accelerando from 100 to 150, and the settings are not consulted
// for it.
CAccelerandoChunkData::CAccelerandoChunkData(uint32_t id, int32_t kind) : CTempoChunkData(kTag, id) {
    for (const TKindValues& values : kKindValues) {
        if (values.kind != kind) continue;
        m_kind = kind;
        // The bounds 0 and 0xFFFF match the two bytes that WriteBody gives the value.
        m_startValue = InternalSetting(values.startSetting, values.start, 0, 0xFFFF);
        m_endValue = InternalSetting(values.endSetting, values.end, 0, 0xFFFF);
        return;
    }
    m_kind = kAccelerando;
    m_startValue = 100;
    m_endValue = 150;
}

CAccelerandoChunkData::~CAccelerandoChunkData() = default;

std::unique_ptr<CLongChunk> CAccelerandoChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CAccelerandoChunk>(id, this);
}

CAccelerandoChunkData* CAccelerandoChunkData::CreateAccelerando(CUndoTransaction* transaction,
                                                                CMeasure* startMeasure, int32_t startPosition,
                                                                CMeasure* endMeasure, int32_t endPosition,
                                                                int32_t kind) {
    return static_cast<CAccelerandoChunkData*>(
        CreateWithAnchors(transaction, kTag, kind, startMeasure, startPosition, endMeasure, endPosition));
}

void CAccelerandoChunkData::Read(CEnfReader& reader) {
    CTempoChunkData::Read(reader);
    const int32_t kind = reader.ReadU16();
    m_startValue = reader.ReadU16();
    m_endValue = reader.ReadU16();
    // Older files hold no text, so reading one there would swallow the bytes that follow; m_text
    // then stays as it was.
    if (reader.GetVersion() >= kVersionText) m_text = reader.ReadStdString(kEncoding1252);
    // The kind is checked after the last field, so a bad one does not change how many bytes are
    // read before the report.
    if (!IsKind(kind)) Fail(reader, "(tempo line) has the impossible kind " + std::to_string(kind));
    m_kind = IsKind(kind) ? kind : kAccelerando;
}

// The order and widths must match Read: base data, kind, start, end, then the text.
void CAccelerandoChunkData::WriteBody(CEnfWriter& writer) {
    CTempoChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_startValue), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_endValue), 2);
    writer.WriteStdString(m_text, kEncoding1252);
}

TDeletion CAccelerandoChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    // A ritenuto shares the step name of the decelerando.
    BeginStep(transaction, m_kind == kAccelerando ? kStepDeleteAccelerando : kStepDeleteDecelerando);
    if (SpannerAtoms::Records(transaction)) {
        // Passing the line's own values changes nothing in the line but puts them into the
        // transaction. This has to happen before the data is taken out below.
        SpannerAtoms::RecordOrSet<COpAccelBeginEndValues>(transaction, this, m_startValue, m_endValue);
        ChangeBasePosition(transaction, m_baseHeight);
        SetHidden(transaction, false);
        ChangeUncommonName(transaction, std::string());
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

// A null pointer or a line of another class fails the cast and leaves this line untouched. The
// kind is not taken over, so a ritenuto stays one.
void CAccelerandoChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    auto* line = dynamic_cast<CAccelerandoChunkData*>(other);
    if (line == nullptr) return;
    ChangeBasePosition(transaction, line->m_baseHeight);
    SpannerAtoms::RecordOrSet<COpAccelBeginEndValues>(transaction, this, line->m_startValue, line->m_endValue);
    ChangeUncommonName(transaction, line->m_text);
}

// The step is committed whatever RecordOrSet returns, and that result goes back to the caller.
bool CAccelerandoChunkData::SetBeginEndValuesUndoable(CUndoTransaction* transaction, int32_t start, int32_t end) {
    BeginStep(transaction, kStepAccelerandoProperties);
    const bool done = SpannerAtoms::RecordOrSet<COpAccelBeginEndValues>(transaction, this, start, end);
    CommitStep(transaction);
    return done;
}

void CAccelerandoChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction,
                                      CPasteAssociationsMap* map, int32_t startColumn,
                                      int32_t positionShift) {
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
