#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <span>
#include <vector>

#include "score/containers/Deletion.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/HeldList.h"
#include "score/containers/ScoreObject.h"

class CObjectIdCounter;
class CClefChunk;
class CDynaSymbolChunk;
class CKeySignatureChunk;
class CLongPedalStepChunk;
class CPedalChunk;
class CMetaEvChunk;
class CPasteAssociationsMap;
class IProgressJob;
struct TCopyOptions;
class CEnfWriter;
class CInstrumentTemplateTable;
class CUndoTransaction;
class IMidiTrackPartner;
class ILyricCorrector;
class IProgressJob;
class CLongChunkData;
class CLongChunkEnd;
class CTupletChunkData;
class CMeasure;
class CNoteChunk;
class CDurationChunk;
class CMeasureChunk;
class CVerticalEventChunk;
struct TPitchGroupRecord;
class CPart;
class CSystemManager;
class CUndoTransaction;

// What a staff keeps of the MIDI instrument of one of its voices: the fields of the voice block of
// its record. 255 as program and 100 as transposition follow the staff's instrument template.
struct TVoiceInstrument {
    static constexpr uint8_t kFollowProgram = 255;
    static constexpr int32_t kFollowTransposition = 100;

    uint32_t device = 0;
    uint8_t channel = 0;
    uint8_t nativeSound = 0;
    int32_t transposition = kFollowTransposition;
    uint8_t program = kFollowProgram;
    // Volume and pan are stored only when they were set explicitly.
    bool volumeSet = false;
    uint8_t volume = 100;
    bool panSet = false;
    uint8_t pan = 64;
    uint8_t mute = 0;
    uint8_t solo = 0;

    bool operator==(const TVoiceInstrument&) const = default;
};

// One staff of a part: the strand that runs through every measure column. The measures belong to
// the columns; the staff refers to its measure in each column, in column order.
class CStaff final : public CScoreObject {
public:
    static constexpr uint32_t kTag = 0x73746166;  // 'staf'
    static constexpr int32_t kNotFound = 0x7FFFFFFF;
    static constexpr int32_t kVoiceCount = 4;
    // Reference lists while loading: the part, the measures in column order, the spanner data.
    static constexpr size_t kRefPart = 0;
    static constexpr size_t kRefMeasures = 1;
    static constexpr size_t kRefSpanners = 2;
    // Versions of the staff record: voice blocks from 521, volume, pan, mute and solo from 527, the
    // presence byte of volume and pan from 530.
    static constexpr uint16_t kVersionVoiceBlocks = 521;
    static constexpr uint16_t kVersionVoiceMixer = 527;
    static constexpr uint16_t kVersionVoicePresence = 530;

    explicit CStaff(uint32_t id);
    ~CStaff() override;

    // Places the staff in a part: manager, staff index and one empty measure slot per column.
    void Init(CSystemManager* manager, int32_t staffIndex, int32_t columnCount);

    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void CollectInto(TObjectList& list) override;
    // The body of the 'staf' record; older versions leave the voices and drum kits at their
    // defaults (the drum kits of a file before 576 are given by the score record afterwards).
    void Read(CEnfReader& reader) override;
    // A measure takes the first slot of its id in the staff's measure list.
    void ResolveLink(CScoreObject* object) override;
    // Relinks the key signatures, then the clef chain when the staff is ready.
    void AfterLoad() override;
    // The 'staf' record in the current version.
    void Write(CEnfWriter& writer, bool selectedOnly) const;
    // The two halves of Write: the staff's own record, then the records of its spanner data.
    void WriteOwnRecord(CEnfWriter& writer, bool selectedOnly) const;
    void WriteSpannerRecords(CEnfWriter& writer, bool selectedOnly) const;
    // Reference lists without a record (the converter of old files).
    void PrepareRefLists();
    void SetPartRef(uint32_t id);
    void AddMeasureRef(uint32_t id);

    CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
    CPart* GetPart();
    const CPart* GetPart() const;
    CObjectIdCounter* GetIdCounter() const;

    // Position in the part's staff vector; kNotFound when the staff is in no part.
    int32_t GetIndex() const;
    int32_t GetStoredIndex() const { return m_staffIndex; }
    void SetIndex(int32_t index) { m_staffIndex = index; }
    // Index among the regular staves; -1 for an ossia staff.
    int32_t GetRegularIndex() const;

    int32_t GetOssiaPosition() const { return m_ossiaPosition; }
    void SetOssiaPosition(int32_t position) { m_ossiaPosition = position; }
    bool IsOssia() const { return m_ossiaPosition != 0; }

    const std::string& GetRawName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetRawAbbreviation() const { return m_abbreviation; }
    void SetAbbreviation(const std::string& abbreviation) { m_abbreviation = abbreviation; }
    // The instrument index of a staff that follows no template of the table.
    static constexpr int32_t kNoInstrument = -1;
    int32_t GetInstrumentIndex() const { return m_instrumentIndex; }
    void SetInstrumentIndex(int32_t index) { m_instrumentIndex = index; }
    uint32_t GetBracketing() const { return m_bracketing; }
    void SetBracketing(uint32_t flags) { m_bracketing = flags; }
    const TDrumKitMaps& GetDrumKits() const { return m_drumKits; }
    void SetDrumKits(const TDrumKitMaps& kits) { m_drumKits = kits; }
    // Places the drum keys in use (256 flags, by key) on a kit of the staff's drum maps and answers
    // its number, the staff-line count (1 to 5) that shows it.
    int32_t LayOutDrumLines(const uint8_t used[256]);
    // MIDI program of a voice (0..3); kStaffProgram when the voice plays the staff's own program.
    static constexpr uint8_t kStaffProgram = TVoiceInstrument::kFollowProgram;
    uint8_t GetVoiceProgram(int32_t voice) const {
        return voice >= 0 && voice < kVoiceCount ? m_voices[voice].program : kStaffProgram;
    }
    void SetVoiceProgram(int32_t voice, uint8_t program) {
        if (voice >= 0 && voice < kVoiceCount) m_voices[voice].program = program;
    }
    bool VoiceFollowsStaffProgram(int32_t voice) const { return GetVoiceProgram(voice) == kStaffProgram; }
    // The instrument of a voice (0..3); voices outside answer a default instrument.
    const TVoiceInstrument& GetVoiceInstrument(int32_t voice) const;
    void SetVoiceInstrument(int32_t voice, const TVoiceInstrument& instrument);

    // Name and abbreviation as shown: an ossia staff's fixed name, else the own text, else the
    // instrument template's.
    std::string GetName() const;
    std::string GetAbbreviation() const;
    // The abbreviation a label or an exported part shows: the own one, or the template's only when
    // the name also follows the template; a staff named by its own text never borrows another
    // instrument's abbreviation.
    std::string GetLabelAbbreviation() const;
    const CInstrumentTemplateTable* GetInstrumentTemplateTable() const;

    // Undoable changes: recorded when the transaction records, else applied at once.
    void ChangeNameAndAbbreviation(CUndoTransaction* transaction, const std::string& name,
                                   const std::string& abbreviation);
    void ApplyTemplate(CUndoTransaction* transaction, int32_t instrumentIndex);
    void ChangeBracketing(CUndoTransaction* transaction, uint32_t flags);
    // The first 'meta' chunk of meta type 3 (track name) in column order, or null.
    CMetaEvChunk* FindTrackNameEvent() const;
    // Keeps one track name event, at the start of the first measure, equal to the displayed name
    // (none in an ossia staff); undoable with a transaction. The event names the staff's MIDI
    // track: without a MIDI partner nothing is done.
    void SyncTrackNameEvent(CUndoTransaction* transaction);
    // Copies this staff into the target staff through the transaction: its measures column by
    // column from the start column on (target columns made where missing), then its spanners
    // shifted by the position shift, its voice instruments and, unless spannersOnly, its
    // bracketing, template, name and abbreviation. The map records this staff -> target.
    // Without options every flag counts as clear.
    virtual void CopyFrom(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                          const TCopyOptions* options, IProgressJob* job, int32_t startColumn,
                          int32_t positionShift, bool spannersOnly);
    // Deletes the staff in one undo step, a regular staff's ossia staves first: spanners, measures
    // and settings go through their atoms so that undo gives the staff back whole. The manager's
    // hold on the staff is handed to the caller.
    TDeletion Delete(CUndoTransaction* transaction);
    // Records the settings of a new staff, so that the undo of a removal gives back these ones.
    void RecordSettingsForRemoval(CUndoTransaction* transaction);
    // The first measure's start clef is a percussion (tablature) clef.
    bool IsPercussionStaff() const;
    bool IsTablatureStaff() const;
    // Kind conversions (StaffConversions.cpp), each one undo step that rewrites the opening clef, the
    // line counts and margins of every measure and the notation of the vertical events.
    // Back to five lines with a treble clef (a bass clef for a tablature of fewer than six lines).
    void ConvertToRegular(CUndoTransaction* transaction, IProgressJob* job);
    // Nothing when the staff is a percussion staff already.
    void ConvertToPercussion(CUndoTransaction* transaction, IProgressJob* job);
    // One line per string; pitches (or null) gives the open strings from the highest down. Fewer
    // than two strings are refused (false).
    bool ConvertToTablature(CUndoTransaction* transaction, int32_t strings, const int32_t* pitches,
                            bool alsoFromTablature, IProgressJob* job);
    // Instrument templates of a tablature staff: the guitar's for six strings, the electric bass's
    // for any other count (the default tuning of those is the guitar's an octave down).
    static constexpr int32_t kGuitarTemplate = 140;
    static constexpr int32_t kBassGuitarTemplate = 142;
    static int32_t TablatureTemplate(int32_t strings);
    // Over the measures of columns first to last (held to the staff's measures), each through its
    // undo atoms: the staff space (measure parameter 2); the hidden measures shown again; the line
    // count, bottom-line position and hidden-line mask (parameters 4, 5 and 6).
    void SetLineSpacing(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t spacing);
    void ShowMeasures(CUndoTransaction* transaction, int32_t first, int32_t last);
    void SetLineLayout(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t lines, int32_t bottomLine,
                       int32_t hiddenLines);
    // A percussion or tablature staff becomes a regular one; a regular staff gets back five lines
    // where a measure has others, and keeps its clefs.
    void RebuildClefs(CUndoTransaction* transaction, IProgressJob* job);
    // The key (clef) of the first visible measure becomes the only one, at the start.
    void ResetToOpeningKey(CUndoTransaction* transaction);
    void ResetToOpeningClef(CUndoTransaction* transaction, bool flagged);
    // A staff whose first measure is hidden takes the clef and key of the hidden measures after it
    // into the first measure.
    void MoveOpeningSignaturesToStart(CUndoTransaction* transaction);
    void DeleteClefChunks(CUndoTransaction* transaction);
    // With the spanner anchors and segments among the clef chunks.
    void DeleteClefChunksFlagged(CUndoTransaction* transaction);
    void DeleteKeySignatures(CUndoTransaction* transaction);
    // A clef of the kind at the start of the first measure, under a new id.
    CClefChunk* InsertOpeningClef(CUndoTransaction* transaction, int32_t kind);
    // Takes over the other staff's measures (after its own) and its spanner data.
    void AppendStaff(CStaff* other);
    // One step: a pan controller at the start of the first measure for each of the four voices.
    void SetVoicesPan(CUndoTransaction* transaction, int32_t pan);
    // One named undo step.
    void ChangeDrumSet(CUndoTransaction* transaction, const TDrumKitMaps& kits);
    // A program equal to the template's makes the voice follow the staff.
    void ChangeVoiceInstrument(CUndoTransaction* transaction, int32_t voice, uint8_t program);

    // Ossia staves directly above (position 1) or below (position 2) this regular staff; -1 for
    // an ossia staff.
    int32_t CountOssiaAbove() const;
    int32_t CountOssiaBelow() const;
    // Ossia n above (0 the topmost) or below (0 the nearest); null outside.
    CStaff* GetOssiaAbove(int32_t n) const;
    CStaff* GetOssiaBelow(int32_t n) const;
    // The existing ossia n, or for n equal to the count a new one made through the transaction
    // with the margins of the model staff's first measure; null for an ossia staff or an n past
    // the count.
    CStaff* GetOrCreateOssiaAbove(CUndoTransaction* transaction, int32_t n, const CStaff* model);
    CStaff* GetOrCreateOssiaBelow(CUndoTransaction* transaction, int32_t n, const CStaff* model);
    // Each measure takes the transposition shift of the source's measure in its column.
    void TakeTranspositionShiftsFrom(const CStaff& source, CUndoTransaction* transaction);

    // The MIDI track partnered with the staff, or null.
    IMidiTrackPartner* GetMidiTrack() const;

    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }

    CStaff* GetNextStaff() const;
    CStaff* GetPreviousStaff() const;
    // True when both staves lie in one brace group (flags 0x100 member, 0x200 first, 0x400 last);
    // a member staff is in its own group.
    bool IsInSameGroup(const CStaff* other) const;
    // True when this staff continues the brace group of the staff above it.
    bool ContinuesGroupAbove() const;
    // The indices of the first and last staff of this staff's brace group; false when it is in none.
    bool GetGroupRange(int32_t& first, int32_t& last) const;

    // The measure of the staff in column i, null outside the columns or while not yet supplied.
    CMeasure* GetMeasure(int32_t column);
    const CMeasure* GetMeasure(int32_t column) const;
    // Stores the measure at column i (the vector grows when needed) and makes this its staff.
    void SetMeasure(int32_t column, CMeasure* measure);
    // Makes this the measure's staff and inserts it at column i (appended past the end).
    void InsertMeasureAt(int32_t column, CMeasure* measure);
    CMeasure* FindMeasureById(uint32_t id) const;
    // The column index of the measure; -1 when the staff does not hold it.
    int32_t FindMeasureIndex(const CMeasure* measure) const;
    // The measure after the given one (the first one for null); null after the last.
    CMeasure* GetNextMeasure(const CMeasure* measure);
    const CMeasure* GetNextMeasure(const CMeasure* measure) const;
    // Returns the measure at i and clears its slot; unless keepSlot, empty slots are then dropped.
    CMeasure* TakeMeasureAt(int32_t column, bool keepSlot);
    int32_t GetMeasureCount() const { return static_cast<int32_t>(m_measures.size()); }
    std::vector<CMeasure*>& GetMeasures() { return m_measures; }
    // A const staff shows its measures const.
    std::span<const CMeasure* const> GetMeasures() const { return m_measures; }

    // Every measure without a key signature of its own takes the one in force before it; the keys
    // written in the staff are chained in column order; then every measure re-applies its clef and
    // key.
    void LinkKeySignatures();
    // LinkKeySignatures after the key written in the measure was inserted, changed or deleted: only
    // the measures from it up to the next key written are chained again and re-apply their keys.
    void LinkKeySignaturesFrom(CMeasure* measure);
    // A staff filled from left to right, as an import fills it, holds back the key links of the
    // measures it has not reached: from the measure at `limit` on, a key change links none, and
    // each takes the key in force as the limit moves past it. A key change then costs the measures
    // since the last one, not the rest of the staff. kAllKeyLinks links every measure and ends the hold.
    static constexpr size_t kAllKeyLinks = SIZE_MAX;
    void HoldKeyLinksFrom(size_t limit);
    size_t GetKeyLinkLimit() const { return m_keyLinkLimit; }
    void UpdateClefsAndAccidentals();
    void RefreshIfReady();
    // RefreshIfReady after the clef was inserted into, changed in or taken out of the measure: the
    // measures from it on are linked again up to the first one whose start clef stands.
    void RefreshClefsFrom(CMeasure* measure, const CClefChunk* clef);
    // LinkKeySignatures and RefreshIfReady in one pass over the measures: a ready staff re-applies
    // clefs and keys only while it chains its measures.
    void RelinkKeysAndClefs();
    // Gives every measure the dynamics mark in force at its start and at its end.
    void RelinkDynamics();
    // RelinkDynamics after a mark was inserted into or taken out of the measure: the measures from
    // it on are linked again up to the first one whose start mark stands.
    void RelinkDynamicsFrom(CMeasure* measure);
    // Brings the proxies of every pedal mark of the staff up to date.
    void UpdatePedalProxies();
    // Hands every measure the end clef of the previous one (ready staves only); answers the last
    // end clef.
    CClefChunk* ChainMeasures();

    // What RelinkKeysAndClefs, RelinkDynamics and UpdatePedalProxies carry from one measure of the
    // staff to the next.
    struct TRelinkState {
        CKeySignatureChunk* key = nullptr;
        CKeySignatureChunk* lastWrittenKey = nullptr;
        CClefChunk* clef = nullptr;
        CDynaSymbolChunk* dynamics = nullptr;
        std::vector<CPedalChunk*> pedalMarks;
        std::vector<CLongPedalStepChunk*> pedalSteps;
    };
    // RelinkKeysAndClefs, then RelinkDynamics and UpdatePedalProxies, one measure at a time: a walk
    // over many staves hands each staff its measures in the staff's order, then finishes each.
    void RelinkMeasure(CMeasure& measure, TRelinkState& state);
    void FinishRelink(TRelinkState& state);

    // Spanner list (StaffSpanners.cpp): the spanner data of the staff, owned by it.
    const std::vector<std::unique_ptr<CLongChunkData>>& GetLongChunks() const { return m_longChunks; }
    CLongChunkData* FindChunkById(uint32_t id) const;
    // Takes the spanner into the list and makes this its staff.
    CLongChunkData* AddLongChunk(std::unique_ptr<CLongChunkData> data);
    // As AddLongChunk, at the index in the list (at its end when the index lies past it).
    CLongChunkData* InsertLongChunk(std::unique_ptr<CLongChunkData> data, size_t index);
    // The spanner's index in the list; -1 when the staff does not hold it.
    int32_t IndexOfLongChunk(const CLongChunkData* data) const;
    // A loaded spanner that names this staff joins the list once.
    bool AdoptLongChunk(CLongChunkData* data);
    // Hands the spanner out of the list; null when the staff does not hold it.
    std::unique_ptr<CLongChunkData> TakeLongChunk(CLongChunkData* data);
    // Deletes the spanners from the last; each leaves the list before it goes, whatever staff it names.
    void DeleteLongChunks();
    // Indexes the listed spanners by id again, once they were numbered anew.
    void ReindexLongChunks();
    // The staff holds the key signatures whose first user is one of its measures; the measures
    // are their users.
    CKeySignatureChunk* AdoptKeySignature(std::unique_ptr<CKeySignatureChunk> key);
    // Hands a key of the staff's back; null when the staff does not hold it.
    [[nodiscard]] std::unique_ptr<CKeySignatureChunk> TakeKeySignature(const CKeySignatureChunk* key);
    // Before a part's columns go from the first on: the keys and their users are turned round, so
    // that each measure leaves its key from the end of the users and each key its staff from the
    // end of the list as they go.
    void ReverseKeysForTeardown();
    const std::vector<std::unique_ptr<CKeySignatureChunk>>& GetKeySignatures() const {
        return m_keySignatures.Items();
    }
    void RebuildLongChunks();
    // One spanner's segments made again (a new one between notes already placed), not the staff's
    // others: each of them stays as it was laid out.
    void RebuildLongChunk(CLongChunkData* data);
    void UpdateLongChunkLayout();
    void ClearLongChunkMarks();
    // Rebuilds every spanner and deletes those that are not complete.
    void RecomputeLongChunks(CUndoTransaction* transaction);
    void RehomeLongChunks(CUndoTransaction* transaction);
    void DeleteInvalidLongChunks(CUndoTransaction* transaction);
    void DeleteAllLongChunks(CUndoTransaction* transaction);
    // Staff-wide passes (StaffPasses.cpp). Stems: each preselected stem in time order.
    bool FlipPreselectedStems(CUndoTransaction* transaction);
    // Each preselected chord of an even number of heads is split into two voices.
    void AdjustPreselectedStems(CUndoTransaction* transaction);
    void ClearPreselectedVoices(CUndoTransaction* transaction);
    // Hairpins ('dyn-') and crescendo words ('cre-') of kind 1 or 2; another kind changes nothing.
    void SetHairpinVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetCrescendoVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetSlurExtension(CUndoTransaction* transaction, int32_t percent, bool on);
    void SetAccelerandoValues(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetTrillValue(CUndoTransaction* transaction, int32_t value);
    // Every measure lays its voices out again (after a recognized part is completed); every measure
    // readies its voices for a change of notation.
    void RefreshVerticalEvents(CUndoTransaction* transaction);
    void PrepareVerticalEvents();
    // Beams and tuplets (StaffTuplets.cpp). Tuplets over the beam groups (with the rests around
    // them the pattern asks for) whose rhythm is the pattern.
    bool ApplyTupletToBeamPattern(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                                  int32_t normal, const std::string& text);
    // One beam over the preselected stems shorter than a quarter of the voice and grace state.
    void CreateBeamForVoice(CUndoTransaction* transaction, int32_t voice, bool grace);
    // Answers the tuplet anchor where the walk stopped, or null at the end.
    CLongChunkEnd* SetTupletsHidden(CUndoTransaction* transaction, int32_t actual, int32_t normal,
                                    CTupletChunkData* first, bool hidden);
    void SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text);
    // Rebuilds every syllable from its verse line, corrected by the corrector when there is one.
    void CorrectLyrics(ILyricCorrector* corrector, IProgressJob* progress);

    // Measure by measure passes of the score-wide commands and of completing a recognised part
    // (StaffWide.cpp).
    bool CompressVelocities(CUndoTransaction* transaction, double factor);
    bool ResetVelocities(CUndoTransaction* transaction);
    bool CompressTempi(CUndoTransaction* transaction, double factor);
    void SetArpeggioStyle(CUndoTransaction* transaction, int32_t style);
    void SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests);
    void RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style);
    void SetStyleOfPreselectedTexts(CUndoTransaction* transaction, int32_t style);
    // The smallest vertical position of the chunks of the tag; kNotFound without any.
    int32_t GetLowestVerticalPosition(uint32_t tag, bool preselectedOnly) const;
    void SetVerticalPositions(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly, int32_t value);
    // Hidden measures before the first visible one take its margins; nothing when none is
    // visible or its start margin is -1.
    void CopyFirstVisibleMargins(CUndoTransaction* transaction);
    // A key signature with the key and mode of the one before it goes.
    void RemoveRedundantKeySignatures(CUndoTransaction* transaction);
    void RemoveUselessClefs(CUndoTransaction* transaction);
    void RecomputeTrillsAndTuplets();
    void LinkPedalSteps();
    // An ossia staff shows the measures holding an ossia segment and empties and hides the others;
    // false when no measure holds one. A regular staff answers true.
    bool UpdateOssiaVisibility(CUndoTransaction* transaction);
    // The spanner data and the content of measure i move to the other staff's measure i.
    void MoveContentTo(CStaff* other);

    // Removal (StaffRemoval.cpp). The ids of discarded objects, for the caller's bookkeeping.
    using TDeadList = std::vector<uint32_t>;
    // The ossia staves around the staff are cleared first; then its spanners go and every measure
    // loses its chunks and is hidden, through the transaction.
    void ClearForRemoval(CUndoTransaction* transaction);
    // Without undo: the measures go with their chunks, the spanners are deleted, and the manager
    // takes the staff out and hands it to the caller (done without a hold when no manager has it).
    // Every discarded object is listed in dead when given.
    TDeletion Remove(TDeadList* dead);
    // Every measure holds only clefs, MIDI meta events and spanner anchors and segments.
    bool AreAllMeasuresEmpty() const;
    // Remove when AreAllMeasuresEmpty; not done when the staff stays.
    TDeletion RemoveIfEmpty(TDeadList* dead);

    // Staff-wide forwarders (StaffForwarders.cpp): every measure in column order, empty slots
    // skipped.
    void ShowAllMeasures(CUndoTransaction* transaction);
    void HideAllMeasures(CUndoTransaction* transaction);
    // Stored directly, without undo.
    void SetLeftPadding(int32_t value);
    void SetRightPadding(int32_t value);
    void SetStartMargin(int32_t value);
    void SetMargins(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start);
    void SetMarginsOfPresent(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start);
    // Columns first..last, last clamped to the last column.
    void ChangeStartMarginRange(CUndoTransaction* transaction, int32_t value, int32_t first, int32_t last);
    void ChangeLineParamsRange(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t lineCount,
                               int32_t bottomLine, int32_t hiddenLines);
    // Hidden measures of columns first..last are shown; with respace their columns are spaced anew.
    void ShowMeasureRange(CUndoTransaction* transaction, int32_t first, int32_t last, bool respace);
    void ComputeVoiceTimes();
    // Least common multiple of the measures' subdivisions, from 1.
    int64_t GetDurationLcm() const;
    bool HasVisibleMeasure() const;
    bool HasSecondDisplayFlag() const;
    bool HasPreselectedChunk(uint32_t tag) const;
    bool HasVoice(int32_t voice) const;
    void SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind);
    void SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind);
    // The measures up to the first holding a vertical event fix their anchors before it, those
    // from the last back to the last holding one fix those after it.
    void SnapEdgeAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip);
    // ---- More staff-wide forwarders (StaffForwarders.cpp): every measure in column order, empty
    // slots skipped.
    // Hidden metronome marks go; true when any measure lost one.
    bool RemoveEmptyTempoMarks(CUndoTransaction* transaction);
    // The chunks of the listed voices are selected (others deselected with deselectOthers), with
    // the time signature of each column; then the spanners of those voices select themselves.
    void SelectVoice(const int32_t* voices, int32_t count, bool deselectOthers);
    // Runs the operation with the value on the measures from..to (the first and the last when
    // null); nothing when either is not a measure of this staff or to lies before from.
    using TMeasureOperation = std::function<void(CMeasure& measure, int32_t value)>;
    void ApplyToMeasureRange(const TMeasureOperation& operation, const CMeasure* from, const CMeasure* to,
                             int32_t value);
    // One list per measure slot, each holding the pitch-group record of every vertical event.
    void CollectMeasureRecords(std::vector<std::vector<TPitchGroupRecord>>& out) const;
    // Handed to the vertical events of every measure; the four "Preselected" forms reach only the
    // events with a preselected voice.
    void ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps, int32_t staffs);
    void RelayoutVoices();
    void SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value);
    void SetNoteParam4Like(CUndoTransaction* transaction, const CNoteChunk* model, int32_t value);
    void FlipStemsOfVoices2And4(CUndoTransaction* transaction);
    void SwapPreselectedVoices(CUndoTransaction* transaction);
    void ToggleParam5OfPreselectedStems(CUndoTransaction* transaction);
    void ResetPreselectedArticulations(CUndoTransaction* transaction);
    void SetPreselectedArticulation(CUndoTransaction* transaction, int32_t kind, bool on);
    // flags[k] = 1 for every key k (0..255) the notes of the staff sound; flags holds 256 entries.
    void MarkUsedDrumKeys(uint8_t* flags) const;
    // Walks across the measures (StaffWalks.cpp): each starts after (before) the chunk, or at the
    // start of the first (end of the last) measure for null, and goes on measure by measure; null
    // at the end and for a chunk outside the staff. Grace events count like the others.
    CMeasure* GetFirstVisibleMeasure() const;
    CDurationChunk* GetNextDurationChunk(const CDurationChunk* chunk, int32_t voice) const;
    CDurationChunk* GetPreviousDurationChunk(const CDurationChunk* chunk, int32_t voice) const;
    // The next rhythmic chunk of any voice, in time order.
    CDurationChunk* GetNextRhythmicChunk(const CDurationChunk* chunk) const;
    // The next chunk with the tag (any tag for 0).
    CMeasureChunk* GetFirstChunkAfter(const CMeasureChunk* chunk, uint32_t tag) const;
    CMeasureChunk* GetNextChunkInStaff(const CMeasureChunk* chunk) const;
    CMeasureChunk* GetPreviousChunkInStaff(const CMeasureChunk* chunk) const;
    CVerticalEventChunk* GetNextVerticalEvent(const CMeasureChunk* chunk) const;
    CVerticalEventChunk* GetPreviousVerticalEvent(const CMeasureChunk* chunk) const;
    // A measure, under a new id of the document, in every column whose slot is empty; nothing
    // without a document's counter.
    void CreateMissingMeasures();
    // The manager makes the staff's measure in the column (every column) through the transaction;
    // a column that has one keeps it. New measures are appended to created when given.
    CMeasure* CreateMeasureAt(int32_t column, CUndoTransaction* transaction, std::vector<CMeasure*>* created);
    void CreateMeasures(CUndoTransaction* transaction, std::vector<CMeasure*>* created);
    // The spanner reference list without a record (the converter of old files).
    void AddLongChunkRef(uint32_t id);
    // Every spanner brings its MIDI side up to date.
    void NotifyLongChunks();
    // The program's name when the voice has its own program, else the template's name.
    std::string GetVoiceInstrumentName(int32_t voice) const;
    // ---- end of the block

    // Recognition's view of a staff: drawn with fewer lines than five and at most four after the
    // first, or without an opening clef and with a percussion clef somewhere.
    bool LooksLikePercussionStaff() const;
    int32_t CountVisibleMeasuresWithLines(int32_t lines) const;

    // ---- Passes over the preselection (StaffSelection.cpp).
    // The stems ('stem', 'tstm') of the staff in time order, only preselected ones when asked.
    std::vector<CDurationChunk*> CollectStems(bool preselectedOnly) const;
    // Each preselected stem in time order that is beamed leaves its beam. True when every
    // preselected stem was beamed, all in one and the same beam; false without preselected stems.
    bool DeassociateLongChunks(CUndoTransaction* transaction);
    // Every beamed stem whose beam holds at most one member leaves it; longer beams stay.
    void DeassociateAllLongChunks(CUndoTransaction* transaction);
    // Every measure joins (regroup) or spreads (spread) the events of its preselected voices; then
    // the voices of the staff are arranged from the first measure on.
    void RegroupVerticalEvents(CUndoTransaction* transaction);
    void SpreadVerticalEvents(CUndoTransaction* transaction);
    // Every measure hides (shows) the rests and stems of the voice (0..3).
    void HideVoice(CUndoTransaction* transaction, int32_t voice, bool hidden);
    // ---- End of StaffSelection.cpp.

private:
    // The measure at column i, null outside; the one place a const method reaches a measure to change.
    CMeasure* MeasureAt(int32_t column) const;
    // Where the staff lists the measure (FindMeasureIndex); end() when it does not.
    std::vector<CMeasure*>::iterator FindMeasure(const CMeasure* measure);
    // Every measure without a key signature of its own takes the one in force before it; the keys
    // written in the staff are chained in column order.
    void ChainKeySignatures();
    // LinkKeySignaturesFrom's walk from the measure at `first` up to the held measures: it stops
    // at the next key written unless `throughKeys`.
    void RelinkKeysFrom(std::vector<CMeasure*>::iterator first, bool throughKeys);
    // The measures from `index` on that take a key written before them let go of it.
    void ReleaseKeyLinksFrom(size_t index);
    // The steps of the walks above for one measure.
    static void ChainKeySignature(CMeasure& measure, TRelinkState& state);
    static void EndKeyChain(TRelinkState& state);
    static void RelinkDynamicsOf(CMeasure& measure, TRelinkState& state);
    static void CollectPedals(CMeasure& measure, TRelinkState& state);
    static void UpdatePedals(const TRelinkState& state);
    // Visits every spanner of the list as it stands, skipping those that left it meanwhile.
    void WalkLongChunks(const std::function<void(CLongChunkData*)>& visit);

    bool m_ready = true;
    CSystemManager* m_pManager = nullptr;
    int32_t m_staffIndex = 0;
    std::vector<CMeasure*> m_measures;
    // The first measure whose key link is held back (HoldKeyLinksFrom).
    size_t m_keyLinkLimit = kAllKeyLinks;
    int32_t m_ossiaPosition = 0;
    int32_t m_instrumentIndex = 0;
    std::string m_name;
    std::string m_abbreviation;
    uint32_t m_bracketing = 7;
    TDrumKitMaps m_drumKits;
    std::array<TVoiceInstrument, kVoiceCount> m_voices{};
    // Where the next measure id is looked for while loading.
    size_t m_measureHint = 0;
    std::vector<std::unique_ptr<CLongChunkData>> m_longChunks;
    // The listed spanners by id, kept with the list, so that a lookup (and the check that a new
    // spanner's id is free) costs the same on a long staff as on a short one.
    std::unordered_multimap<uint32_t, CLongChunkData*> m_longChunkIds;
    // The spanners that left the list during the walk under way, if any.
    std::unordered_set<const CLongChunkData*>* m_leftDuringWalk = nullptr;
    // Last, so that the keys go first and leave every measure still standing.
    THeldList<CKeySignatureChunk, CStaff> m_keySignatures;
};
