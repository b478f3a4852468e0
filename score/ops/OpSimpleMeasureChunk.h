#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CMeasure;
class CSimpleMeasureChunk;

// Creates a point symbol (breath, dynamics, expression, rehearsal, pedal mark, tempo word) by tag
// with its kind under a given id at a position.
class COpSimpleMeasureChunkIns : public CScoreAtomOperation {
public:
    COpSimpleMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t kind, uint32_t id, int32_t position);
    // False, creating nothing, for a tag that is not a point symbol's.
    static bool Execute(CMeasure* measure, uint32_t tag, int32_t kind, uint32_t id, int32_t position);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpSimpleMeasureChunkIns(uint32_t tag, int32_t kind, int32_t position)
        : m_tag(tag), m_kind(kind), m_position(position) {}
    friend class COpSimpleMeasureChunkDel;
    uint32_t m_tag;
    int32_t m_kind;
    int32_t m_position;
};

// Takes a point symbol out of its measure; the hold on it goes to the deleting caller, else it dies here.
class COpSimpleMeasureChunkDel : public CScoreAtomOperation {
public:
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk);
    static TDeletion Execute(CSimpleMeasureChunk* chunk);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpSimpleMeasureChunkDel(uint32_t tag, int32_t kind, int32_t position)
        : m_tag(tag), m_kind(kind), m_position(position) {}
    friend class COpSimpleMeasureChunkIns;
    uint32_t m_tag;
    int32_t m_kind;
    int32_t m_position;
};

// Sets the value of a point symbol (the tempo of a tempo word, the velocity of a dynamics mark).
class COpSimpleMeasureChunkValue : public CScoreAtomOperation {
public:
    COpSimpleMeasureChunkValue(CSimpleMeasureChunk* chunk, int32_t value);

    bool Apply() override;

protected:
    COpSimpleMeasureChunkValue(int32_t oldValue, int32_t newValue) : m_old(oldValue), m_new(newValue) {}
    int32_t m_old;
    int32_t m_new;
};

// The tempo of a tempo word.
class COpChangeTempo : public COpSimpleMeasureChunkValue {
public:
    COpChangeTempo(CSimpleMeasureChunk* chunk, int32_t tempo) : COpSimpleMeasureChunkValue(chunk, tempo) {}
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpChangeTempo(int32_t oldValue, int32_t newValue, int) : COpSimpleMeasureChunkValue(oldValue, newValue) {}
};

// The velocity of a dynamics mark.
class COpDynamicsSymbolVolume : public COpSimpleMeasureChunkValue {
public:
    COpDynamicsSymbolVolume(CSimpleMeasureChunk* chunk, int32_t volume)
        : COpSimpleMeasureChunkValue(chunk, volume) {}
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpDynamicsSymbolVolume(int32_t oldValue, int32_t newValue, int)
        : COpSimpleMeasureChunkValue(oldValue, newValue) {}
};
