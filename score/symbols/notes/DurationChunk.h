#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "score/symbols/base/Chunk.h"
#include "score/containers/MeasureExtraRecord.h"

class CBeamChunk;
class CBeamChunkData;
class CLongTremoloChunkData;
class CMeasure;
class CMidiSyncObject;
class CNoteChunk;
class CPasteAssociationsMap;
struct THitRectContext;
class CTupletChunkData;
class CVerticalEventChunk;
class IPropertiesOwner;

// Base of the rhythmic symbols (rests, stems, tablature stems): one symbol of one voice at one
// vertical event. Its measure, position and time are those of the vertical event.
class CDurationChunk : public CChunk {
public:
    // Duration codes: 1 breve, 2 whole, 3 half, 4 quarter ... 9 hundred-twenty-eighth.
    static constexpr int32_t kFirstCode = 1;
    static constexpr int32_t kLastCode = 9;
    static constexpr int32_t kMaxDots = 6;
    static constexpr int32_t kVoices = 4;
    // A voice is a slot 0..kVoices - 1 or -1 (none); VoiceOrNone takes any other value to -1.
    static constexpr bool IsVoiceOrNone(int32_t voice) { return voice >= -1 && voice < kVoices; }
    static constexpr int8_t VoiceOrNone(int32_t voice) {
        return IsVoiceOrNone(voice) ? static_cast<int8_t>(voice) : int8_t{-1};
    }
    // A breve; code c lasts kBreve >> (c - 1).
    static constexpr int32_t kBreve = 0x54000;
    // Parameter indexes of GetParam/SetParam.
    enum EParam {
        kParamDots = 0,
        kParamHomeVoice = 1,
        kParamDurationCode = 2,
        kParamFermata = 3,
        kParamFermataTempo = 4
    };
    // Default fermata tempo percent of a new chunk (kSettingFermataTempo).
    static constexpr uint8_t kDefaultFermataTempo = 50;

    CDurationChunk(uint32_t tag, uint32_t id);
    ~CDurationChunk() override;

    bool IsMarked() const override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList* removed) override;
    void ChangeVoice(CUndoTransaction* transaction, int32_t voice) override;
    int32_t GetVoice() const override;
    CChunk* FindLinkedChunk(uint32_t id) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;

    // Sets the voice (-1 for one outside 0..kVoices - 1); a home voice of 0 becomes voice + 1.
    virtual void SetVoice(int32_t voice);
    virtual int32_t GetPermanentVoice() const;
    virtual void SetPermanentVoiceUndoable(CUndoTransaction* transaction, int32_t voice);
    // A voice outside 0..kVoices - 1 fixes none (-1).
    virtual void SetPermanentVoice(int32_t voice);
    virtual void ClearMark() = 0;
    // Adopts a head that is on no stem; a chunk without heads refuses it, and the head is gone.
    virtual bool AddNote(std::unique_ptr<CNoteChunk> note);
    // Takes the head out; the caller owns it afterwards. Null when it is not a head of this chunk.
    [[nodiscard]] virtual std::unique_ptr<CNoteChunk> RemoveNote(CNoteChunk* note);
    virtual bool IsSounding() const = 0;
    CVerticalEventChunk* GetVerticalEvent() { return m_verticalEvent; }
    const CVerticalEventChunk* GetVerticalEvent() const { return m_verticalEvent; }
    // The vertical event's position in its measure, 0 when detached.
    virtual int32_t GetPosition() const;
    virtual int32_t GetSourceLeft() const;
    virtual int32_t GetSourceRight() const;
    virtual int32_t GetSourceTop() const;
    virtual int32_t GetSourceBottom() const;
    virtual void CollectMidiKeys(std::vector<int32_t>& keys);
    virtual void RefreshMidiGroups();
    virtual int32_t GetAccidentalWidth() = 0;
    // Width beside the vertical event's x, in quarters of a notehead width.
    virtual int32_t GetExtraWidth() = 0;
    virtual CNoteChunk* GetFirstNote() const;
    virtual CNoteChunk* GetLastNote() const;
    virtual CNoteChunk* GetNextNote(CNoteChunk* note) const;
    virtual void DrawLedgerLines(IChunkDrawer& drawer, int32_t staffIndex) const;
    // Adds the chunk's hit rectangles, widening the vertical event's.
    virtual void ComputeGeometry(THitRectContext& context) = 0;
    virtual CLongTremoloChunkData* GetTremolo() const = 0;
    virtual bool IsTremoloLeader() const = 0;
    virtual CNoteChunk* NewNote(uint32_t id) = 0;
    virtual int32_t GetX(int32_t staffSpace) const;
    // Stem at the other end of the ties going back (0) or forward (1), or null.
    virtual CDurationChunk* GetTiedStem(int32_t direction) const = 0;
    virtual void RefreshLayout();
    virtual int32_t GetParam(int32_t index) const;
    virtual void SetParam(int32_t index, int32_t value);
    virtual void CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                             CPasteAssociationsMap* pasteMap, uint32_t options);
    // Vertical extent in 1/256 staff steps; own: measured with the stem's own length.
    virtual int32_t GetTopY(bool own) const = 0;
    virtual int32_t GetBottomY(bool own) const = 0;
    virtual int32_t GetTopLine() const = 0;
    virtual int32_t GetBottomLine() const = 0;
    virtual bool IsGrace() const;
    // -1 and nothing done when no voice is fixed.
    virtual int32_t ClearPermanentVoiceUndoable(CUndoTransaction* transaction);
    virtual void ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) = 0;
    virtual bool HideUndoable(CUndoTransaction* transaction, bool hidden);
    virtual void RearrangeNotes();
    virtual bool IsTremoloMember() const;
    virtual CDurationChunk* GetTremoloPartner() const;
    virtual void MoveSpannerEnds(CUndoTransaction* transaction, int32_t position, bool force, bool keep);
    virtual void MoveSpannerStarts(CUndoTransaction* transaction, int32_t position, bool force, bool keep);
    virtual void RefreshMidiKeys();
    virtual void CollectNotes(std::vector<CNoteChunk*>& notes);
    virtual bool IsOnStaffAbove() const = 0;
    virtual bool IsOnStaffBelow() const = 0;
    virtual bool IsOnOwnStaff() const = 0;
    virtual int32_t GetStemEndY() const;
    // True when the stem points down.
    virtual bool GetStemDirection() const;
    virtual int32_t GetSignedStemLength() const;
    virtual void FlipStemUndoable(CUndoTransaction* transaction, bool force);
    virtual int32_t GetTopNoteLine() const;
    virtual int32_t GetBottomNoteLine() const;
    virtual void SetStemEndY(int32_t y);
    // False when unchanged; otherwise stores the beam and joins its members.
    virtual bool SetBeam(CBeamChunkData* beam);
    virtual bool IsBeamed() const;
    virtual const CBeamChunkData* GetBeam() const;
    CBeamChunkData* GetBeam() { return const_cast<CBeamChunkData*>(std::as_const(*this).GetBeam()); }
    virtual bool IsFirstInBeam() const;

    // Sounding length in ticks; unless raw, less the grace time of the event and of this chunk.
    int32_t GetDuration(bool raw = false) const;
    int32_t GetTime() const;
    int32_t GetSoundingTime() const;
    CMeasure* GetMeasure();
    const CMeasure* GetMeasure() const;

    // Moves the chunk from its column into the same voice of the other; refused, it stays where it
    // was. A chunk on no column is its maker's, which hands it over with AddVoice.
    bool AttachVerticalEvent(CVerticalEventChunk* event);
    // Sets the link only (the column taking or letting go of the chunk).
    void LinkVerticalEvent(CVerticalEventChunk* event) { m_verticalEvent = event; }
    // Leaves the column, which hands the chunk to the caller; null when it is on none.
    [[nodiscard]] std::unique_ptr<CDurationChunk> DetachFromVerticalEvent();

    CTupletChunkData* GetTuplet(int32_t n) const;
    void AddTuplet(CTupletChunkData* tuplet);
    void RemoveTuplet(CTupletChunkData* tuplet);
    const std::vector<CTupletChunkData*>& GetTuplets() const { return m_rare ? m_rare->tuplets : kNoTuplets; }
    // False when in no tuplet; else the products of the note counts and of the normal counts.
    bool GetTupletRatio(int32_t& count, int32_t& normal) const;
    // Finest grid, in fractions of a quarter, on which the duration falls.
    int64_t GetDurationDenominator() const;
    // The least common multiple of two such grids (positive), INT64_MAX when it does not fit:
    // tuplets read from a file can make it overflow.
    static int64_t CombineDenominators(int64_t a, int64_t b);
    // The value, taken as a quarter's worth, scaled to the chunk's written and tuplet duration.
    int64_t ScaleFromQuarter(int64_t value) const;
    // Beam lines shared with the previous and next member of the beam.
    void GetSharedBeamCounts(int32_t& previous, int32_t& next, bool force) const;

    void SetDotsUndoable(CUndoTransaction* transaction, int32_t count, bool relative);
    void SetHomeVoiceUndoable(CUndoTransaction* transaction, int32_t value);
    void SetDurationCodeUndoable(CUndoTransaction* transaction, int32_t code);
    void SetFermataUndoable(CUndoTransaction* transaction, int32_t value);
    void SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value);
    void ChangeVerticalEventUndoable(CUndoTransaction* transaction, CVerticalEventChunk* event);

    // Direct setters (the undo atoms apply through these).
    void SetDots(int32_t dots);
    void SetDurationCode(int32_t code);
    void SetFermata(int32_t value);
    void SetFermataTempoPercent(int32_t percent);
    void SetHomeVoice(int32_t value);
    // A new chunk's fermata tempo: internal setting 1066 of the program, 50 when it is not set.
    void InitFermataTempo(const IPropertiesOwner* programSettings);

    // The MIDI groups that play the chunk's marks (fermata, velocity as modulation, articulation
    // groups), owned by the chunk and made by the MIDI model.
    CMidiSyncObject* GetMidiFermata() const { return m_rare ? m_rare->midiFermata.get() : nullptr; }
    CMidiSyncObject* GetMidiVelocityMod() const { return m_rare ? m_rare->midiVelocityMod.get() : nullptr; }
    void SetMidiFermata(std::unique_ptr<CMidiSyncObject> group);
    void SetMidiVelocityMod(std::unique_ptr<CMidiSyncObject> group);
    void AddMidiGroup(std::unique_ptr<CMidiSyncObject> group);
    void RemoveAllMidiGroups();
    const std::vector<std::unique_ptr<CMidiSyncObject>>& GetMidiGroups() const;
    void UpdateMidiVelocityMod();

    int32_t GetDurationCode() const { return m_durationCode; }
    int32_t GetDots() const { return m_dots; }
    uint8_t GetHomeVoice() const { return m_homeVoice; }
    int32_t GetFermata() const { return m_fermata; }
    int32_t GetFermataTempoPercent() const { return m_fermataTempoPercent; }
    int32_t GetXOffset() const { return m_xOffset; }
    void SetXOffset(int32_t offset) { m_xOffset = offset; }
    int32_t GetPartialBeamSide() const { return m_partialBeamSide; }
    // Any side but 0 is 1.
    void SetPartialBeamSide(int32_t side) { m_partialBeamSide = side != 0 ? 1 : 0; }
    int32_t GetGraceTimeTaken() const { return m_graceTimeTaken; }
    void SetGraceTimeTaken(int32_t ticks) { m_graceTimeTaken = ticks; }
    CBeamChunk* GetBeamSegment() const { return m_beamSegment; }
    void SetBeamSegment(CBeamChunk* segment) { m_beamSegment = segment; }
    const TMeasureExtraRecord& GetSourceRect() const { return m_sourceRect; }
    void SetSourceRect(const TMeasureExtraRecord& rect);

    // Written length of a duration code with dots, in ticks; 0 for a code outside 1..9. Each dot adds
    // half of what the one before added.
    static int32_t WrittenDuration(int32_t code, int32_t dots);
    // The written length scaled by tuplet ratios (normal / actual each, in order), halved for a
    // tremolo member and cut to a third for a grace chunk.
    struct TTupletRatio {
        int32_t actual;
        int32_t normal;
    };
    static int32_t ComputeDuration(int32_t code, int32_t dots, const std::vector<TTupletRatio>& tuplets,
                                   bool tremoloMember, bool grace);

protected:
    // Ratios of the chunk's tuplets, in list order.
    std::vector<TTupletRatio> TupletRatios() const;

    // Pointers first, then the narrower fields, so that no padding lies between them and a derived
    // class's first small field fills the end. The two the destructor reads come first, on the line
    // the base's own teardown reads.
    CBeamChunkData* m_beam = nullptr;

private:
    // What few chunks have: tuplets, the MIDI groups of their marks. Made when first set; a chunk
    // without any carries one pointer.
    struct TRareFields {
        std::vector<CTupletChunkData*> tuplets;
        std::unique_ptr<CMidiSyncObject> midiFermata;
        std::unique_ptr<CMidiSyncObject> midiVelocityMod;
        std::vector<std::unique_ptr<CMidiSyncObject>> midiGroups;
    };
    static inline const std::vector<CTupletChunkData*> kNoTuplets;

    TRareFields& Rare();
    // After a length change: the measure is timed again and its MIDI partner refreshed.
    void RetimeMeasure();

    std::unique_ptr<TRareFields> m_rare;

protected:
    CVerticalEventChunk* m_verticalEvent = nullptr;
    CBeamChunk* m_beamSegment = nullptr;
    // A derived constructor's duration code and dots, brought into their ranges.
    void InitValue(int32_t code, int32_t dots);

    int32_t m_graceTimeTaken = 0;
    int32_t m_xOffset = 0;
    // Bytes, each brought into its range where it enters: a code kFirstCode..kLastCode, 0..kMaxDots
    // dots, a voice and a fixed voice -1 (none) to kVoices - 1, a partial-beam side 0 or 1.
    int8_t m_durationCode = 4;
    int8_t m_dots = 0;
    int8_t m_voice = -1;
    int8_t m_permanentVoice = -1;
    int8_t m_partialBeamSide = 1;
    uint8_t m_homeVoice = 0;
    int8_t m_fermata = 0;
    uint8_t m_fermataTempoPercent = kDefaultFermataTempo;
    // The area of the page image the chunk was recognised from.
    TMeasureExtraRecord m_sourceRect;
};
