#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "score/symbols/notes/NoteBaseChunk.h"

class CClefChunk;
class CGlissChunkData;
class CStaff;
class CPasteAssociationsMap;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;

// One notehead of a chord ('note'): a pitch on a CStemChunk, which owns it.
class CNoteChunk : public CNoteBaseChunk {
public:
    static constexpr uint32_t kTag = 0x6E6F7465;  // 'note'
    // Parameter indexes of GetParam/SetParam.
    enum EParam {
        kParamAccidental = 0,
        kParamPitchFollowTies = 1,
        kParamPitch = 2,
        kParamVelocity = 3,
        kParamHeadKind = 4
    };
    // Accidental codes; + kParenthesized marks a cautionary accidental.
    enum EAccidental : uint8_t {
        kNoAccidental = 0,
        kNatural = 8,
        kFlat = 32,
        kDoubleFlat = 48,
        kSharp = 128,
        kDoubleSharp = 192,
        kParenthesized = 4
    };
    // Options a paste hands to the heads it copies (CopyToStem). Given without a keep bit, a
    // copied head sounds in its new bar what it sounded where it was copied from.
    enum EPasteOption : uint32_t {
        kPasteOptionsGiven = 1,
        // The paste asks for the written places.
        kPasteKeepWrittenPitch = 2,
        // The copied measure brings its own key along: its heads are written for it already.
        kPasteKeepWrittenForOwnKey = 4,
    };
    // Side of the stem the head lies on.
    enum ESide : uint8_t { kRightOfStem = 0, kLeftOfStem = 1 };
    static constexpr int32_t kHeadKinds = 6;
    // Palette tool of head kind 0; the other kinds follow it.
    static constexpr int32_t kToolFirstHead = 16568;
    // Whether the value names a head kind; any other comes in as kind 0.
    static constexpr bool IsHeadKind(int32_t kind) { return kind >= 0 && kind < kHeadKinds; }
    // Reference lists after load: the stem, then tie in, tie out, glissando in, glissando out.
    static constexpr int kStemRefList = 0;
    static constexpr int kSpannerRefList = 1;
    static constexpr int kSpannerRefCount = 4;
    // The MIDI key is stored from this file version on.
    static constexpr uint16_t kVersionMidiKey = 579;

    // Reach of an accidental above and below its head (staff steps) and its width (quarters of a
    // notehead width).
    struct TAccidentalExtents {
        int32_t above;
        int32_t below;
        int32_t width;
    };

    CNoteChunk(uint32_t id, int32_t pitch = 0, uint8_t accidental = kNoAccidental);
    ~CNoteChunk() override;

    // The creator of the editor, recognition and import: a new head on the stem at the pitch.
    static CNoteChunk* InsertOnStem(CUndoTransaction* transaction, CStemChunk* stem, int32_t pitch);

    CDurationChunk* GetStem() const override;
    void SetStem(CDurationChunk* stem) override;
    CStemChunk* GetStemChunk() { return m_stem; }
    const CStemChunk* GetStemChunk() const { return m_stem; }
    [[nodiscard]] std::unique_ptr<CNoteBaseChunk> RemoveFromStem() override;
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;
    int32_t GetMidiKey(bool own) const override;
    bool IsGrace() const override;
    CNoteBaseChunk* GetNextTiedNote() const override;
    CNoteBaseChunk* GetPrevTiedNote() const override;
    CTieChunkData* GetTie(int32_t direction) const override;
    // A new tie from this head to the other one; null when either end is taken already, when the
    // other head is this one or when the tie would close a loop of ties.
    CTieChunkData* TieTo(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden, int32_t curve) override;
    CTieChunkData* TieToDefaultCurve(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden) override;
    // Stores the tie arriving (incoming) or leaving; the tie keeps both sides in step.
    void SetTie(CTieChunkData* tie, bool incoming);
    bool DeleteTieOut(CUndoTransaction* transaction);
    // The head of the same pitch that the next chunk of a voice carries (own voice first), no more
    // than two measure columns ahead; null when there is none or it is tied already (unless a tied
    // one is accepted).
    CNoteChunk* FindTieTarget(bool acceptTied = false) const;
    // The head of the same pitch on the previous chunk of a voice standing in the column just
    // before this head's; null when there is none or it has a tie out already.
    CNoteChunk* FindTieSource() const;
    bool CanTie() const;
    // A tie to the tie target (FindTieTarget); null when there is none or the tie is refused.
    CTieChunkData* TieToNext(CUndoTransaction* transaction, bool hidden);
    // Whether the arpeggio of the head's column spreads it: its pitch word lies within the
    // arpeggio's range, an end linked to a partner arpeggio being open. False without an arpeggio.
    bool IsInRange() const;
    // Glissandos (NoteGlissando.cpp): the one arriving (incoming) or leaving.
    CGlissChunkData* GetGlissando(bool incoming) const;
    // The head at this head's index on the next stem of its voice on the staff, or null.
    CNoteChunk* FindGlissandoTarget() const;
    bool CanGlissando() const;
    // A new glissando from this head to its target, one step; null when there is no target or a
    // glissando leaves this head already.
    CGlissChunkData* AddGlissando(CUndoTransaction* transaction);
    bool DeleteGlissandoOut(CUndoTransaction* transaction);

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    // The flag names the hit area (HitArea): the accidental area removes only the accidental.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsInSelection() override;
    int32_t GetCheckedTool() override;
    int32_t GetCheckedHeadTool() override;
    // The beam, grace and dot tools are the stem's.
    int32_t GetCheckedBeamTool() override;
    int32_t GetCheckedGraceTool() override;
    int32_t GetCheckedDotTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    // The tool shown for a hit area (HitArea): the accidental's, else the stem's.
    int32_t GetCheckedToolForArea(int32_t area);

    // False when already on the stem or given none; otherwise becomes the stem's head.
    bool MoveToStem(CStemChunk* stem);
    bool MoveToStemUndoable(CUndoTransaction* transaction, CStemChunk* stem);

    bool SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value);
    bool SetAccidentalUndoable(CUndoTransaction* transaction, uint8_t code);
    bool SetPitchUndoable(CUndoTransaction* transaction, int32_t word, bool thisHeadOnly);
    bool SetVelocityUndoable(CUndoTransaction* transaction, int32_t velocity);
    bool SetParam4Undoable(CUndoTransaction* transaction, int32_t kind);
    // Takes an effective velocity; without a dynamic mark in force it is the stored one.
    bool SetVelocityPercent(CUndoTransaction* transaction, int32_t velocity);
    // Vertical drag of the head to y (1/256 steps): the pitch follows, tied heads with it.
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // Recomputes the cached diatonic step under the clef in force.
    void RefreshDiatonicStep();
    // Recomputes the cached alteration in force after the vertical event's own accidentals.
    void RefreshAlteration();
    // A copy of the head on another stem: same place (a staff the target lacks becomes its own),
    // velocity, head kind and accidental. With paste options given and no keep bit, the copy is
    // then spelled anew where its place would sound another key than this head.
    CNoteChunk* CopyToStem(CStemChunk* stem, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                           uint32_t options) const;
    // A fret note on the tablature stem that sounds this head's key.
    CTabulatureNoteChunk* CopyAcross(CTabulatureStemChunk* stem, CUndoTransaction* transaction,
                                     CPasteAssociationsMap* pasteMap) const;
    // Gives this head and the heads tied to it the place and accidental that sound the key.
    void SetMidiKeyUndoable(int32_t key, CUndoTransaction* transaction) override;
    // Writes the key in the measure's key: on a percussion staff the drum kit's place of the key;
    // otherwise the spelled step on the clef's line, with the accidental the alterations already in
    // force before the event call for.
    bool SpellMidiKeyUndoable(CUndoTransaction* transaction, int32_t key);

    // Stores the pitch; the stem re-sorts and re-arranges. Unless this head only, the tie chain
    // takes the pitch as well.
    void SetPitch(int32_t word, bool thisHeadOnly);
    void SetAccidental(uint8_t code);

    int32_t GetPitch() const { return m_pitch; }
    uint8_t GetSide() const { return m_side; }
    void SetSide(uint8_t side) { m_side = side != kRightOfStem ? kLeftOfStem : kRightOfStem; }
    uint8_t GetAccidental() const { return m_accidental; }
    int32_t GetAccidentalColumn() const { return m_accidentalColumn; }
    // In quarters of a head's width, -128 to 127. The layout can stack a crowded chord's accidentals
    // (four voices of clustered cautionary double flats) further left than -128: those keep the leftmost.
    void SetAccidentalColumn(int32_t column) { m_accidentalColumn = static_cast<int8_t>(std::clamp(column, -128, 127)); }
    int32_t GetDiatonicStep() const { return m_diatonicStep; }
    int32_t GetAlterationInForce() const { return m_alterationInForce; }
    int32_t GetHeadKind() const { return m_headKind; }
    // The stem's time, written value and staff (0, 0 and null without a stem).
    int32_t GetStemTime() const;
    int32_t GetStemDurationCode() const;
    int32_t GetStemDots() const;
    CStaff* GetStaff() { return const_cast<CStaff*>(std::as_const(*this).GetStaff()); }
    const CStaff* GetStaff() const;
    // The stem's x offset, plus 4 when the head lies right of a stem with heads on its left.
    int32_t GetHeadColumn() const;
    TAccidentalExtents GetAccidentalExtents() const { return AccidentalExtents(m_accidental); }

    // Spanner data linked to the head, by slot: tie in, tie out, glissando in, glissando out.
    enum ESpannerSlot { kTieIn = 0, kTieOut = 1, kGlissandoIn = 2, kGlissandoOut = 3 };
    CScoreObject* GetSpannerLink(int32_t slot) const;
    // The glissandos forget the head through this when they are destroyed; ties go through SetTie.
    void SetSpannerLink(int32_t slot, CScoreObject* spanner);
    // Writes a tie id into the spanner reference list (entry 0 incoming, 1 outgoing).
    void SetTieRef(bool incoming, uint32_t id);

    // Whether the code is one a file may hold.
    static bool IsValidAccidental(uint8_t code);
    static TAccidentalExtents AccidentalExtents(uint8_t code);
    // Palette tool showing the accidental code (parenthesis bit ignored), 0 for none.
    static int32_t AccidentalTool(uint8_t code);
    // Staff positions (offsets from the bottom line 0x8000) of the sharps or flats of a key
    // signature under the clef kind, in writing order.
    static std::array<int32_t, 7> GetKeySignatureLines(int32_t clefKind, bool flats);
    // Key number of a diatonic step (C4 = 35) with an alteration and an octave shift; 0 for a
    // negative step.
    static int32_t ComputeMidiPitch(int32_t step, int32_t alteration, int32_t octaveShift);
    // The alteration an accidental code makes; fromState when the code is none (or parenthesised).
    static int32_t AlterationOf(uint8_t code, int32_t fromState);

    // Diatonic step of a staff position word under a clef kind (C4 = 35), -1 below the range.
    static int32_t ComputeStep(int32_t word, int32_t clefKind);
    // The written diatonic step (C4 = 35) and the alteration the head sounds with; false on a
    // percussion or tablature staff.
    bool GetSoundingStep(int32_t& step, int32_t& alteration) const;
    // Places the head for the step and alteration the source sounds (its stem's octave shift
    // allowed for), with the accidental the key and the accidentals before it call for; nothing
    // when it sounds the source's key already.
    void RespellAs(const CNoteChunk& source, CUndoTransaction* transaction);

private:
    // The clef in force at the head's vertical event on the staff the word names, or null.
    const CClefChunk* FindClef(int32_t word) const;
    // The alteration the head sounds at the step: its accidental's, else the one in force.
    int32_t SoundingAlteration(int32_t step) const;
    // Key of a head on a percussion staff: the staff's drum kit for its visible line count.
    int32_t GetDrumKey() const;

    // The ties and glissandos at the head; made by the first of them, so that the common head,
    // which has none, is smaller by their 32 bytes.
    struct TSpannerLinks {
        CTieChunkData* tieIn = nullptr;
        CTieChunkData* tieOut = nullptr;
        std::array<CScoreObject*, 2> glissandos{};
    };
    CTieChunkData* TieIn() const { return m_spannerLinks ? m_spannerLinks->tieIn : nullptr; }
    CTieChunkData* TieOut() const { return m_spannerLinks ? m_spannerLinks->tieOut : nullptr; }
    TSpannerLinks& SpannerLinks();

    // Ordered so that no padding lies between the fields: the first fills the end of the base's.
    // A step is -1 to 0x7FFF as computed (ComputeStep); a file keeps its low byte, read back as -128
    // to 127 until the column's clef pass computes it again. Its readers take any negative step as
    // below the range. An alteration is -2 to 2.
    int16_t m_diatonicStep = 0;
    int32_t m_pitch = 0;
    std::unique_ptr<TSpannerLinks> m_spannerLinks;
    CStemChunk* m_stem = nullptr;
    int8_t m_alterationInForce = 0;
    uint8_t m_accidental = kNoAccidental;
    int8_t m_accidentalColumn = 0;
    // The side of the stem and the head kind (0 to kHeadKinds - 1) share a byte.
    uint8_t m_side : 1 = kLeftOfStem;
    uint8_t m_headKind : 7 = 0;
};

// Heads are many: at 88 bytes or less a head takes a 96-byte heap block, two heads three cache lines.
static_assert(sizeof(CNoteChunk) <= 88);
