/*
 * Handles tempo words whose kind, 1 to 9, selects a palette tool, a width and a default tempo, and
 * which can carry a free text instead of the word. A stored tempo of 0 is resolved on demand from
 * the score's own tempo, with the beat lengths of CTempoMarkChunk. Tempo changes pass through
 * ChangeTempoUndoable, which either adds an operation to a recording transaction or calls
 * SetTempo, where the MIDI partner is refreshed. A text that is not empty decides the width in
 * place of the kind.
 */
#include "score/symbols/marks/TempoSymbolChunk.h"

#include <algorithm>
#include <array>
#include <memory>

#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpSimpleMeasureChunk.h"
#include "score/symbols/base/SymbolSettings.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

// Used when the program has no setting for the kind: kind 5 then gets 150.
constexpr int32_t kDefaultTempoStep = 30;

// Per kind 1..9: the palette tool and the width in staff spaces.
struct TTempoKindInfo {
    int32_t tool;
    int32_t width;
};
// Indexed by kind - 1, so the order must follow the kinds. IsToolEnabled also relies on it:
// entries 0 to 7 bound one unbroken range of tools, and entry 8 stands apart.
constexpr std::array<TTempoKindInfo, 9> kTempoKinds = {{
    {16518, 5},
    {16519, 5},
    {16520, 6},
    {16521, 7},
    {16522, 6},
    {16523, 8},
    {16524, 5},
    {16525, 10},
    {16562, 6},
}};
constexpr int32_t kAllegroTool = 16522;

bool IsKnownKind(int32_t kind) { return kind >= CTempoSymbolChunk::kFirstKind && kind <= CTempoSymbolChunk::kATempo; }

}  // namespace

// The kind is clamped first because both the default tempo and the table width are derived from
// it.
CTempoSymbolChunk::CTempoSymbolChunk(uint32_t id, int32_t kind) : CSimpleMeasureChunk(kTag, id, kAboveStaff) {
    m_kind = std::clamp(kind, kFirstKind, kATempo);
    m_tempo = DefaultTempo(m_kind);
    UpdateWidth();
}

int32_t CTempoSymbolChunk::DefaultTempo(int32_t kind) {
    const IPropertiesOwner* settings = GetProgramProperties();
    // This test must come before the general rule, since IsKnownKind accepts 9 as well and the
    // fallback would then be 270 instead of 0.
    if (kind == kATempo) return InternalIntOr(settings, kSettingATempo, 0);
    if (!IsKnownKind(kind)) return 0;
    return InternalIntOr(settings, kSettingKindTempoBase + kind, kDefaultTempoStep * kind);
}

void CTempoSymbolChunk::SetTempo(int32_t tempo) {
    m_tempo = tempo;
    RefreshMidiPartner();
}

// A transaction that does not record is treated like none: the tempo is stored directly and the
// call reports success.
bool CTempoSymbolChunk::ChangeTempoUndoable(CUndoTransaction* transaction, int32_t tempo) {
    if (transaction != nullptr && transaction->IsRecording()) {
        return transaction->Add(std::make_unique<COpChangeTempo>(this, tempo));
    }
    SetTempo(tempo);
    return true;
}

int32_t CTempoSymbolChunk::GetValue() const { return m_tempo; }

void CTempoSymbolChunk::SetValue(int32_t value) { SetTempo(value); }

// A free text counts one staff space per byte of the string. An unknown kind without text leaves
// the width as it was.
void CTempoSymbolChunk::UpdateWidth() {
    if (!m_text.empty()) {
        m_width = static_cast<int32_t>(m_text.size());
    } else if (IsKnownKind(m_kind)) {
        m_width = kTempoKinds[m_kind - 1].width;
    }
}

// The word's own tempo wins. Otherwise the score's tempo is converted to quarters: a half note at
// 60 gives 60 * 32768 / 16384 = 120. Without a score the result is 0.
int32_t CTempoSymbolChunk::GetQuarterTempo() {
    if (m_tempo != 0) return m_tempo;
    const CScore* score = GetScore();
    if (score == nullptr) return 0;
    int32_t noteValue = 4;
    int32_t dots = 0;
    int32_t beatsPerMinute = 0;
    score->GetTempoParams(noteValue, dots, beatsPerMinute);
    return static_cast<int32_t>(int64_t(beatsPerMinute) * CTempoMarkChunk::GetBeatDuration(noteValue, dots) /
                                CTempoMarkChunk::kQuarter);
}

bool CTempoSymbolChunk::SetQuarterTempoUndoable(CUndoTransaction* transaction, int32_t quarterBpm) {
    return ChangeTempoUndoable(transaction, quarterBpm);
}

int32_t CTempoSymbolChunk::GetTime() const { return CSimpleMeasureChunk::GetTime(); }

bool CTempoSymbolChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system,
                                             int32_t time) {
    return MoveChunkToMidiTime(transaction, this, system, time);
}

void CTempoSymbolChunk::Read(CEnfReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    m_tempo = reader.ReadU16();
    m_text = reader.ReadCString(1);
    SetHiddenFlag(reader.ReadU8() != 0);
    // The kind comes from the base record. It is checked after this class's fields have been read,
    // so that the reader stays in step, and is then clamped because it serves as an index into
    // kTempoKinds.
    if (!IsKnownKind(m_kind)) {
        reader.MarkFailed("tempo word " + std::to_string(GetId()) + " has the impossible kind " +
                          std::to_string(m_kind));
        m_kind = std::clamp(m_kind, kFirstKind, kATempo);
    }
}

// Tempo, text and hidden byte must stay in the order and sizes that Read expects.
void CTempoSymbolChunk::WriteBody(CEnfWriter& writer) {
    CSimpleMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_tempo), 2);
    writer.WriteCString(m_text, 1);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
}

TDeletion CTempoSymbolChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return COpSimpleMeasureChunkDel::Execute(this);
    transaction->Begin(kStepDeleteSymbol);
    if (transaction->IsRecording()) {
        // The current values are recorded ahead of the deletion. Undo works backwards, so the
        // re-created word, which starts with the defaults of its kind, then gets back its
        // position, tempo, text and hidden state.
        ChangeVerticalPosition(transaction, m_verticalPosition);
        ChangeTempoUndoable(transaction, m_tempo);
        ChangeUncommonName(transaction, "");
        SetHidden(transaction, false);
    }
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpSimpleMeasureChunkDel>(this));
    transaction->Commit();
    return deleted;
}

bool CTempoSymbolChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // The first eight kinds have consecutive tools, so their two ends are enough; the ninth is
    // compared by itself.
    const bool wordTool = (tool >= kTempoKinds[0].tool && tool <= kTempoKinds[7].tool) || tool == kTempoKinds[8].tool;
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x40) != 0 && (tool == 0 || wordTool)) || (f & 0x100) != 0 ||
           (f & 0x100000) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CTempoSymbolChunk::GetCheckedTool() { return IsKnownKind(m_kind) ? kTempoKinds[m_kind - 1].tool : kAllegroTool; }

void CTempoSymbolChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                             int32_t extra) const {
    drawer.DrawTempoSymbol(*this, rect, flags);
}

void CTempoSymbolChunk::SetUncommonName(const std::string& text) {
    m_text = text;
    UpdateWidth();
}

std::string CTempoSymbolChunk::GetUncommonName() const { return m_text; }

void CTempoSymbolChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                  CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    // The pasted chunk does not have the text and the changed tempo from its constructor, so both
    // are copied through the same transaction and undo together with the paste. Null means that no
    // tempo word was pasted.
    auto* copy = dynamic_cast<CTempoSymbolChunk*>(PasteSimpleCopy(target, transaction, pasteMap, offset));
    if (copy == nullptr) return;
    copy->ChangeUncommonName(transaction, m_text);
    copy->ChangeTempoUndoable(transaction, m_tempo);
}
