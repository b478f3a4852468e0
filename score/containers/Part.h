#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/PageImageList.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/ScoreObject.h"

class CLayoutPage;
class CEnfWriter;
class IChunkCollector;
class ITextBlockMeasurer;
class CMeasure;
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
class CPart final : public CScoreObject {
public:
    static constexpr uint32_t kTag = 0x70617274;  // 'part'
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
    // The part record alone.
    void WriteRecord(CEnfWriter& writer) const;

    // A new part with an empty structure (no staff, no column).
    void InitEmpty(CScore* score);
    // After reading: sets the score and makes the manager over the document's id counter, with as
    // many empty staff and column slots as the reference lists name.
    void AttachToScore(CScore* score);
    // As AttachToScore, for a copy: no score, an explicit id counter.
    void AttachForCopy(CObjectIdCounter* idCounter);
    void AddStaffRef(uint32_t id);
    void AddColumnRef(uint32_t id);

    CScore* GetScore() { return m_pScore; }
    const CScore* GetScore() const { return m_pScore; }
    void SetScore(CScore* score) { m_pScore = score; }
    CSystemManager* GetSystemManager() { return m_pManager.get(); }
    const CSystemManager* GetSystemManager() const { return m_pManager.get(); }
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
    // The first or last laid-out page, null when there is none.
    CLayoutPage* GetFirstPage() const;
    CLayoutPage* GetLastPage() const;
    // The page's index among this part's pages, -1 when absent.
    int32_t IndexOfPage(const CLayoutPage* page) const;
    // Appends this part's pages in order (CScore::RebuildPageList).
    void CopyPageList(std::vector<CLayoutPage*>& pages) const;
    // Lays the part out through the score (CScore::UpdatePartLayout); nothing without a score.
    void UpdateLayout();

    // Joins a recognised page's part to the end of this one: page images, per-page formats, staves
    // paired (from the bottom up when asked), columns and measures moved over.
    void AppendPart(CPart* other, bool fromBottom);
    // Completes the part after recognition, in a transaction that records nothing; the corrector
    // (when given) corrects the lyric lines.
    void FinishRecognition(class ILyricCorrector* corrector = nullptr, class IProgressJob* progress = nullptr);
    // Two adjacent regular staves with templates 0 and 1 get opposite pans (and a brace in a
    // two-staff part).
    void SetupGrandStaves(CUndoTransaction* transaction);

    // Part-wide changes (PartWide.cpp). Each is one undo step of the transaction.
    // Shapes a new part of one staff and one column after a new-score description: title flags and
    // name, lines of columns, staves with the staff table's bracketing and templates, the opening
    // time signature, the staff settings, the page templates, equal columns on every line and, for
    // the grand-staff kind, opposite pans. The description's clef and key tables hold
    // CNewScoreInfo::kStaffTables staves: a staff table of more is refused (false, nothing changed),
    // as is a part without a staff or a column.
    bool ApplyNewScoreSettings(CUndoTransaction* transaction, const struct CNewScoreInfo& info,
                               const class CStaffLayoutList& staves, const CPageTemplates& templates);
    // Paddings and start margins of every measure (directly), then, when the description asks, an
    // opening clef and key signature on every staff from its tables. False, nothing changed, for a
    // part of more staves than the tables hold.
    bool ApplyStaffSettings(CUndoTransaction* transaction, const struct CNewScoreInfo& info);

    // The steps of Unify Score. Key signatures equal to the one before go / redundant clefs go.
    void NormalizeKeySignatures(CUndoTransaction* transaction, class IProgressJob* progress = nullptr);
    void RemoveUselessClefs(CUndoTransaction* transaction, class IProgressJob* progress = nullptr);
    // Every staff keeps only its opening key signature.
    void UnifyStaffKeySignatures(CUndoTransaction* transaction);
    // Every column's measures take the key signature of its first visible measure.
    void UnifyColumnKeySignatures(CUndoTransaction* transaction);
    // Only the first column's time signature stays (4/0 is given to the first column when a later
    // column has none in force).
    void UnifyTimeSignatures(CUndoTransaction* transaction);
    // Every staff keeps only its opening clef.
    void UnifyClefs(CUndoTransaction* transaction, bool parseForChanges);
    // Every other column takes the reference column's spacing, and the measures of the staves the
    // reference laid out take its reference measure's paddings, start margin and vertical value.
    void UnifyColumnLayout(CUndoTransaction* transaction, const CSystem* reference);
    struct TUnifyOptions {
        bool keySignatures = false;
        // Otherwise every column follows its topmost visible staff.
        bool keysFromFirstMeasure = false;
        bool timeSignatures = false;
        bool clefs = false;
        bool parseForChanges = false;
        bool spacing = false;
        // The column whose spacing the others take; null for the first column.
        const CSystem* spacingReference = nullptr;
    };
    // The Unify Score command's steps in order as one undo step, a progress step each (six).
    void UnifyScore(CUndoTransaction* transaction, const TUnifyOptions& options, class IProgressJob* progress = nullptr);

    // Layout values. Every column gets parameter 0, every measure the paddings (keeping its start
    // margin).
    void SetColumnDefaults(CUndoTransaction* transaction, int32_t parameter0, int32_t leftPadding, int32_t rightPadding);
    // Every measure gets the start margin, keeping its paddings.
    void SetMeasureStartMargins(CUndoTransaction* transaction, int32_t startMargin);
    // The first column's left indent; every other column none; no column a right indent.
    void SetColumnIndents(CUndoTransaction* transaction, int32_t leftIndent);
    // Every column's layout values and the page templates scale by the percentage.
    void ScaleLayout(CUndoTransaction* transaction, int32_t percent);
    // Every column in order is timed, spaced and laid out again from itself on.
    void RelayoutColumnsFrom(CUndoTransaction* transaction);
    // Groups of count columns, from the line of column first on to column last, share their line's
    // width equally; the part is laid out after each group. Needs a layout of the part.
    void EqualizeSystemWidths(CUndoTransaction* transaction, int32_t firstColumn, int32_t lastColumn, int32_t count);
    // Appends lines of columnsPerLine equal empty columns, with the last column's parameters.
    void AppendColumns(CUndoTransaction* transaction, int32_t lineCount, int32_t columnsPerLine);
    // Every column standing for a multi-measure rest of n measures becomes n columns.
    void ExpandMultiRests(CUndoTransaction* transaction);

    // Part-wide forms of staff and column operations: every staff in staff order (every column in
    // column order) runs the operation; a form that answers true does so when any staff did. The
    // selection commands clear the part's preselection afterwards.
    bool FlipPreselectedStems(CUndoTransaction* transaction);
    void SplitPreselectedVoices(CUndoTransaction* transaction);
    void ClearPreselectedVoices(CUndoTransaction* transaction);
    void DeleteSelectedColumns(CUndoTransaction* transaction);
    bool CompressVelocities(CUndoTransaction* transaction, double factor);
    bool ResetVelocities(CUndoTransaction* transaction);
    bool CompressTempi(CUndoTransaction* transaction, double factor);
    bool RemoveEmptyTempoMarks(CUndoTransaction* transaction);
    void SetHairpinVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetCrescendoVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetSlurExtension(CUndoTransaction* transaction, int32_t percent, bool on);
    void SetTrillValue(CUndoTransaction* transaction, int32_t value);
    void SetAccelerandoValues(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text);
    void SetArpeggioStyle(CUndoTransaction* transaction, int32_t style);
    void SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests);
    // A staff whose template differs from table[its template] takes that one; templates outside the
    // table stay.
    void RemapStaffTemplates(CUndoTransaction* transaction, const std::vector<int32_t>& table);
    void RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles);
    // The chunks of the tag (the preselected ones only, when asked) on every staff go to the lowest
    // vertical position any of them has; false, nothing changed, when no staff has one.
    bool AlignChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly);
    bool HasFewerThanMaxStaves() const;
    bool HasSeveralStaves() const;
    // Beam Notes: on every staff holding a preselected stem, the preselected beamed stems leave
    // their beams; unless they all made up one beam, each voice's preselected stems shorter than a
    // quarter (normal, then grace) get a new beam; beams left with at most one stem dissolve.
    void BeamSelection(CUndoTransaction* transaction);
    // Vertical alignment: a single event with preselected voices spreads them over events of their
    // own, several are joined; nothing without one.
    void AlignSelectionVertically(CUndoTransaction* transaction);
    void SwapSelectedStems(CUndoTransaction* transaction);
    void ChangeHalfBeamDirection(CUndoTransaction* transaction);
    void DeleteSelectedArticulations(CUndoTransaction* transaction);
    // One row per staff (the first kMaxStaves), one value per voice.
    using TVoiceTable = std::array<std::array<int32_t, 4>, kMaxStaves>;
    // Every voice whose entry is 0 is hidden (shown) in every measure; then the part is laid out.
    void HideVoices(CUndoTransaction* transaction, const TVoiceTable& flags, bool hidden);
    // 1 where the staff holds the voice, else 0.
    void GetVoiceUsageTable(TVoiceTable& table) const;
    void SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind);
    void SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind);

    // Column by column. The columns with a measure preselected as a whole are laid out again from
    // themselves on; true when any was.
    bool RelayoutPreselectedColumns(CUndoTransaction* transaction);
    void SetColumnSpacing(CUndoTransaction* transaction, int32_t value);
    void ShiftRecognitionPages(int32_t offset);
    bool NormalizePreselectedMeasures(CUndoTransaction* transaction);
    void UpdateMidiLengthModes();
    void ComputeVoiceTimes();
    // The clipboard's collection of the selection; answers the column count.
    int32_t CollectSelectedForCopy(IChunkCollector& collector);
    // Columns first..last (-1: the first column, the last column), one staff's measures or all
    // (staff index -1).
    void CollectForCopy(IChunkCollector& collector, int32_t staffIndex, int32_t firstColumn, int32_t lastColumn);
    void CollectMeasures(std::vector<CMeasure*>& list, int32_t staffIndex, int32_t firstColumn,
                         int32_t lastColumn) const;
    void ResetTextStyle(CUndoTransaction* transaction, int32_t style);
    void SetSelectedTextStyle(CUndoTransaction* transaction, int32_t style);
    // Texts and lyrics take their measured sizes, column by column (after loading).
    void PrepareTextMetrics(ITextBlockMeasurer& measurer);
    // Absent chunks of every column go, then the spanners no longer usable of every staff.
    void DeleteAbsentChunks(CUndoTransaction* transaction);
    // Staff by staff.
    void RehomeLongChunks(CUndoTransaction* transaction);
    // The heads of the preselected stems take the value as note parameter 4.
    void SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value);
    // Every vertical event lays its voices out anew.
    void RelayoutVoices();
    void CopyFirstVisibleMargins(CUndoTransaction* transaction);
    void MoveOpeningSignaturesToStart(CUndoTransaction* transaction);
    bool ApplyTupletToBeamPattern(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                                  int32_t normal, const std::string& text);

    // Fills the list with the part's columns in playing order.
    void BuildPlayOrder(CPlayOrderList& list);

    // Page images: slot index takes page pageNumber (from 1) of the file, loaded through the score's
    // library with the folder of the score file; true when it loaded (or the path is empty).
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
    CStaff* FindStaffById(uint32_t id);
    const CStaff* FindStaffById(uint32_t id) const;

    // Structure and undoable changes of the part as a whole (PartStructure.cpp).
    // Builds one staff and one column with its measure and its two barlines under the skeleton's ids.
    void InitStructure(const TPartSkeleton& ids);
    // The ids of the first staff, the first column, its first measure and its barlines.
    TPartSkeleton GetSkeletonIds() const;
    bool ChangeName(CUndoTransaction* transaction, const std::string& name);
    bool ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value);
    // With rescale, the columns keep their share of their lines' new widths (needs a layout of the
    // part); a progress job gets three steps.
    bool ChangePageTemplates(CUndoTransaction* transaction, const CPageTemplates& templates, bool rescale = false,
                             class IProgressJob* progress = nullptr);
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
