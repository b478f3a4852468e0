#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CPart;

// Inserts a part skeleton with the given ids at an index of the atom's score. It resolves no path:
// the score is the one the context gives.
class COpPartIns : public CScoreAtomOperation {
public:
    COpPartIns(int32_t index, const TPartSkeleton& ids) : m_index(index), m_ids(ids) {}
    static bool Execute(CScore* score, int32_t index, const TPartSkeleton& ids);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    int32_t m_index;
    TPartSkeleton m_ids;
};

// Deletes the part at an index of the atom's score; what it held went before through its own atoms.
class COpPartDel : public CScoreAtomOperation {
public:
    COpPartDel(int32_t index, const TPartSkeleton& ids) : m_index(index), m_ids(ids) {}
    static bool Execute(CScore* score, int32_t index);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    int32_t m_index;
    TPartSkeleton m_ids;
};

// The name of a part.
class COpPartName : public TSwapAtom<COpPartName, std::string> {
public:
    COpPartName(CPart* part, const std::string& name);
    explicit COpPartName(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CPart* part, const std::string& name);

    bool Apply() override;
};

// The page templates of a part.
class COpPartPageTemplates : public TSwapAtom<COpPartPageTemplates, CPageTemplates> {
public:
    COpPartPageTemplates(CPart* part, const CPageTemplates& templates);
    explicit COpPartPageTemplates(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CPart* part, const CPageTemplates& templates);

    bool Apply() override;
};

// A numbered parameter of a part; the key is the index.
class COpPartParam : public TSwapAtom<COpPartParam, int32_t, int32_t> {
public:
    COpPartParam(CPart* part, int32_t index, int32_t value);
    explicit COpPartParam(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CPart* part, int32_t index, int32_t value);

    bool Apply() override;
};
