#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CPart;
class CSystem;

// Takes a column out of its part with the barline of one side (the start barline when the side is
// set) and deletes it. Its contents go first through their own atoms.
class COpSystemDel : public CScoreAtomOperation {
public:
    COpSystemDel(CSystem* column, bool startSide);
    static TDeletion Execute(CSystem* column, bool startSide);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpSystemDel(bool startSide, uint32_t barlineId, int32_t index)
        : m_startSide(startSide), m_barlineId(barlineId), m_index(index) {}
    friend class COpSystemIns;
    bool m_startSide = false;
    uint32_t m_barlineId = 0;
    int32_t m_index = 0;
};

// Inserts an empty column with a given id and a new barline with a given id at an index.
class COpSystemIns : public CScoreAtomOperation {
public:
    COpSystemIns(CPart* part, uint32_t columnId, uint32_t barlineId, int32_t index, bool newBarlineAtStart);
    static bool Execute(CPart* part, uint32_t columnId, uint32_t barlineId, int32_t index,
                        bool newBarlineAtStart);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpSystemIns(uint32_t columnId, uint32_t barlineId, int32_t index, bool newBarlineAtStart)
        : m_columnId(columnId), m_barlineId(barlineId), m_index(index), m_startSide(newBarlineAtStart) {}
    friend class COpSystemDel;
    uint32_t m_columnId = 0;
    uint32_t m_barlineId = 0;
    int32_t m_index = 0;
    bool m_startSide = false;
};

// Sets one parameter of a column (0 to 4 the line parameters, 5 the metric length flag); the key
// is the parameter index.
class COpSystemFavSysParam : public TSwapAtom<COpSystemFavSysParam, int32_t, int32_t> {
public:
    COpSystemFavSysParam(CSystem* column, int32_t index, int32_t value);
    explicit COpSystemFavSysParam(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CSystem* column, int32_t index, int32_t value);

    bool Apply() override;
};

// Sets both widths of a column; successive resizes of one column in one step fold together.
class COpSystemResize : public TSwapAtom<COpSystemResize, int32_t> {
public:
    COpSystemResize(CSystem* column, int32_t width);
    explicit COpSystemResize(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CSystem* column, int32_t width);

    bool Apply() override;
};

// Sets the number of measures a column stands for as a multi-measure rest.
class COpSystemSetMultiRest : public TSwapAtom<COpSystemSetMultiRest, int32_t> {
public:
    COpSystemSetMultiRest(CSystem* column, int32_t count);
    explicit COpSystemSetMultiRest(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CSystem* column, int32_t count);

    bool Apply() override;
};
