#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "score/ops/ScoreAtomOperation.h"

// A key that is not there: the atom sets the one value of its target.
struct TNoKey {
    bool operator==(const TNoKey&) const = default;
};

// An atom that sets one value of its target and is undone by setting the old value again: its
// inverse is the same atom at the same address with the old and the new value exchanged. The key
// says which value of the target it is (a parameter index, a voice) and stays the same.
//
// A derived atom reads the old value in its constructor, applies m_new in Apply, and has a public
// constructor from TInverseTag (`explicit COpX(TInverseTag tag) : TSwapAtom(tag) {}`) through
// which MakeInverse builds it blank. When it has a merge kind, a later atom of the same target and
// key that starts from this one's new value folds into it.
template <class TDerived, class TValue, class TKey = TNoKey, class TBase = CScoreAtomOperation>
class TSwapAtom : public TBase {
public:
    // Only MakeInverse can make one: the blank constructor is of no use elsewhere.
    class TInverseTag {
        friend TSwapAtom;
        TInverseTag() = default;
    };
    explicit TSwapAtom(TInverseTag) {}

    std::unique_ptr<COperation> MakeInverse() const override {
        auto inverse = std::make_unique<TDerived>(TInverseTag{});
        this->CopyAddressTo(*inverse);
        inverse->SetMergeKind(this->GetMergeKind());
        inverse->m_key = m_key;
        inverse->m_old = m_new;
        inverse->m_new = m_old;
        return inverse;
    }

    bool CanMerge(const COperation& later) const override {
        if constexpr (std::equality_comparable<TValue>) {
            const TDerived* atom = this->template AsMergeCandidate<TDerived>(later);
            return atom != nullptr && atom->m_key == m_key && atom->m_old == m_new;
        } else {
            return false;
        }
    }

    bool Merge(COperation& later) override {
        if (!CanMerge(later)) return false;
        m_new = static_cast<const TDerived&>(later).m_new;
        return true;
    }

    const TValue& GetOldValue() const { return m_old; }
    const TValue& GetNewValue() const { return m_new; }

protected:
    // The base is built from the trailing arguments.
    template <class... TBaseArgs>
    TSwapAtom(TValue oldValue, TValue newValue, TKey key, TBaseArgs&&... baseArgs)
        : TBase(std::forward<TBaseArgs>(baseArgs)...),
          m_key(std::move(key)),
          m_old(std::move(oldValue)),
          m_new(std::move(newValue)) {}

    [[no_unique_address]] TKey m_key{};
    TValue m_old{};
    TValue m_new{};
};
