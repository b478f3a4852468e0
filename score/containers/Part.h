#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/PageImageList.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/ScoreObject.h"

class CEnfWriter;
class IPartLayout;
class CPasteAssociationsMap;
struct TCopyOptions;
class CObjectIdCounter;
class CPlayOrderList;
class CUndoTransaction;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;

// The ids of the smallest part: the part, its one staff, its one column, that column's measure and
// its start and end barlines.
struct TPartSkeleton {
    uint32_t part = 0;
    uint32_t staff = 0;
    uint32_t column = 0;
    uint32_t measure = 0;
    uint32_t startBarline = 0;
    uint32_t endBarline = 0;
};

// One instrument part of a score: its staves and measure columns (held by its system manager),
// its name and the title settings of its first page.
class CPart : public CScoreObject {
public:
    // Reference lists while loading: the staves in staff order, the columns in column order.
    static constexpr size_t kStaffRefList = 0;
    static constexpr size_t kColumnRefList = 1;
    // The most staves a part holds.
    static constexpr int32_t kMaxStaves = 100;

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
    CPageTemplates& GetPageTemplates() { return m_pageTemplates; }
    void SetPageTemplates(const CPageTemplates& templates) { m_pageTemplates = templates; }

    // The pages and lines of the last layout, made and read by the layout layer; null before the
    // first layout. Setting a new one drops the old one first.
    IPartLayout* GetPageLayout() const { return m_pPageLayout.get(); }
    void SetPageLayout(std::unique_ptr<IPartLayout> layout);
    int32_t GetPageCount() const;
    // Lays the part out through the score (CScore::UpdatePartLayout); nothing without a score.
    void UpdateLayout();

    // Joins a recognised page's part to the end of this one: page images, per-page formats, staves
    // paired (from the bottom up when asked), columns and measures moved over.
    void AppendPart(CPart* other, bool fromBottom);
    // Completes the part after recognition, in a transaction that records nothing; the corrector
    // (when given) corrects the lyric lines.
    void FinishRecognition(class ILyricCorrector* corrector = nullptr, class IProgressJob* progress = nullptr);
    // Every staff removes its redundant clefs.
    void RemoveUselessClefs(CUndoTransaction* transaction);
    // Two adjacent regular staves with templates 0 and 1 get opposite pans (and a brace in a
    // two-staff part).
    void SetupGrandStaves(CUndoTransaction* transaction);

    // Shapes a new part of one staff and one column after a new-score description: name, title
    // flags, staves, columns and the opening time signature.
    void ApplyNewScoreSettings(CUndoTransaction* transaction, const struct CNewScoreInfo& info,
                               const class CStaffLayoutList& layout);

    // Every column scales its layout values by the percentage.
    void ScaleLayout(CUndoTransaction* transaction, int32_t percent);

    // Fills the list with the part's columns in playing order.
    void BuildPlayOrder(CPlayOrderList& list);

    // Page images: slot index takes page pageNumber (from 1) of the file, loaded with the folder
    // of the score file; true when it loaded (or the path is empty).
    bool SetPageImage(int32_t index, const std::string& path, int32_t pageNumber, const std::string& folder);
    bool GetPageImageInfo(int32_t index, std::string& path, int32_t& pageIndex) const;
    bool HasPageImages() const { return m_pageImages.HasEntries(); }
    bool AreAllPageImagesLoaded() const { return m_pageImages.AreAllLoaded(); }
    void ClearLoadedImageSlots(std::vector<std::unique_ptr<CMonoBitmap>>& bitmaps) const {
        m_pageImages.ClearSlotsIn(bitmaps);
    }
    // A row per image slot, with the part index as value.
    void ListPageImages(std::vector<TPageImageRow>& rows) const;
    CPageImageList& GetPageImages() { return m_pageImages; }
    const CPageImageList& GetPageImages() const { return m_pageImages; }

    // A copy of the part with all its content under new ids of the target score's counter, made
    // by writing and reading it back; unlinked (no score) until the caller adds it. Null when the
    // copy does not read back.
    std::unique_ptr<CPart> CloneInto(CScore* target) const;
    // A part of one regular staff and one column, under new ids.
    void InitDefault(CScore* score);
    // The raw insertion of an empty staff, the effect of the staff insertion atom.
    CStaff* InsertStaffAt(int32_t index, uint32_t id, int32_t ossiaPosition);
    class CBarlineChunk* FindStartBarline(uint32_t id) const;
    class CLongChunkData* FindStaffChunk(uint32_t id) const;
    // Per regular staff: bit j set when voice j occurs in it.
    void GetVoiceUsageMasks(std::vector<uint16_t>& masks) const;
    // The least common multiple of the duration subdivisions of every staff, from 1.
    int64_t GetDurationLcm() const;
    void ClearPreselection();
    // Every column's marks, then every staff's spanner marks.
    void ClearMarks();
    void RefreshStaves();
    CSystem* FindColumnById(uint32_t id) const;
    CStaff* FindStaffById(uint32_t id) const;

    // Structure and undoable changes of the part as a whole (PartStructure.cpp).
    // Builds one staff and one column with its measure and its two barlines under the skeleton's ids.
    void InitStructure(const TPartSkeleton& ids);
    // The ids of the first staff, the first column, its first measure and its barlines.
    TPartSkeleton GetSkeletonIds() const;
    bool ChangeName(CUndoTransaction* transaction, const std::string& name);
    bool ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value);
    bool ChangePageTemplates(CUndoTransaction* transaction, const CPageTemplates& templates);
    // Deletes the part from its score so that undo gives it back whole, under the same ids: with a
    // recording transaction its content and settings go first through their atoms, down to the
    // skeleton. The part is gone afterwards.
    bool DeleteUndoable(CUndoTransaction* transaction);

    // Hands its arguments to the manager's PasteColumns.
    void PasteColumns(CSystemManager* target, int32_t position, CUndoTransaction* transaction,
                      CPasteAssociationsMap* map, TCopyOptions& options);
    // Brings the bracket groups of the staves back into a consistent state after staves came or went.
    void ReapplyBracketing(CUndoTransaction* transaction);

    // A new staff at the index with a measure in every column, all hidden (the caller shows the
    // ones it wants), in one undo step.
    // With a source staff the new measures take its measures' parameters and its first clef.
    CStaff* InsertStaff(CUndoTransaction* transaction, int32_t index, int32_t ossiaPosition,
                        const CStaff* source = nullptr);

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
    // After the manager, so that it goes first: its pages point at the columns and measures.
    std::unique_ptr<IPartLayout> m_pPageLayout;
    // Where the next staff and column id is looked for while loading.
    size_t m_staffHint = 0;
    size_t m_columnHint = 0;
};
