#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/AtomOperation.h"

// A tiny model for framework tests: integer cells by id, and a log of every change made.
struct TCellModel {
    std::map<int, int> cells;
    std::vector<std::string> log;
};

// Sets one cell; merges (when given a merge kind) with a later change of the same cell that chains.
class CTestCellAtom : public CAtomOperation {
public:
    CTestCellAtom(TCellModel* model, int cell, int oldValue, int newValue, int32_t mergeKind)
        : m_model(model), m_cell(cell), m_old(oldValue), m_new(newValue) {
        SetMergeKind(mergeKind);
    }

    // Built from the live model: captures the cell's present value.
    static std::unique_ptr<CTestCellAtom> Set(TCellModel& model, int cell, int value, int32_t mergeKind = 0) {
        return std::make_unique<CTestCellAtom>(&model, cell, model.cells[cell], value, mergeKind);
    }

    std::unique_ptr<COperation> MakeInverse() const override {
        return std::make_unique<CTestCellAtom>(m_model, m_cell, m_new, m_old, GetMergeKind());
    }
    bool Apply() override {
        auto it = m_model->cells.find(m_cell);
        if (it == m_model->cells.end()) return false;
        it->second = m_new;
        m_model->log.push_back(std::to_string(m_cell) + "=" + std::to_string(m_new));
        return true;
    }
    bool CanMerge(const COperation& later) const override {
        const CTestCellAtom* atom = AsMergeCandidate<CTestCellAtom>(later);
        return atom != nullptr && atom->m_old == m_new;
    }
    bool Merge(COperation& later) override {
        m_new = static_cast<CTestCellAtom&>(later).m_new;
        return true;
    }
    void ReleaseTargets() override { ++releases; }
    void SetContext(IAtomContext* c) override { context = c; }
    bool IsSameTarget(const CAtomOperation& other) const override {
        auto* atom = dynamic_cast<const CTestCellAtom*>(&other);
        return CAtomOperation::IsSameTarget(other) && atom != nullptr && atom->m_cell == m_cell;
    }

    int Cell() const { return m_cell; }
    int Old() const { return m_old; }
    int New() const { return m_new; }

    int releases = 0;
    IAtomContext* context = nullptr;

private:
    TCellModel* m_model;
    int m_cell;
    int m_old;
    int m_new;
};
