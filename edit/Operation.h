#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Merge kinds of the value-change atoms whose successive changes fold together.
enum EMergeKind : int32_t {
    kMergeNone = 0,
    kMergeMeasureChunkMove = 1,
    kMergeSystemResize = 2,
    kMergeStemHeight = 4,
    kMergeVerticalPosition = 5,
    kMergePointOrHeight = 6,
    kMergeLongChunkProperty = 7,
    kMergeNoteParam = 8,
};

// One undoable change: applies itself and builds the operation that undoes it.
class COperation {
public:
    COperation();
    explicit COperation(const std::string& nameText);
    explicit COperation(int32_t nameStringId);
    virtual ~COperation();

    COperation(const COperation&) = delete;
    COperation& operator=(const COperation&) = delete;

    // A new operation, owned by the caller, that undoes this one.
    virtual std::unique_ptr<COperation> MakeInverse() const = 0;
    // Performs the change; false when the target cannot be found.
    virtual bool Apply() = 0;
    // True when the later operation can be folded into this one.
    virtual bool CanMerge(const COperation& later) const;
    // Folds the later operation into this one; the caller drops it on true.
    virtual bool Merge(COperation& later);
    // Forgets cached object pointers so that the next Apply looks the target up again.
    virtual void ReleaseTargets();

    const std::string& GetNameText() const { return m_nameText; }
    int32_t GetNameStringId() const { return m_nameStringId; }
    int32_t GetMergeKind() const { return m_mergeKind; }

protected:
    void SetMergeKind(int32_t kind) { m_mergeKind = kind; }

private:
    std::string m_nameText;
    int32_t m_nameStringId = 0;
    int32_t m_mergeKind = kMergeNone;
};
