#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/symbols/base/Chunk.h"
#include "platform/core/EnfVersion.h"

class CSystem;
class CSystemManager;
class CPart;
class CJumpChunk;
class CUndoTransaction;

// The boundary between two measure columns of a part: the end barline of the left column and the start
// barline of the right one. It owns the jump symbols attached to it. The part's column manager holds
// it (CSystemManager::AdoptBarline); the columns either side only name it.
class CBarlineChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("brln");

    enum Kind : int32_t {
        kSingle = 1,
        kDouble = 2,
        kFinal = 3,
        kStartRepeat = 4,
        kEndRepeat = 5,
        kEndStartRepeat = 6,
        kStartRepeatDoubleAtEnd = 7,
        kStartRepeatFinalAtEnd = 8,
    };
    enum Param : int { kParamKind = 0, kParamHidden = 1, kParamPageLayout = 2, kParamRepeatCount = 3 };

    CBarlineChunk(uint32_t id, CPart* part, int32_t kind);
    explicit CBarlineChunk(uint32_t id);
    ~CBarlineChunk() override;

    CSystem* GetLeftColumn() { return m_left; }
    CSystem* GetRightColumn() { return m_right; }
    const CSystem* GetLeftColumn() const { return m_left; }
    const CSystem* GetRightColumn() const { return m_right; }
    CPart* GetPart() const { return m_part; }
    void SetPart(CPart* part) { m_part = part; }

    int32_t GetKind() const { return m_kind; }
    int32_t GetEndings() const { return m_endings; }
    int32_t GetRepeatCount() const { return m_repeatCount; }
    bool GetEndingCloses() const { return m_endingCloses; }
    int32_t GetPageLayout() const { return m_pageLayout; }
    int32_t GetMeasureNumber() const { return m_measureNumber; }
    void SetMeasureNumber(int32_t number) { m_measureNumber = number; }
    // Raw setters used by the atoms: no undo, no renumbering.
    void SetEndings(int32_t endings) { m_endings = endings; }
    void SetEndingCloses(bool closes) { m_endingCloses = closes; }

    static bool OpensRepeat(int32_t kind) { return kind == 4 || kind == 6 || kind == 7 || kind == 8; }
    static bool ClosesRepeat(int32_t kind) { return kind == 5 || kind == 6; }

    // Parameters 0 kind, 1 hidden, 2 page layout, 3 repeat count; other indexes read 0 and set nothing.
    int32_t GetParam(int index) const;
    void SetParam(int index, int32_t value);
    bool SetParams(CUndoTransaction* transaction, int index, int32_t value);
    bool SetEndingsUndoable(CUndoTransaction* transaction, int32_t endings);
    bool SetAltRepeatEndUndoable(CUndoTransaction* transaction, bool closes);
    void NormalizeKind(CUndoTransaction* transaction);

    int32_t FindEndingStart(CBarlineChunk** start) const;
    CBarlineChunk* FindEndingEnd() const;

    // The manager that holds the barline; null for one nobody holds yet. Stores the link only: the
    // manager's AdoptBarline and TakeBarline keep both sides.
    CSystemManager* GetHolder() const { return m_holder; }
    void SetHolder(CSystemManager* manager) { m_holder = manager; }
    size_t GetHeldSlot() const { return m_heldSlot; }
    void SetHeldSlot(size_t slot) { m_heldSlot = static_cast<uint32_t>(slot); }

    void AttachToSystem(CSystem* column, bool asStart);
    // Unlinks the column. When no column is left, the holder hands the barline back to the caller
    // and the ids of the barline and its jumps go to the collector. Null while a column still links
    // it, and for a barline no manager holds, which stays with whoever made it.
    [[nodiscard]] std::unique_ptr<CBarlineChunk> DetachFromSystem(CSystem* column, std::vector<uint32_t>* collector);
    // Link setters used by the column when it registers or drops the barline.
    void SetLeftColumn(CSystem* column) { m_left = column; }
    void SetRightColumn(CSystem* column) { m_right = column; }

    // Takes the jump, which is on no barline, and links it here.
    CJumpChunk* AddJump(std::unique_ptr<CJumpChunk> jump);
    // Unlinks the jump and hands it to the caller; null when it is not one of these jumps.
    [[nodiscard]] std::unique_ptr<CJumpChunk> RemoveJump(CJumpChunk* jump);
    CJumpChunk* FindJumpById(uint32_t id) const;
    // The jumps as they stand, for a walk that may move or delete them.
    std::vector<CJumpChunk*> ListJumps() const;
    CJumpChunk* GetJump(int index);
    const CJumpChunk* GetJump(int index) const;
    int GetJumpCount() const { return static_cast<int>(m_jumps.size()); }
    bool HasJumpOfKind(int32_t kind) const { return FindJumpOfKind(kind) != nullptr; }
    CJumpChunk* FindJumpOfKind(int32_t kind) const;
    void MarkJumpKinds(uint8_t* flags, int size) const;
    void DeleteJumps(CUndoTransaction* transaction);

    void MergeFrom(CBarlineChunk* other);
    void SetLinkIds(uint32_t partId, uint32_t leftId, uint32_t rightId);
    void AddJumpRefId(uint32_t id);
    void ClearMarks();

    virtual void CopyTo(CBarlineChunk* other, CUndoTransaction* transaction);
    virtual bool RemoveBarline(CUndoTransaction* transaction, bool mergeFlag);

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void CollectInto(TObjectList& list) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the layout pass.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // One handle above the staff that drags the barline sideways; none for the copy that opens a
    // line or the record of the repeat dots.
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;

    // Flags of the barline's edge records: the line's start, the line's last measure, the record
    // of the repeat dots where a repeat opens a line.
    static constexpr uint32_t kRecordLineStart = 0x04;
    static constexpr uint32_t kRecordLastMeasure = 0x08;
    static constexpr uint32_t kRecordRepeatDots = 0x40;

    static int32_t CheckedToolOfKind(int32_t kind);

private:
    CSystem* m_left = nullptr;
    CSystem* m_right = nullptr;
    CPart* m_part = nullptr;
    CSystemManager* m_holder = nullptr;
    uint32_t m_heldSlot = 0;
    int32_t m_measureNumber = 0;
    int32_t m_kind = kSingle;
    int32_t m_endings = 0;
    int32_t m_repeatCount = 2;
    bool m_endingCloses = false;
    int32_t m_pageLayout = 0;
    std::vector<std::unique_ptr<CJumpChunk>> m_jumps;
};
