#pragma once

class CMeasure;
class CScoreObject;

// What a copy to the clipboard gathers: the symbols in the order they are offered, then the
// measures they came from.
class IChunkCollector {
public:
    virtual ~IChunkCollector() = default;
    virtual void AddChunk(CScoreObject* chunk) = 0;
    virtual void AddMeasure(CMeasure* measure) = 0;
};
