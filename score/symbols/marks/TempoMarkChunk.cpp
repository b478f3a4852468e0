/*
 * Stores a tempo as beat unit, dots and beats per minute, and converts it to and from quarter
 * notes per minute. GetBeatDuration is the common yardstick: both conversions scale by the ratio
 * of the dotted beat's length to kQuarter. Direct changes end in SetTempo, which also refreshes
 * the MIDI partner, while undoable ones go into the transaction as an operation between Begin and
 * Commit. Read and WriteBody must keep the same field order, and Read brings out-of-range beat
 * units and dots back within the limits.
 */
#include "score/symbols/marks/TempoMarkChunk.h"

#include <algorithm>
#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpTempoMark.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

// Two staff spaces above the top line of a five-line staff.
constexpr int32_t kDefaultVerticalPosition = 0x8800C00;
constexpr int32_t kFirstTempoTool = 16518;
constexpr int32_t kMetronomeTool = 16528;
constexpr int32_t kATempoTool = 16562;
// Height of the hit rectangle: six steps.
constexpr int32_t kHitHeight = 1536;
constexpr int32_t kHitWidthSpaces = 8;

}  // namespace

CTempoMarkChunk::CTempoMarkChunk(uint32_t id) : CMeasureSimplePosChunk(kTag, id) {
    m_verticalPosition = kDefaultVerticalPosition;
}

// The insertion operation hands back no pointer, so the caller's id is used to look the mark up
// again in the measure. The cast turns a failed lookup, or a chunk of another type under that id,
// into null.
CTempoMarkChunk* CTempoMarkChunk::CreateTempoMark(CUndoTransaction* transaction, CMeasure* measure,
                                                  int32_t position, uint32_t id) {
    if (transaction == nullptr || measure == nullptr) return nullptr;
    transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, kTag, position, id, 0));
    return dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id));
}

void CTempoMarkChunk::GetTempo(int32_t& beatUnit, int32_t& dots, int32_t& beatsPerMinute) const {
    beatUnit = m_beatUnit;
    dots = m_dots;
    beatsPerMinute = m_beatsPerMinute;
}

void CTempoMarkChunk::SetTempo(int32_t beatUnit, int32_t dots, int32_t beatsPerMinute, bool shown) {
    m_beatUnit = beatUnit;
    m_dots = dots;
    m_beatsPerMinute = beatsPerMinute;
    m_shown = shown ? 1 : 0;
    RefreshMidiPartner();
}

bool CTempoMarkChunk::SetTempoUndoable(CUndoTransaction* transaction, int32_t beatUnit, int32_t dots,
                                       int32_t beatsPerMinute) {
    // Without a transaction the values are stored at once, and the current shown state is passed
    // on so that a tempo change does not alter it.
    if (transaction == nullptr) {
        SetTempo(beatUnit, dots, beatsPerMinute, IsShown());
        return true;
    }
    transaction->Begin(kStepTempoMarkProperties);
    const bool result = transaction->Add(
        std::make_unique<COpTempoMarkData>(this, beatUnit, dots, beatsPerMinute, IsShown()));
    transaction->Commit();
    return result;
}

// Beat unit 4 is the quarter, and each step halves or doubles the length: unit 3 gives 32768, unit
// 5 gives 8192. Each dot adds half of the previous addition, so a dotted quarter is 16384 + 8192 =
// 24576. The smallest unit, 9, is 512, and its sixth dot still adds 8, so no addition is rounded
// away and the result is never zero.
int32_t CTempoMarkChunk::GetBeatDuration(int32_t beatUnit, int32_t dots) {
    if (beatUnit == 0) beatUnit = 4;
    // Beyond the breve and the 128th the value stops changing; no shift runs past the word.
    beatUnit = std::clamp(beatUnit, 1, kLastBeatUnit);
    dots = std::clamp(dots, 0, kMaxDots);
    const int32_t c = beatUnit <= 4 ? kQuarter << (4 - beatUnit) : kQuarter >> (beatUnit - 4);
    int32_t duration = c;
    for (int32_t dot = 1; dot <= dots; ++dot) duration += c >> dot;
    return duration;
}

// The fraction of a whole note has 2^(dots+1) - 1 over 2^(beatUnit - 2 + dots). A dotted quarter
// (unit 4, one dot) gives the exponent 3 and so 3/8; a plain half (unit 3) gives 1/2.
void CTempoMarkChunk::GetBeatFraction(int32_t& numerator, int32_t& denominator) const {
    const int32_t dots = std::clamp(m_dots, 0, kMaxDots);
    const int32_t exponent = std::clamp(m_beatUnit - 2 + dots, 0, 30);
    denominator = int32_t(1) << exponent;
    numerator = (int32_t(1) << (dots + 1)) - 1;
}

// A dotted quarter at 80 gives 80 * 24576 / 16384 = 120 quarters per minute. The product is formed
// in 64 bits because a fast tempo on a dotted breve exceeds 32 bits.
int32_t CTempoMarkChunk::GetQuarterTempo() {
    return static_cast<int32_t>(int64_t(m_beatsPerMinute) * GetBeatDuration(m_beatUnit, m_dots) / kQuarter);
}

// Keeps the beat unit and the dots and recomputes the beats, the inverse of GetQuarterTempo. The
// division truncates, so a round trip can lose a little: 100 quarters on a dotted quarter become
// 66 beats, which read back as 99.
bool CTempoMarkChunk::SetQuarterTempoUndoable(CUndoTransaction* transaction, int32_t quarterBpm) {
    const int32_t beats =
        static_cast<int32_t>(int64_t(quarterBpm) * kQuarter / GetBeatDuration(m_beatUnit, m_dots));
    return SetTempoUndoable(transaction, m_beatUnit, m_dots, beats);
}

int32_t CTempoMarkChunk::GetTime() const { return CMeasureSimplePosChunk::GetTime(); }

bool CTempoMarkChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t time) {
    return MoveChunkToMidiTime(transaction, this, system, time);
}

void CTempoMarkChunk::Read(CEnfReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    int32_t beatUnit = reader.ReadU8();
    int32_t dots = reader.ReadU8();
    m_beatsPerMinute = reader.ReadU16();
    SetHiddenFlag(reader.ReadU8() != 0);
    // Older records end before this byte, so reading it there would take data that belongs to
    // whatever follows. Their marks count as shown.
    m_shown = reader.GetVersion() >= kVersionShownByte ? reader.ReadU8() : 1;
    // The limits are checked after the whole record has been read, so a bad value does not shift
    // the fields behind it. The load is marked as failed, and the mark still ends up with values
    // within its limits. A beat unit of 0 passes, since GetBeatDuration counts it as a quarter.
    if (beatUnit > kLastBeatUnit) {
        reader.MarkFailed("tempo mark " + std::to_string(GetId()) + " has the impossible beat unit " +
                          std::to_string(beatUnit));
        beatUnit = kLastBeatUnit;
    }
    if (dots > kMaxDots) {
        reader.MarkFailed("tempo mark " + std::to_string(GetId()) + " has " + std::to_string(dots) + " dots");
        dots = kMaxDots;
    }
    m_beatUnit = beatUnit;
    m_dots = dots;
}

void CTempoMarkChunk::WriteBody(CEnfWriter& writer) {
    CMeasureSimplePosChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_beatUnit), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_dots), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_beatsPerMinute), 2);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
    writer.WriteBigEndian(m_shown, 1);
}

TDeletion CTempoMarkChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return CMeasureSimplePosChunk::Delete(nullptr, flag);
    transaction->Begin(kStepRemoveTempoMark);
    // Writing the present tempo back changes nothing now but puts it into the step. Undo runs
    // backwards: it first brings the mark back and then reverts these two changes, which restores
    // the tempo and the hidden state. SetTempoUndoable opens its own step, nested in this one.
    SetTempoUndoable(transaction, m_beatUnit, m_dots, m_beatsPerMinute);
    SetHidden(transaction, false);
    TDeletion deleted = CMeasureSimplePosChunk::Delete(transaction, flag).Happened();
    transaction->Commit();
    return deleted;
}

// Bit 0 of force enables every tool, and so do the context bits 0x100 and 0x100000. Bit 0x40
// admits just tool 0 and the tempo tools, and the bits 0x10 and 0x10000 together admit tool 0
// alone.
bool CTempoMarkChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const bool tempoTool = (tool >= kFirstTempoTool && tool <= kMetronomeTool) || tool == kATempoTool;
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x40) != 0 && (tool == 0 || tempoTool)) || (f & 0x100) != 0 ||
           (f & 0x100000) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CTempoMarkChunk::GetCheckedTool() { return kMetronomeTool; }

void CTempoMarkChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                           int32_t extra) const {
    drawer.DrawTempoMark(*this, rect, flags);
}

void CTempoMarkChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                    std::vector<int32_t>& rects, uint32_t flags) {
    // The test comes before Allocate, so a mark that is not shown takes no entry from the pool.
    if (pool == nullptr || !IsShown()) return;
    const int32_t x = GetX() + xOrigin;
    const int32_t index = pool->Allocate();
    TChunkHitRect* rect = pool->Get(index);
    // The box starts half a staff space left of the mark: with x = 100 and a staff space of 16 it
    // runs from 92 to 228.
    rect->Fill(this, x - staffSpace / 2, m_verticalPosition, x + kHitWidthSpaces * staffSpace,
               m_verticalPosition + kHitHeight, x);
    rect->flags = flags;
    rects.push_back(index);
}

void CTempoMarkChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {}
