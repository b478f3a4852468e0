/*
 * Supplies the defaults of an operation that refuses merging and has no cached targets; a subclass
 * that folds overrides CanMerge and Merge together.
 */
#include "edit/Operation.h"

COperation::COperation() = default;

COperation::COperation(const std::string& nameText) : m_nameText(nameText) {}

COperation::COperation(int32_t nameStringId) : m_nameStringId(nameStringId) {}

COperation::~COperation() = default;

bool COperation::CanMerge(const COperation&) const { return false; }

bool COperation::Merge(COperation&) { return false; }

void COperation::ReleaseTargets() {}
