#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/containers/PageTemplates.h"
#include "score/containers/ScoreObject.h"

class CEnfWriter;
class CObjectIdCounter;
class CUndoTransaction;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;

// One instrument part of a score: its staves and measure columns (held by its system manager),
// its name and the title settings of its first page.
class CPart : public CScoreObject {
public:
    // Reference lists while loading: the staves in staff order, the columns in column order.
    static constexpr size_t kStaffRefList = 0;
    static constexpr size_t kColumnRefList = 1;

    explicit CPart(uint32_t id);
    ~CPart() override;

    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    // Places a loaded staff or column at the first position of its id in the reference lists.
    void ResolveLink(CScoreObject* object) override;
    void AfterLoad() override;
    void CollectInto(TObjectList& list) override;
    // The part record, then the records of its staves and of its columns in file order.
    void Save(CEnfWriter& writer, bool selectedOnly) const;

    // A new part with an empty structure (no staff, no column).
    void InitEmpty(CScore* score);
    // After reading: sets the score and makes the manager over the document's id counter, with as
    // many empty staff and column slots as the reference lists name.
    void AttachToScore(CScore* score);
    // As AttachToScore, for a copy: no score, an explicit id counter.
    void AttachForCopy(CObjectIdCounter* idCounter);
    void AddStaffRef(uint32_t id);
    void AddColumnRef(uint32_t id);

    CScore* GetScore() const { return m_pScore; }
    void SetScore(CScore* score) { m_pScore = score; }
    CSystemManager* GetSystemManager() const { return m_pManager.get(); }
    int32_t GetIndex() const { return m_partIndex; }
    void SetIndex(int32_t index) { m_partIndex = index; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // 0 show title, 1 show composer, 2 title offset, 3 composer offset; other indexes answer 0 and
    // are ignored.
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);

    const CPageTemplates& GetPageTemplates() const { return m_pageTemplates; }
    void SetPageTemplates(const CPageTemplates& templates) { m_pageTemplates = templates; }
    // Page images by slot; pages are numbered from 1.
    void SetPageImage(int32_t slot, const std::string& path, int32_t pageNumber);
    bool GetPageImageInfo(int32_t slot, std::string& path, int32_t& pageIndex) const;
    bool HasPageImages() const { return !m_pageImages.IsEmpty(); }

    CSystem* FindColumnById(uint32_t id) const;
    CStaff* FindStaffById(uint32_t id) const;

    // A new staff at the index with a measure in every column, all hidden (the caller shows the
    // ones it wants), in one undo step.
    CStaff* InsertStaff(CUndoTransaction* transaction, int32_t index, int32_t ossiaPosition);

private:
    void MakeManager(CObjectIdCounter* idCounter);

    CScore* m_pScore = nullptr;
    std::unique_ptr<CSystemManager> m_pManager;
    int32_t m_partIndex = 0;
    std::string m_name;
    bool m_showTitle = false;
    bool m_showComposer = false;
    int32_t m_titleOffset = 0;
    int32_t m_composerOffset = 0;
    CPageTemplates m_pageTemplates;
    CPageImageList m_pageImages;
};
