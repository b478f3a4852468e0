#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CMeasure;
class CMeasureChunk;

// Creates a measure chunk of a stored class under a given id at a position. The chunk starts with
// its class defaults; the extra value is the meta type or status kind of a MIDI event chunk.
class COpMeasureChunkIns : public CScoreAtomOperation {
public:
    COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t position, uint32_t id, int32_t extra);
    // False, creating nothing, for a tag without a creatable class.
    static bool Execute(CMeasure* measure, uint32_t tag, int32_t position, uint32_t id, int32_t extra);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureChunkIns(uint32_t tag, int32_t position, int32_t extra)
        : m_tag(tag), m_position(position), m_extra(extra) {}
    friend class COpMeasureChunkDel;
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_extra;
};

// Takes a chunk out of its measure and deletes it; the values to restore were recorded before.
class COpMeasureChunkDel : public CScoreAtomOperation {
public:
    explicit COpMeasureChunkDel(CMeasureChunk* chunk);
    static bool Execute(CMeasureChunk* chunk);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureChunkDel(uint32_t tag, int32_t position, int32_t extra)
        : m_tag(tag), m_position(position), m_extra(extra) {}
    friend class COpMeasureChunkIns;
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_extra;
};

// Sets the vertical position of a simple-position chunk; successive changes of one chunk in one
// step fold together.
class COpMeasureChunkSimplePosPitch : public TSwapAtom<COpMeasureChunkSimplePosPitch, int32_t> {
public:
    COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk, int32_t verticalPosition);
    explicit COpMeasureChunkSimplePosPitch(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Sets the free text of a measure chunk.
class COpMeasureChunkSetUncommonName : public TSwapAtom<COpMeasureChunkSetUncommonName, std::string> {
public:
    COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, const std::string& text);
    explicit COpMeasureChunkSetUncommonName(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};
