#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/ScoreAtomContext.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/ScoreObject.h"
#include "score/tables/DrumStyleList.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"

class CEnfReader;
class CEnfWriter;
class CETextStyleMgr;
class IProgressJob;
class CPart;
struct TPartSkeleton;
class CUndoTransaction;
struct TPageImageRow;
class CSystemTemplateList;
class CStaffLayoutList;
struct CNewScoreInfo;
struct CDocPageSetup;
struct CPageFormat;
class CObjectIdCounter;
class IPropertiesOwner;
class ILayoutServices;
class ILyricCorrector;
class IScoreImporters;
class IScoreHost;
class IPageImageLibrary;
class CMidiSyncObject;
class IMidiScorePartner;
class CPageGeometry;
class ILayoutPainter;
class IScoreMidiSync;
class IEditorQueries;
class CMonoBitmap;
class CLayoutPage;
struct TRect;

// The score of one document: its parts in order and the score-wide settings.
class CScore : public CScoreObject, public IAtomContext, public IScoreAtomContext {
public:
    CScore();
    ~CScore() override;

    // Every part's collection; never the score itself.
    void CollectInto(TObjectList& list) override;

    // Attaches the score to its document's preferences and internal settings and to the
    // object-id counter new objects draw from; either may be null.
    void AttachDocument(IPropertiesOwner* document, CObjectIdCounter* idCounter);
    // The document's preferences and internal settings; null for a score without a document.
    IPropertiesOwner* GetDocument() const { return m_pDocument; }
    CObjectIdCounter* GetIdCounter() const { return m_pIdCounter; }
    // The layout layer that spaces and lays out this score's parts; null when none is attached.
    // A newly attached layout stacks every column's voices again (Restack), since the columns
    // built without one were left unstacked.
    void AttachLayout(ILayoutServices* layout);
    ILayoutServices* GetLayout() const { return m_pLayout; }
    // The MIDI model (ScoreMidi.cpp): linked when asked and then attached to the score; nothing
    // when it is the partner already.
    void AttachMidi(CMidiSyncObject* model, bool link);
    // The MIDI partner as a model, or null.
    IMidiScorePartner* GetMidi() const;
    // Table A's entries become the model's right volumes, table B's its left ones.
    void ApplyDeviceVolumesToMidi();
    // The readers of other formats (ScoreImport.cpp); null until the application attaches them,
    // when the imports answer false.
    void AttachImporters(IScoreImporters* importers) { m_pImporters = importers; }
    IScoreImporters* GetImporters() const { return m_pImporters; }
    // The document's services (its page-image library); null for a score without a host.
    void AttachHost(IScoreHost* host) { m_pHost = host; }
    IScoreHost* GetHost() const { return m_pHost; }
    // The host's library, or null.
    IPageImageLibrary* GetPageImageLibrary() const;
    // Imports a NIFF (MusicXML) file into this score outside the undo history, has the texts
    // measured and, on success, lays every part out twice.
    bool ImportNiff(const std::string& source);
    bool ImportMusicXml(const std::string& path, IProgressJob* job);
    // 3 lays every part out on one line of one page; 1 when made.
    int32_t GetLayoutMode() const { return m_layoutMode; }
    // Stores the mode and lays every part out again.
    void SetLayoutMode(int32_t mode);
    // Lays the part (every part for null) out through the layout services, then advances the
    // layout generation; views compare the generation they saw to notice a new layout.
    void UpdatePartLayout(CPart* part);
    uint32_t GetLayoutGeneration() const { return m_layoutGeneration; }
    // One more, skipping 0.
    void AdvanceLayoutGeneration();
    // The laid-out pages of all parts in print order, gathered again after every part layout and
    // every change of the part vector; each page knows its index here. Advances the generation.
    void RebuildPageList();
    const std::vector<CLayoutPage*>& GetPageList() const { return m_pageList; }
    int32_t GetPageListCount() const { return static_cast<int32_t>(m_pageList.size()); }
    // Page n of the list, or null.
    CLayoutPage* GetPageFromList(int32_t n) const;
    // The page's index in the list, -1 when absent.
    int32_t IndexOfPage(const CLayoutPage* page) const;
    // Every page of the list lays its lines out again.
    void RelayoutAllPageLines();
    // A score is its own context for atoms acting on it.
    CScore* GetAtomScore() override { return this; }

    // Loads a whole score file: the header, then ReadObjects inside the progress job when one is
    // given (its text names the file). A magic other than "ENF " or "EMNF" is refused without a
    // message; a version newer than the one written shows "Incorrect file version" and is refused.
    // After a load, warning (when given) lists the values that were out of range and were clamped,
    // one a line after a heading; it is empty when there were none.
    bool LoadFromStream(CEnfReader& reader, std::string* error = nullptr, IProgressJob* job = nullptr,
                        std::string* warning = nullptr);
    // The file header, the score record and the records of every part (or of the selected ones).
    void Save(CEnfWriter& writer, bool selectedOnly) const;
    // The file header and the score record: what Save writes before the parts.
    void WriteHead(CEnfWriter& writer, bool selectedOnly) const;

    // Loads everything after the file header: the score record and the object stream, then places
    // the parts, resolves references, gives every object a new id from the document's counter,
    // runs the after-load steps and removes objects that cannot stand. False, with a description
    // in error when given, when the data is damaged beyond reading; the score then holds no part.
    bool ReadObjects(CEnfReader& reader, std::string* error = nullptr, IProgressJob* job = nullptr);
    // The score record's fields after the part ids. A file before version 576 keeps one drum kit
    // here, which goes into kit 5 of the given kits.
    void ReadFields(CEnfReader& reader, TDrumKitMaps* oldDrumKits = nullptr);
    void WriteFields(CEnfWriter& writer) const;
    // The document's palette settings as the score record carries them.
    const std::vector<uint8_t>& GetPaletteBytes() const { return m_palette; }
    void SetPaletteBytes(std::vector<uint8_t> bytes) { m_palette = std::move(bytes); }

    int32_t GetPartCount() const { return static_cast<int32_t>(m_parts.size()); }
    CPart* GetPart(int32_t index);
    const CPart* GetPart(int32_t index) const;
    void AppendPart(std::unique_ptr<CPart> part);
    // Takes the part at the index out of the score and hands it over; null outside the parts.
    std::unique_ptr<CPart> TakePartAt(int32_t index);
    // A new score for the document holding a copy of the part, or of every part, with this score's
    // settings; the copy of the auto-drum part plays the drums.
    std::unique_ptr<CScore> Clone(IPropertiesOwner* document, CObjectIdCounter* idCounter,
                                  const CPart* only = nullptr) const;
    CPart* FindPartById(uint32_t id) const;
    int32_t IndexOfPart(const CPart* part) const;
    // Every part stores its index in the part vector.
    void RenumberParts();

    // The links the model keeps both ways, walked over the whole score: parts, columns and their
    // barlines, jumps and time signatures, staves and their measures, spanners and their anchors,
    // chunks, voices and heads, key and clef user lists, and that no two objects share an id. The
    // first link that does not hold, described; empty when all hold.
    std::string FindBrokenInvariant() const;
    // Stops the program, naming the broken link, in builds with the invariant checks (QV_ASSERT);
    // does nothing in others.
    void CheckInvariants() const;
    CPart* GetAutoDrumPart() const { return m_pAutoDrumPart; }
    // A part skeleton under the ids at the index (PartStructure.cpp); null when the part id is taken.
    CPart* InsertPart(int32_t index, const TPartSkeleton& ids);
    // Takes the part at the index out of the score and deletes it; false outside the parts.
    bool DeletePart(int32_t index);

    void RelinkStaffState();
    void ComputeVoiceTimes();

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetSubtitle() const { return m_subtitle; }
    void SetTitle(const std::string& title) { m_title = title; }
    void SetSubtitle(const std::string& subtitle) { m_subtitle = subtitle; }
    void SetDefaultTempo(int32_t noteValue, int32_t dots, int32_t beatsPerMinute);
    // Right (table A) and left (table B) volume of each MIDI output device.
    static constexpr int kDeviceCount = 32;
    uint16_t GetDeviceVolume(int table, int device) const;
    const CInstrumentTemplateTable& GetInstrumentTemplates() const { return m_instrumentTemplates; }
    void SetInstrumentTemplates(const CInstrumentTemplateTable& table) { m_instrumentTemplates = table; }
    const CETextStyleMgr& GetTextStyles() const { return m_textStyles; }
    CETextStyleMgr& GetTextStyles() { return m_textStyles; }
    const CDrumStyleList& GetDrumStyles() const { return m_drumStyles; }
    CDrumStyleList& GetDrumStyles() { return m_drumStyles; }
    // The automatic drum track: its styles and the part that plays it (null: none).
    void SetAutoDrums(const CDrumStyleList& styles, CPart* part);
    void GetTempoParams(int32_t& noteValue, int32_t& dots, int32_t& beatsPerMinute) const;
    // Quarter notes a minute of the default tempo: a half note at 60 is 120.
    int32_t GetQuarterTempo() const;
    // The MIDI model's view of this score's edits (installed by the model, not owned) and the switch
    // that lets them through: off until the model attaches, off while MIDI edits are written back.
    IScoreMidiSync* GetMidiSync() const { return m_midiSync; }
    void SetMidiSync(IScoreMidiSync* sync) { m_midiSync = sync; }
    bool IsMidiSyncEnabled() const { return m_midiSyncEnabled; }
    void EnableMidiSync(bool enabled) { m_midiSyncEnabled = enabled; }
    // The default tempo as one undo step.
    void ChangeDefaultTempo(CUndoTransaction* transaction, int32_t noteValue, int32_t dots, int32_t beatsPerMinute);
    // A first column in 2/2 (or 2 over an unset beat) makes the default tempo a half note at 60.
    void ApplyCutTimeTempo(CUndoTransaction* transaction);
    // Recorded when the transaction records, else set at once.
    bool ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value);
    // The instrument templates and text styles of the other score.
    void CopySettingsFrom(const CScore& other);
    // The first part that is selected, or null.
    CPart* GetFirstSelectedPart() const;
    // Commits every part's preselection and counts the parts then selected.
    int32_t CountSelectedParts();
    // Index 0 is the score flag; every other index answers 0 and is ignored.
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);

    void SetTextStyles(const CETextStyleMgr& styles) { m_textStyles = styles; }

    // New scores (ScoreTemplates.cpp). Fills this empty score, attached to its document, from the
    // template of the description (a score file under "Templates/") or, for the custom template,
    // with one part shaped by the description. False when no template is found or it cannot load.
    bool CreateFromTemplate(const CPageFormat& format, CNewScoreInfo& info, CStaffLayoutList& layout,
                            const CDocPageSetup& setup, const CSystemTemplateList& library);
    // The instrument templates of the user's file, else of the installed one; the score's own stay
    // when neither loads.
    void LoadDefaultInstrumentTemplates();
    // Inserts a new part at the index, shaped by the description; the transaction gives the ids.
    CPart* CreatePartFromDescription(int32_t index, CUndoTransaction* transaction, const CPageFormat& format,
                                     const CNewScoreInfo& info, const CStaffLayoutList& layout,
                                     const CDocPageSetup& setup);
    // Every part's default page formats become the setup's, a progress step per part.
    void ApplyPageSetup(CUndoTransaction* transaction, const CDocPageSetup& setup, IProgressJob* progress = nullptr);
    // Inserts a part at the index (appended past the end) and renumbers the parts.
    CPart* InsertPartAt(int32_t index, std::unique_ptr<CPart> part);

    // Parts and settings through the undo history (ScoreParts.cpp). A part skeleton under six new
    // ids at the index, one step; the part, or null without ids.
    CPart* InsertPartUndoable(CUndoTransaction* transaction, int32_t index);
    // The part strips itself and goes in one step; then the parts are renumbered and laid out.
    bool DeletePartUndoable(CPart* part, CUndoTransaction* transaction);
    // The target receives every instrument template (text style) of this score it lacks;
    // map[i] (map[i] for style i) is the index in the target's table afterwards.
    void ChangeInstrumentTemplates(CScore* target, CUndoTransaction* transaction, std::vector<int>& map) const;
    void ChangeTextStyles(CScore* target, CUndoTransaction* transaction, std::map<int, int>& map) const;
    // Takes the first part of a recognised page's score: its text styles from the sixth on become
    // this score's recognition styles of the same height and slant, then the part is appended
    // (newPart, or a score without parts) or joined to the last part (CPart::AppendPart with
    // fromBottom). The page's score is left without parts.
    void MergePageScore(CScore& page, bool newPart, bool fromBottom);

    // Score-wide operations (ScoreWide.cpp): each runs one operation on every part in order; those
    // of a command open one step of the transaction named by the command's string and close it, so
    // that the whole change is one undo step.
    void UpdateMeasureNumbers();
    void SyncMultiRestsToMidi();
    void RefreshAllMeasures();
    // Deletes every tempo mark whose shown flag is clear; true when any went.
    bool DeleteHiddenTempoMarks(CUndoTransaction* transaction);
    // Every hairpin (crescendo word) of the kind, 1 or 2, gets the start and end velocities.
    void SetHairpinProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind);
    void SetCrescendoWordProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind);
    // Every slur gets the duration extension.
    void SetSlurProperties(CUndoTransaction* transaction, int32_t percent, bool on);
    void SetAccelerandoProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind);
    // Every dynamic mark of the kind gets the velocity; every tempo word of the kind the tempo.
    void SetDynamicSymbolProperties(CUndoTransaction* transaction, int32_t volume, int32_t kind);
    void SetTempoProperties(CUndoTransaction* transaction, int32_t tempo, int32_t kind);
    // Text styles from the sixth on scale their height by percent / 100, then every part scales its
    // layout values.
    void ScaleLayout(CUndoTransaction* transaction, int32_t percent);
    // Page images of the parts.
    void SetPageImage(int32_t partIndex, int32_t slot, const std::string& path, int32_t pageNumber,
                      const std::string& folder);
    bool HasPageImages() const;
    bool AreAllPageImagesLoaded() const;
    void ListPageImages(std::vector<TPageImageRow>& rows) const;
    // The columns whose measures end up all hidden after their selected content went are deleted;
    // when that would take the last column, the part is cut down to one empty column instead.
    void DeleteSelectedColumns(CUndoTransaction* transaction);
    // Ossia staves without an ossia segment are deleted.
    void DeleteEmptyOssiaStaves(CUndoTransaction* transaction);
    // Velocities (metronome tempi) drawn toward their middle by the factor; true when any changed.
    bool ChangeVelocity(CUndoTransaction* transaction, double factor);
    // Every vertical event whose mean velocity is not 85 plays at 85; true when any changed.
    bool ResetVelocity(CUndoTransaction* transaction);
    bool ScaleTempoMarks(CUndoTransaction* transaction, double factor);
    // Every trill gets the value.
    void SetTrillProperties(CUndoTransaction* transaction, int32_t value);
    // Every arpeggio of a vertical event takes the style.
    void SetArpeggioStyle(CUndoTransaction* transaction, int32_t style);
    // The stems (with stems) and rests (with rests) of every vertical event take the parameter.
    void SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests);
    // Every tuplet gets the counts and text.
    void SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text);
    // Tuplets over the beam groups of the rhythm pattern, staff by staff.
    void ConvertVerticalEvents(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                               int32_t normal, const std::string& text);
    // Part by part, the chunks of the tag (only preselected ones with the flag) move to the lowest
    // vertical position any of them has in the part; true when any part had such a chunk.
    bool ApplyToChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly);
    // Texts of the style set their text again (after the style changed).
    void RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style);
    // Preselected texts of another style take the style.
    void SetTextStyleOfSelectedTexts(CUndoTransaction* transaction, int32_t style);
    // Texts of the style, in every part, take style 0 (the style is being deleted).
    // Texts of style k take style styles[k] in every part (styles not listed stay).
    void RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles);
    // Every vertical event lays its voices out again (after the document preferences changed).
    void RefreshVerticalEvents();
    // The measures of regular staves are beamed anew; true when there was any such measure.
    bool ApplyAutoBeams(CUndoTransaction* transaction);
    // Every column computes its voice times and is spaced and laid out again from itself on; with
    // preselectedOnly only the columns with a preselected measure. True when any column was.
    bool ApplyAutoSpace(bool preselectedOnly);
    // Hidden measures before a staff's first visible one take its margins.
    void CopyFirstVisibleMargins(CUndoTransaction* transaction);
    // The layout finishes the lines of every page.
    void FinishPageLines(CUndoTransaction* transaction);
    // Drawing through the layout: every page meeting the clip rectangle, and the page images of
    // as many parts as the cache has entries (one bitmap slot per page image of a part).
    void DrawPages(ILayoutPainter* painter, const TRect& clip, const IEditorQueries* editor = nullptr);
    // Every part's pages in order into the painter's tables, which it then completes.
    void RegisterPagesWithPainter(CPageGeometry& painter) const;
    // The laid-out pages of all parts.
    int32_t GetLaidOutPageCount() const;
    void DrawPageImages(ILayoutPainter* painter, const TRect& clip,
                        std::vector<std::vector<std::unique_ptr<CMonoBitmap>>>& cache);
    // After every recognised page is merged: each part is completed, voice times and layout
    // follow, then the page lines, clefs, margins, cut-time tempo and chord heights are settled
    // outside the undo history.
    void FinishRecognizedScore(ILyricCorrector* corrector, IProgressJob* progress);
    // One step: every part's staves remove their redundant clefs, a progress step per part.
    void RemoveUselessClefs(CUndoTransaction* transaction, IProgressJob* progress = nullptr);

private:
    void ClearParts();
    bool ReadObjectsInRange(CEnfReader& reader, std::string* error, IProgressJob* job);

    IPropertiesOwner* m_pDocument = nullptr;
    CObjectIdCounter* m_pIdCounter = nullptr;
    ILayoutServices* m_pLayout = nullptr;
    IScoreImporters* m_pImporters = nullptr;
    IScoreHost* m_pHost = nullptr;
    int32_t m_layoutMode = 1;
    uint32_t m_layoutGeneration = 1;
    CPart* m_pAutoDrumPart = nullptr;
    IScoreMidiSync* m_midiSync = nullptr;
    bool m_midiSyncEnabled = false;
    uint32_t m_autoDrumPartId = 0;
    std::vector<std::unique_ptr<CPart>> m_parts;
    // Not owned: the parts' pages, rebuilt whenever they change.
    std::vector<CLayoutPage*> m_pageList;
    int32_t m_tempoNoteValue = 4;
    int32_t m_tempoDots = 0;
    int32_t m_tempoBeatsPerMinute = 120;
    std::string m_title;
    std::string m_subtitle;
    uint8_t m_scoreFlag = 0;
    std::array<uint16_t, kDeviceCount> m_deviceVolumesA;
    std::array<uint16_t, kDeviceCount> m_deviceVolumesB;
    CInstrumentTemplateTable m_instrumentTemplates;
    CETextStyleMgr m_textStyles;
    CDrumStyleList m_drumStyles;
    // The document's palette settings, held as the bytes the current version writes until the
    // document keeps them.
    std::vector<uint8_t> m_palette;
};
