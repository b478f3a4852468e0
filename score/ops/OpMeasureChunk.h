#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CMeasure;
class CMeasureChunk;

// Creates an empty measure chunk of a given tag under a given id at a position of a measure. Only
// the tags that can be created this way are accepted (vertical events, texts, tempo marks and the
// MIDI event chunks); any other tag fails. The chunk starts with its class defaults; the extra value
// is the meta type or status kind of a MIDI event chunk.
class COpMeasureChunkIns : public CScoreAtomOperation {
public:
    COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t position, uint32_t newId, int32_t extra);
    // Creates the chunk, gives it the position and puts it into the measure.
    static bool Execute(CMeasure* measure, uint32_t tag, int32_t position, uint32_t newId, int32_t extra);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    // A column of events comes and goes inside its measure; other symbols may reach further.
    bool StaysInColumn() const override;

private:
    COpMeasureChunkIns(uint32_t tag, int32_t position, int32_t extra)
        : m_tag(tag), m_position(position), m_extra(extra) {}
    friend class COpMeasureChunkDel;
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_extra;
};

// Removes a measure chunk from its measure; the hold on it goes to the deleting caller, else it dies here.
// Keeps only what re-creating an empty chunk under the same id needs; the values come back through the
// atoms recorded before it.
class COpMeasureChunkDel : public CScoreAtomOperation {
public:
    explicit COpMeasureChunkDel(CMeasureChunk* chunk);
    static TDeletion Execute(CMeasureChunk* chunk);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool StaysInColumn() const override;

private:
    COpMeasureChunkDel(uint32_t tag, int32_t position, int32_t extra)
        : m_tag(tag), m_position(position), m_extra(extra) {}
    friend class COpMeasureChunkIns;
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_extra;
};

// Moves a measure chunk inside its measure; successive moves of one chunk merge (a drag).
class COpMeasureChunkMove : public TSwapAtom<COpMeasureChunkMove, int32_t> {
public:
    COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position);
    explicit COpMeasureChunkMove(TInverseTag tag) : TSwapAtom(tag) {}
    // Stores the position, re-sorts the measure and recomputes clefs, accidentals and times. A
    // list index of 0 or more puts the chunk there among the chunks of its position.
    static bool Execute(CMeasureChunk* chunk, int32_t position, int32_t index = -1);
    bool Apply() override;
    // The inverse and a merge carry the list indexes along with the positions.
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Merge(COperation& later) override;

private:
    int32_t m_oldIndex = -1;  // where the chunk stood before
    int32_t m_newIndex = -1;  // where it goes; -1 after the chunks of its position, then where it went
};

// Moves a measure chunk into another measure, keeping its position.
class COpMeasureChunkChangeMeasure : public CScoreAtomOperation {
public:
    COpMeasureChunkChangeMeasure(CMeasureChunk* chunk, CMeasure* target);
    static bool Execute(CMeasureChunk* chunk, CMeasure* target);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    void ReleaseTargets() override;

private:
    COpMeasureChunkChangeMeasure() = default;
    TIdPath m_targetIds{};
    TObjectPath m_targetObjects{};
    int32_t m_oldIndex = -1;  // where the chunk stood in its measure
    int32_t m_newIndex = -1;  // where it goes in the target; -1 after the chunks of its position
};

// The vertical position of a symbol with a free height; successive changes of one chunk merge.
class COpMeasureChunkSimplePosPitch : public TSwapAtom<COpMeasureChunkSimplePosPitch, int32_t> {
public:
    COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk, int32_t value);
    explicit COpMeasureChunkSimplePosPitch(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasureChunk* chunk, int32_t value);
    bool Apply() override;
};

// The free-text name of a measure chunk.
class COpMeasureChunkSetUncommonName : public TSwapAtom<COpMeasureChunkSetUncommonName, std::string> {
public:
    COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, const std::string& text);
    explicit COpMeasureChunkSetUncommonName(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasureChunk* chunk, const std::string& text);
    bool Apply() override;
};
