#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "edit/UndoTransaction.h"
#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CChunk;
class CDurationChunk;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CStaff;

// An atom on a spanner of a staff: the staff and its part, and the spanner's id at the chunk level.
class CSpannerOperation : public CScoreAtomOperation {
public:
    explicit CSpannerOperation(CLongChunkData* data);

protected:
    CSpannerOperation() = default;
    // The spanner in the staff of the path, or null.
    CLongChunkData* ResolveSpanner();
};

// A value of a spanner that an atom sets, undone by setting the old value again.
template <class TDerived, class TValue, class TKey = TNoKey>
using TSpannerSwapAtom = TSwapAtom<TDerived, TValue, TKey, CSpannerOperation>;

// The hidden byte of a spanner.
class COpHideLongChunk : public TSpannerSwapAtom<COpHideLongChunk, uint8_t> {
public:
    COpHideLongChunk(CLongChunkData* data, uint8_t hidden);
    explicit COpHideLongChunk(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, uint8_t hidden);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};

// The vertical base position of a spanner; successive changes of one spanner merge.
class COpLongChunkBasePitchEx : public TSpannerSwapAtom<COpLongChunkBasePitchEx, int32_t> {
public:
    COpLongChunkBasePitchEx(CLongChunkData* data, int32_t value);
    explicit COpLongChunkBasePitchEx(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t value);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};

// A numbered property of a spanner (GetOptionalParam / SetOptionalParam); successive changes of one
// property merge.
class COpLongChunkProperty : public TSpannerSwapAtom<COpLongChunkProperty, int32_t, int32_t> {
public:
    COpLongChunkProperty(CLongChunkData* data, int32_t property, int32_t value);
    explicit COpLongChunkProperty(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t property, int32_t value);
    bool Apply() override { return Execute(ResolveSpanner(), m_key, m_new); }
};

// The free text of a spanner.
class COpLongChunkUncommonName : public TSpannerSwapAtom<COpLongChunkUncommonName, std::string> {
public:
    COpLongChunkUncommonName(CLongChunkData* data, const std::string& text);
    explicit COpLongChunkUncommonName(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, const std::string& text);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};

// The voice of a spanner; the members follow.
class COpLongChunkVoice : public TSpannerSwapAtom<COpLongChunkVoice, int32_t> {
public:
    COpLongChunkVoice(CLongChunkData* data, int32_t voice);
    explicit COpLongChunkVoice(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t voice);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};

// One of the four points of an arc, keyed by its index; successive drags of one point merge.
struct TArcPointValue {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TArcPointValue&) const = default;
};
class COpArcChangePoint : public TSpannerSwapAtom<COpArcChangePoint, TArcPointValue, int32_t> {
public:
    COpArcChangePoint(CLongChunkData* data, int32_t index, int32_t x, int32_t y);
    explicit COpArcChangePoint(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t index, int32_t x, int32_t y);
    bool Apply() override { return Execute(ResolveSpanner(), m_key, m_new.x, m_new.y); }
};

// The playback lengthening of a slur: percentage and whether it is on.
struct TSlurExtend {
    int32_t percent = 0;
    bool on = true;
    bool operator==(const TSlurExtend&) const = default;
};
class COpSlurExtendDurationValue : public TSpannerSwapAtom<COpSlurExtendDurationValue, TSlurExtend> {
public:
    COpSlurExtendDurationValue(CLongChunkData* data, int32_t percent, bool on);
    explicit COpSlurExtendDurationValue(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t percent, bool on);
    bool Apply() override { return Execute(ResolveSpanner(), m_new.percent, m_new.on); }
};

// Start and end velocities of a hairpin or crescendo word.
class COpDynamicsBeginEndVelocity
    : public TSpannerSwapAtom<COpDynamicsBeginEndVelocity, std::pair<int32_t, int32_t>> {
public:
    COpDynamicsBeginEndVelocity(CLongChunkData* data, int32_t start, int32_t end);
    explicit COpDynamicsBeginEndVelocity(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t start, int32_t end);
    bool Apply() override { return Execute(ResolveSpanner(), m_new.first, m_new.second); }
};

// Start and end tempo percentages of an accelerando line.
class COpAccelBeginEndValues : public TSpannerSwapAtom<COpAccelBeginEndValues, std::pair<int32_t, int32_t>> {
public:
    COpAccelBeginEndValues(CLongChunkData* data, int32_t start, int32_t end);
    explicit COpAccelBeginEndValues(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t start, int32_t end);
    bool Apply() override { return Execute(ResolveSpanner(), m_new.first, m_new.second); }
};

// One end height of a beam (start when the flag is set); successive drags of one end merge.
class COpBeamPitchEx : public TSpannerSwapAtom<COpBeamPitchEx, int32_t, bool> {
public:
    COpBeamPitchEx(CLongChunkData* data, bool start, int32_t height);
    explicit COpBeamPitchEx(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, bool start, int32_t height);
    bool Apply() override { return Execute(ResolveSpanner(), m_key, m_new); }
};

// One bracket height of a tuplet (0 start, 1 end).
class COpTupletParam : public TSpannerSwapAtom<COpTupletParam, int32_t, int32_t> {
public:
    COpTupletParam(CLongChunkData* data, int32_t end, int32_t height);
    explicit COpTupletParam(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t end, int32_t height);
    bool Apply() override { return Execute(ResolveSpanner(), m_key, m_new); }
};

// The ratio and label of a tuplet.
struct TTupletData {
    int32_t actual = 3;
    int32_t normal = 2;
    std::string text;
    bool operator==(const TTupletData&) const = default;
};
class COpTupletSetData : public TSpannerSwapAtom<COpTupletSetData, TTupletData> {
public:
    COpTupletSetData(CLongChunkData* data, int32_t actual, int32_t normal, const std::string& text);
    explicit COpTupletSetData(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t actual, int32_t normal, const std::string& text);
    bool Apply() override { return Execute(ResolveSpanner(), m_new.actual, m_new.normal, m_new.text); }
    bool CanMerge(const COperation& later) const override { return false; }
};

// Creates an empty spanner of a tag (and kind) under an id in a staff.
class COpLongChunkCreate : public CScoreAtomOperation {
public:
    COpLongChunkCreate(CStaff* staff, uint32_t tag, uint32_t newId, int32_t kind);
    static bool Execute(CStaff* staff, uint32_t tag, uint32_t newId, int32_t kind);
    // The empty spanner of a tag; null for a tag without a class.
    static std::unique_ptr<CLongChunkData> MakeData(uint32_t tag, uint32_t id, int32_t kind);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    friend class COpLongChunkDel;
    COpLongChunkCreate(uint32_t tag, int32_t kind, int32_t index) : m_tag(tag), m_kind(kind), m_index(index) {}
    uint32_t m_tag;
    int32_t m_kind;
    // Where in the staff's list the spanner goes; -1 appends it.
    int32_t m_index = -1;
};

// Takes a spanner out of its staff; the hold on it goes to the deleting caller, else it dies here.
// Succeeds when the spanner is gone already.
class COpLongChunkDel : public CSpannerOperation {
public:
    explicit COpLongChunkDel(CLongChunkData* data);
    static TDeletion Execute(CLongChunkData* data);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    friend class COpLongChunkCreate;
    COpLongChunkDel(uint32_t tag, int32_t kind, int32_t index) : m_tag(tag), m_kind(kind), m_index(index) {}
    uint32_t m_tag = 0;
    int32_t m_kind = 0;
    // The spanner's index in the staff's list when it went, where its undo puts it back.
    int32_t m_index = -1;
};

// Creates an anchor of a spanner in a measure at a position.
class COpLongChunkEndCreate : public CScoreAtomOperation {
public:
    COpLongChunkEndCreate(CLongChunkData* data, CMeasure* measure, uint32_t tag, uint32_t newId, int32_t position);
    // Finds the spanner in the measure's staff, else in the part's staves; false when none takes it.
    static bool Execute(CMeasure* measure, uint32_t dataId, uint32_t tag, uint32_t newId, int32_t position);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    friend class COpLongChunkEndDel;
    COpLongChunkEndCreate(uint32_t tag, int32_t position, int32_t index)
        : m_tag(tag), m_position(position), m_index(index) {}
    uint32_t m_tag;
    int32_t m_position;
    // Where among the chunks of its position the anchor goes; -1 after them.
    int32_t m_index = -1;
};

// Removes an anchor from its measure and deletes it.
class COpLongChunkEndDel : public CScoreAtomOperation {
public:
    explicit COpLongChunkEndDel(CLongChunkEnd* anchor);
    static bool Execute(CLongChunkEnd* anchor);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    friend class COpLongChunkEndCreate;
    COpLongChunkEndDel(uint32_t tag, int32_t position, int32_t index)
        : m_tag(tag), m_position(position), m_index(index) {}
    uint32_t m_tag = 0;
    int32_t m_position = 0;
    // The anchor's index in its measure's list when it went, where its undo puts it back.
    int32_t m_index = -1;
};

// Adds a member to a spanner, or takes it away: a notehead to a tie or glissando (its start note
// first, then its end note), a step to a pedal line, a stem to a beam or a two-note tremolo.
class COpLongChunkAssociate : public CScoreAtomOperation {
public:
    COpLongChunkAssociate(CLongChunkData* data, CNoteChunk* note, bool add = true);
    // A member standing in a measure (a pedal step).
    COpLongChunkAssociate(CLongChunkData* data, CMeasureChunk* member, bool add = true);
    // A rhythmic chunk of a vertical event (a stem).
    COpLongChunkAssociate(CLongChunkData* data, CDurationChunk* stem, bool add = true);
    static bool Execute(CLongChunkData* data, CNoteChunk* note, bool add);
    // False when the spanner's kind holds no member of that sort.
    static bool ExecuteMember(CLongChunkData* data, CScoreObject* member, bool add);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

protected:
    COpLongChunkAssociate(uint32_t dataId, bool add) : m_dataId(dataId), m_add(add) {}
    uint32_t m_dataId = 0;
    bool m_add = true;
};

class COpLongChunkDeassociate : public COpLongChunkAssociate {
public:
    COpLongChunkDeassociate(CLongChunkData* data, CNoteChunk* note) : COpLongChunkAssociate(data, note, false) {}
    COpLongChunkDeassociate(CLongChunkData* data, CMeasureChunk* member)
        : COpLongChunkAssociate(data, member, false) {}
    COpLongChunkDeassociate(CLongChunkData* data, CDurationChunk* stem) : COpLongChunkAssociate(data, stem, false) {}
};

// Moves a spanner from its staff into another staff of the part.
class COpLongChunkChangeStaff : public CSpannerOperation {
public:
    COpLongChunkChangeStaff(CLongChunkData* data, CStaff* target);
    static bool Execute(CLongChunkData* data, CStaff* target);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    void ReleaseTargets() override;

private:
    COpLongChunkChangeStaff() = default;
    TIdPath m_targetIds{};
    TObjectPath m_targetObjects{};
};

// Records the atom when the transaction records, otherwise applies its change directly.
namespace SpannerAtoms {

inline bool Records(const CUndoTransaction* transaction) {
    return transaction != nullptr && transaction->IsRecording();
}

// A value atom of the spanner (nothing without one).
template <class TOp, class... TArgs>
bool RecordOrSet(CUndoTransaction* transaction, CLongChunkData* data, TArgs... args) {
    return data != nullptr && RecordOrApply<TOp>(transaction, data, args...);
}

bool CreateLongChunk(CUndoTransaction* transaction, CStaff* staff, uint32_t tag, uint32_t id, int32_t kind);
// An anchor of the spanner with the transaction's next object id.
bool CreateAnchor(CUndoTransaction* transaction, CLongChunkData* data, CMeasure* measure, uint32_t tag,
                  int32_t position);
// Adds the member to its spanner, or takes it away: a note, a stem, or a chunk of a measure.
bool Associate(CUndoTransaction* transaction, CLongChunkData* data, CNoteChunk* note, bool add);
bool Associate(CUndoTransaction* transaction, CLongChunkData* data, CChunk* member, bool add);

}  // namespace SpannerAtoms
