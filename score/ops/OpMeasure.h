#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"
#include "score/containers/MeasureExtraRecord.h"

class CMeasure;
class CStaff;
class CSystem;

// Shows or hides a measure (hidden = the measure's visible flag is clear).
class COpHideMeasure : public TSwapAtom<COpHideMeasure, bool> {
public:
    COpHideMeasure(CMeasure* measure, bool hidden);
    explicit COpHideMeasure(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasure* measure, bool hidden);

    bool Apply() override;
};

// Creates an empty measure under a given id and attaches it to a column and a staff.
class COpMeasureCreate : public CScoreAtomOperation {
public:
    COpMeasureCreate(CStaff* staff, CSystem* column, uint32_t measureId);
    static bool Execute(CStaff* staff, CSystem* column, uint32_t measureId);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpMeasureCreate(uint32_t measureId) : m_measureId(measureId) {}
    friend class COpMeasureDel;
    uint32_t m_measureId = 0;
};

// Detaches a measure from its column and staff, which hand their hold on it over; its contents go
// first through their own atoms, so the inverse re-creates it empty under the same id.
class COpMeasureDel : public CScoreAtomOperation {
public:
    explicit COpMeasureDel(CMeasure* measure);
    static TDeletion Execute(CMeasure* measure);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureDel() = default;
    friend class COpMeasureCreate;
};

// Turns the repeat-last-measure sign of a measure on or off.
class COpMeasureMakeRepeatLast : public TSwapAtom<COpMeasureMakeRepeatLast, bool> {
public:
    COpMeasureMakeRepeatLast(CMeasure* measure, bool on);
    explicit COpMeasureMakeRepeatLast(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasure* measure, bool on);

    bool Apply() override;
};

// Sets the transposition shift of a measure.
class COpMeasureTranspositionShift : public TSwapAtom<COpMeasureTranspositionShift, int32_t> {
public:
    COpMeasureTranspositionShift(CMeasure* measure, int32_t semitones);
    explicit COpMeasureTranspositionShift(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasure* measure, int32_t semitones);

    bool Apply() override;
};

// Sets one numbered parameter of a measure; the key is the parameter index.
class COpMeasureParam : public TSwapAtom<COpMeasureParam, int32_t, int32_t> {
public:
    COpMeasureParam(CMeasure* measure, int32_t index, int32_t value);
    explicit COpMeasureParam(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasure* measure, int32_t index, int32_t value);

    bool Apply() override;
};

// Stores the recognition rectangle of a measure.
class COpMeasureRecogRect : public TSwapAtom<COpMeasureRecogRect, TMeasureExtraRecord> {
public:
    COpMeasureRecogRect(CMeasure* measure, const TMeasureExtraRecord& record);
    explicit COpMeasureRecogRect(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CMeasure* measure, const TMeasureExtraRecord& record);

    bool Apply() override;
};

// Exchanges the measure of staff A in column X with the measure of staff B in column Y; applying
// it twice restores the model.
class COpSwapMeasures : public CScoreAtomOperation {
public:
    COpSwapMeasures(CStaff* staffA, CSystem* columnX, CStaff* staffB, CSystem* columnY);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpSwapMeasures() = default;
    TIdPath m_secondIds{};
    TObjectPath m_secondObjects{};
};
