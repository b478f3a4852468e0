#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "edit/AtomOperation.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Deletion.h"

class CChunk;
class CMeasure;
class CPart;
class CScore;
class CScoreObject;
class CStaff;
class CSystem;

// An atom addressed by a path of object ids from the score down to its target, so that it finds
// its objects again after they were deleted and re-created under the same ids.
class CScoreAtomOperation : public CAtomOperation {
public:
    // Path levels: containers, then up to three chunk levels from the outside in.
    enum EPathLevel : int32_t {
        kLevelPart = 0,
        kLevelSystem = 1,
        kLevelStaff = 2,
        kLevelMeasure = 3,
        kLevelChunk = 4,
        kLevelSubChunk = 5,
        kLevelSubSubChunk = 6,
    };
    static constexpr int32_t kPathLength = 7;
    using TIdPath = std::array<uint32_t, kPathLength>;
    using TObjectPath = std::array<CScoreObject*, kPathLength>;

    CScoreAtomOperation();
    ~CScoreAtomOperation() override;

    void ReleaseTargets() override;
    // Takes the context's score (none when the context offers no score).
    void SetContext(IAtomContext* context) override;
    // True when applying the atom changes the stored bytes of no column but its own (level 1 of its
    // path) and the barlines it shares, and of no staff but the spanner data of its own: so only
    // those are written afresh for the next recovery copy. False, the safe answer, for every atom
    // that does not know better.
    virtual bool StaysInColumn() const { return false; }
    // Same non-zero merge kind, a score atom, and the same seven ids.
    bool IsSameTarget(const CAtomOperation& other) const override;
    // The merge kind and the seven ids.
    size_t GetMergeKey() const override;

    // One level of the atom's own path; a null object clears it.
    void SetPathEntry(int32_t level, CScoreObject* object);
    // Level 0. Into the atom's own path this marks the objects as resolved.
    void SetPathFromPart(CPart* part, TIdPath& ids, TObjectPath& objects);
    // Level 2 and its part.
    void SetPathFromStaff(CStaff* staff, TIdPath& ids, TObjectPath& objects);
    // Level 1, and its part when asked.
    void SetPathFromSystem(CSystem* system, TIdPath& ids, TObjectPath& objects, bool withPart);
    // Levels 0 to 3 from a measure.
    void SetPathFromMeasure(CMeasure* measure, TIdPath& ids, TObjectPath& objects);
    // The objects of one id path in the score, down to this atom's chunk depth.
    bool ResolvePath(CScore* score, const TIdPath& ids, TObjectPath& objects) const;

    CScore* GetScore() const { return m_score; }
    void SetScore(CScore* score) { m_score = score; }
    int32_t GetDepth() const { return m_depth; }
    void SetDepth(int32_t depth) { m_depth = depth; }
    const TIdPath& GetIds() const { return m_ids; }
    uint32_t GetId(int32_t level) const { return m_ids[level]; }
    bool IsResolved() const { return m_resolved; }

    // Where a delete atom puts the hold on what it takes out of the score at its next application,
    // when that application is the deleting member's own; the slot is forgotten once the atom is
    // applied or collected. Without a slot (undo, redo) what it takes out dies in the application.
    void HandRemovedTo(std::unique_ptr<CScoreObject>* slot) { m_removedSlot = slot; }

protected:
    // A delete atom's application passes the hold on what it took out here.
    void HandOver(std::unique_ptr<CScoreObject> removed);
    // Passes the deletion's hold on; whether the deletion happened.
    bool HandOver(TDeletion deleted) {
        HandOver(std::move(deleted.taken));
        return deleted.done;
    }
    // The application pattern: true when the own path is resolved (looking it up when needed).
    bool ResolveTargets();
    // Copies ids, depth and score into an inverse built from ids; the inverse starts unresolved.
    void CopyAddressTo(CScoreAtomOperation& inverse) const;
    // The object of a level of the own path, valid while resolved; T must be its class.
    template <class T>
    T* GetPathObject(int32_t level) const {
        return static_cast<T*>(m_objects[level]);
    }
    TIdPath& Ids() { return m_ids; }
    TObjectPath& Objects() { return m_objects; }

private:
    TIdPath m_ids{};
    TObjectPath m_objects{};
    bool m_resolved = false;
    CScore* m_score = nullptr;
    int32_t m_depth = 0;
    std::unique_ptr<CScoreObject>* m_removedSlot = nullptr;
};

// Applies and collects a delete atom; the answer holds what the atom took out of the score, which
// dies in the caller's hands (the transaction's record rebuilds it from ids on undo).
TDeletion AddDeletion(CUndoTransaction* transaction, std::unique_ptr<CScoreAtomOperation> atom);

// RecordOrApply for a delete atom: either way the answer holds what was taken out of the score.
template <class TAtom, class... TArgs>
TDeletion RecordOrDelete(CUndoTransaction* transaction, TArgs&&... args) {
    if (transaction != nullptr && transaction->IsRecording()) {
        return AddDeletion(transaction, std::make_unique<TAtom>(std::forward<TArgs>(args)...));
    }
    return TAtom::Execute(std::forward<TArgs>(args)...);
}
