#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "edit/UndoTransaction.h"
#include "score/ops/ScoreAtomOperation.h"

class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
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

// A value of a spanner that an atom exchanges. TDerived gives Get(data, wanted) (the present value,
// of the wanted one's key where values have keys), Set(data, value) and SameKey(a, b).
template <class TDerived, class TValue, int32_t MergeKind = kMergeNone>
class TSpannerValueOp : public CSpannerOperation {
public:
    TSpannerValueOp(CLongChunkData* data, TValue value)
        : CSpannerOperation(data), m_old(TDerived::Get(*data, value)), m_new(std::move(value)) {
        SetMergeKind(MergeKind);
    }
    static bool Execute(CLongChunkData* data, const TValue& value) {
        return data != nullptr && TDerived::Set(*data, value);
    }

    std::unique_ptr<COperation> MakeInverse() const override {
        std::unique_ptr<TDerived> inverse(new TDerived());
        CopyAddressTo(*inverse);
        inverse->m_old = m_new;
        inverse->m_new = m_old;
        inverse->SetMergeKind(MergeKind);
        return inverse;
    }
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
    bool CanMerge(const COperation& later) const override {
        const TDerived* op = AsMergeCandidate<TDerived>(later);
        return op != nullptr && TDerived::SameKey(op->m_new, m_new) && op->m_old == m_new;
    }
    bool Merge(COperation& later) override {
        if (!CanMerge(later)) return false;
        m_new = static_cast<TDerived&>(later).m_new;
        return true;
    }
    static bool SameKey(const TValue&, const TValue&) { return true; }

    const TValue& GetOldValue() const { return m_old; }
    const TValue& GetNewValue() const { return m_new; }

protected:
    TSpannerValueOp() = default;
    TValue m_old{};
    TValue m_new{};
};

// The hidden byte of a spanner.
class COpHideLongChunk : public TSpannerValueOp<COpHideLongChunk, uint8_t> {
public:
    using TSpannerValueOp::TSpannerValueOp;
    static uint8_t Get(const CLongChunkData& data, uint8_t);
    static bool Set(CLongChunkData& data, uint8_t hidden);

private:
    friend class TSpannerValueOp;
    COpHideLongChunk() = default;
};

// The vertical base position of a spanner; successive changes of one spanner merge.
class COpLongChunkBasePitchEx : public TSpannerValueOp<COpLongChunkBasePitchEx, int32_t, kMergeVerticalPosition> {
public:
    using TSpannerValueOp::TSpannerValueOp;
    static int32_t Get(const CLongChunkData& data, int32_t);
    static bool Set(CLongChunkData& data, int32_t value);

private:
    friend class TSpannerValueOp;
    COpLongChunkBasePitchEx() = default;
};

// A numbered property of a spanner (GetOptionalParam / SetOptionalParam).
struct TSpannerProperty {
    int32_t id = 0;
    int32_t value = 0;
    bool operator==(const TSpannerProperty&) const = default;
};
class COpLongChunkProperty
    : public TSpannerValueOp<COpLongChunkProperty, TSpannerProperty, kMergeLongChunkProperty> {
public:
    COpLongChunkProperty(CLongChunkData* data, int32_t id, int32_t value)
        : TSpannerValueOp(data, TSpannerProperty{id, value}) {}
    static TSpannerProperty Get(const CLongChunkData& data, const TSpannerProperty& wanted);
    static bool Set(CLongChunkData& data, const TSpannerProperty& value);
    static bool SameKey(const TSpannerProperty& a, const TSpannerProperty& b) { return a.id == b.id; }

private:
    friend class TSpannerValueOp;
    COpLongChunkProperty() = default;
};

// The free text of a spanner.
class COpLongChunkUncommonName : public TSpannerValueOp<COpLongChunkUncommonName, std::string> {
public:
    using TSpannerValueOp::TSpannerValueOp;
    static std::string Get(const CLongChunkData& data, const std::string&);
    static bool Set(CLongChunkData& data, const std::string& text);

private:
    friend class TSpannerValueOp;
    COpLongChunkUncommonName() = default;
};

// The voice of a spanner; the members follow.
class COpLongChunkVoice : public TSpannerValueOp<COpLongChunkVoice, int32_t> {
public:
    using TSpannerValueOp::TSpannerValueOp;
    static int32_t Get(const CLongChunkData& data, int32_t);
    static bool Set(CLongChunkData& data, int32_t voice);

private:
    friend class TSpannerValueOp;
    COpLongChunkVoice() = default;
};

// One of the four points of an arc; successive drags of one point merge.
struct TArcPoint {
    int32_t index = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TArcPoint&) const = default;
};
class COpArcChangePoint : public TSpannerValueOp<COpArcChangePoint, TArcPoint, kMergePointOrHeight> {
public:
    COpArcChangePoint(CLongChunkData* data, int32_t index, int32_t x, int32_t y)
        : TSpannerValueOp(data, TArcPoint{index, x, y}) {}
    static TArcPoint Get(const CLongChunkData& data, const TArcPoint& wanted);
    static bool Set(CLongChunkData& data, const TArcPoint& point);
    static bool SameKey(const TArcPoint& a, const TArcPoint& b) { return a.index == b.index; }

private:
    friend class TSpannerValueOp;
    COpArcChangePoint() = default;
};

// The playback lengthening of a slur: percentage and whether it is on.
struct TSlurExtend {
    int32_t percent = 0;
    bool on = true;
    bool operator==(const TSlurExtend&) const = default;
};
class COpSlurExtendDurationValue : public TSpannerValueOp<COpSlurExtendDurationValue, TSlurExtend> {
public:
    COpSlurExtendDurationValue(CLongChunkData* data, int32_t percent, bool on)
        : TSpannerValueOp(data, TSlurExtend{percent, on}) {}
    static TSlurExtend Get(const CLongChunkData& data, const TSlurExtend&);
    static bool Set(CLongChunkData& data, const TSlurExtend& value);

private:
    friend class TSpannerValueOp;
    COpSlurExtendDurationValue() = default;
};

// Start and end velocities of a hairpin or crescendo word.
class COpDynamicsBeginEndVelocity
    : public TSpannerValueOp<COpDynamicsBeginEndVelocity, std::pair<int32_t, int32_t>> {
public:
    COpDynamicsBeginEndVelocity(CLongChunkData* data, int32_t start, int32_t end)
        : TSpannerValueOp(data, {start, end}) {}
    static std::pair<int32_t, int32_t> Get(const CLongChunkData& data, const std::pair<int32_t, int32_t>&);
    static bool Set(CLongChunkData& data, const std::pair<int32_t, int32_t>& value);

private:
    friend class TSpannerValueOp;
    COpDynamicsBeginEndVelocity() = default;
};

// Start and end tempo percentages of an accelerando line.
class COpAccelBeginEndValues : public TSpannerValueOp<COpAccelBeginEndValues, std::pair<int32_t, int32_t>> {
public:
    COpAccelBeginEndValues(CLongChunkData* data, int32_t start, int32_t end) : TSpannerValueOp(data, {start, end}) {}
    static std::pair<int32_t, int32_t> Get(const CLongChunkData& data, const std::pair<int32_t, int32_t>&);
    static bool Set(CLongChunkData& data, const std::pair<int32_t, int32_t>& value);

private:
    friend class TSpannerValueOp;
    COpAccelBeginEndValues() = default;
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
    COpLongChunkCreate(uint32_t tag, int32_t kind) : m_tag(tag), m_kind(kind) {}
    uint32_t m_tag;
    int32_t m_kind;
};

// Takes a spanner out of its staff and deletes it; succeeds when the spanner is gone already.
class COpLongChunkDel : public CSpannerOperation {
public:
    explicit COpLongChunkDel(CLongChunkData* data);
    static bool Execute(CLongChunkData* data);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    friend class COpLongChunkCreate;
    COpLongChunkDel(uint32_t tag, int32_t kind) : m_tag(tag), m_kind(kind) {}
    uint32_t m_tag = 0;
    int32_t m_kind = 0;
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
    COpLongChunkEndCreate(uint32_t tag, int32_t position) : m_tag(tag), m_position(position) {}
    uint32_t m_tag;
    int32_t m_position;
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
    COpLongChunkEndDel(uint32_t tag, int32_t position) : m_tag(tag), m_position(position) {}
    uint32_t m_tag = 0;
    int32_t m_position = 0;
};

// Adds a notehead to a tie (its start note first, then its end note), or takes it away.
class COpLongChunkAssociate : public CScoreAtomOperation {
public:
    COpLongChunkAssociate(CLongChunkData* data, CNoteChunk* note, bool add = true);
    static bool Execute(CLongChunkData* data, CNoteChunk* note, bool add);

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

// A value atom: recorded, or its value set on the spanner at once.
template <class TOp, class... TArgs>
bool RecordOrSet(CUndoTransaction* transaction, CLongChunkData* data, TArgs... args) {
    if (data == nullptr) return false;
    auto op = std::make_unique<TOp>(data, args...);
    if (Records(transaction)) return transaction->Add(std::move(op));
    return TOp::Execute(data, op->GetNewValue());
}

bool CreateLongChunk(CUndoTransaction* transaction, CStaff* staff, uint32_t tag, uint32_t id, int32_t kind);
// An anchor of the spanner with the transaction's next object id.
bool CreateAnchor(CUndoTransaction* transaction, CLongChunkData* data, CMeasure* measure, uint32_t tag,
                  int32_t position);
// Adds the note to a tie, or takes it away.
bool Associate(CUndoTransaction* transaction, CLongChunkData* data, CNoteChunk* note, bool add);

}  // namespace SpannerAtoms
