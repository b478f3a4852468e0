#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/containers/MeasureExtraRecord.h"

class CMeasure;
class CStaff;
class CSystem;

// Shows or hides a measure (hidden = the measure's visible flag is clear).
class COpHideMeasure : public CScoreAtomOperation {
public:
    COpHideMeasure(CMeasure* measure, bool hidden);
    static bool Execute(CMeasure* measure, bool hidden);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpHideMeasure(bool oldHidden, bool newHidden, int) : m_old(oldHidden), m_new(newHidden) {}
    bool m_old = false;
    bool m_new = false;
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

// Detaches a measure from its column and staff and deletes it; its contents go first through
// their own atoms, so the inverse re-creates it empty under the same id.
class COpMeasureDel : public CScoreAtomOperation {
public:
    explicit COpMeasureDel(CMeasure* measure);
    static bool Execute(CMeasure* measure);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureDel() = default;
    friend class COpMeasureCreate;
};

// Turns the repeat-last-measure sign of a measure on or off.
class COpMeasureMakeRepeatLast : public CScoreAtomOperation {
public:
    COpMeasureMakeRepeatLast(CMeasure* measure, bool on);
    static bool Execute(CMeasure* measure, bool on);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureMakeRepeatLast(bool oldOn, bool newOn, int) : m_old(oldOn), m_new(newOn) {}
    bool m_old = false;
    bool m_new = false;
};

// Sets one numbered parameter of a measure.
class COpMeasureParam : public CScoreAtomOperation {
public:
    COpMeasureParam(CMeasure* measure, int32_t index, int32_t value);
    static bool Execute(CMeasure* measure, int32_t index, int32_t value);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureParam(int32_t index, int32_t oldValue, int32_t newValue)
        : m_index(index), m_old(oldValue), m_new(newValue) {}
    int32_t m_index = 0;
    int32_t m_old = 0;
    int32_t m_new = 0;
};

// Stores the recognition rectangle of a measure.
class COpMeasureRecogRect : public CScoreAtomOperation {
public:
    COpMeasureRecogRect(CMeasure* measure, const TMeasureExtraRecord& record);
    static bool Execute(CMeasure* measure, const TMeasureExtraRecord& record);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpMeasureRecogRect(const TMeasureExtraRecord& oldRecord, const TMeasureExtraRecord& newRecord)
        : m_old(oldRecord), m_new(newRecord) {}
    TMeasureExtraRecord m_old;
    TMeasureExtraRecord m_new;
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
