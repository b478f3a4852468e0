#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/Deletion.h"
#include "score/containers/ScoreObject.h"
#include "score/ops/StepNames.h"

class CChunk;
class CEnfReader;
class CEnfWriter;
class CLongChunk;
class CLongChunkEnd;
class CMeasure;
class CMidiSyncObject;
class CObjectIdCounter;
class CPasteAssociationsMap;
class CStaff;
class CUndoTransaction;
class CVerticalEventChunk;

// A spanner: a symbol that reaches from one place of a staff to another. The data lives in its
// staff's spanner list; anchors (CLongChunkEnd) in measures fix where it starts and ends, and the
// drawn segments (CLongChunk), one per measure crossed, are rebuilt from it and never stored.
class CLongChunkData : public CScoreObject {
public:
    // Reference lists prepared for reading: the staff, the two anchors, the members.
    static constexpr int kStaffRefList = 0;
    static constexpr int kAnchorRefList = 1;
    static constexpr int kMemberRefList = 2;
    static constexpr int kRefLists = 3;
    // String "Change chunk visibility".

    CLongChunkData(uint32_t tag, uint32_t id);
    ~CLongChunkData() override;
    CLongChunkData(const CLongChunkData&) = delete;
    CLongChunkData& operator=(const CLongChunkData&) = delete;

    // The anchor tags of a spanner tag ('slu-' gives 'slu[' and 'slu]').
    static uint32_t StartTagOf(uint32_t tag) { return (tag & 0xFFFFFF00u) | uint8_t('['); }
    static uint32_t EndTagOf(uint32_t tag) { return (tag & 0xFFFFFF00u) | uint8_t(']'); }
    static uint32_t SegmentTagOf(uint32_t tag) { return (tag & 0xFFFFFF00u) | uint8_t('~'); }
    // Whether two tags belong to one spanner kind ('slu-', 'slu[', 'slu]', 'slu~').
    static bool SameFamily(uint32_t a, uint32_t b) { return (a & 0xFFFFFF00u) == (b & 0xFFFFFF00u); }

    // Score object.
    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void CollectInto(TObjectList& list) override;

    virtual bool IsHidden() const;
    // Stores the hidden byte without undo.
    virtual void SetHiddenFlag(bool hidden);
    uint8_t GetStoredFlag() const { return m_hidden; }
    // Makes, reuses and deletes the segments from the start to the end measure, then refreshes the
    // members and lays the segments out.
    virtual void RebuildSegments();
    // Start and end x and the lengths before and after of every segment.
    virtual void LayoutSegments();
    // Asks the cache for what LayoutSegments reads, one level of pointers deeper per stage (0 to
    // kLayoutPrefetchStages - 1, each after the one before had time to arrive); changes nothing.
    static constexpr int kLayoutPrefetchStages = 3;
    virtual void PrefetchLayoutInputs(int stage) const;
    // Asks the cache for the bytes of an object (a hint; null is allowed).
    static void PrefetchObject(const void* object, size_t bytes);
    // Whether the spanner has what it needs to exist (both anchors here).
    virtual bool IsComplete() const;
    // Takes an anchor of the kind's start or end tag; answers it, or null when refused.
    virtual CLongChunkEnd* AttachAnchor(CLongChunkEnd* anchor);
    // Forgets the anchor when it is one of the two.
    virtual CLongChunkEnd* DetachAnchor(CLongChunkEnd* anchor);
    virtual int32_t GetKind() const;
    virtual bool GetExtraFlag() const;
    // Removes the spanner and its anchors through undo atoms (directly without a recording one); the
    // answer holds the spanner, which dies in the caller's hands.
    virtual TDeletion Delete(CUndoTransaction* transaction, int32_t flag) = 0;
    virtual void CollectSegments(std::vector<CLongChunk*>& list) const;
    virtual CLongChunk* GetFirstMember() const;
    virtual CLongChunk* GetLastMember() const;
    virtual void PrepareRead();
    virtual void WriteRecord(CEnfWriter& writer);
    virtual void WriteBody(CEnfWriter& writer);
    virtual void AdjustAnchors(CUndoTransaction* transaction);
    virtual bool HasBasePosition() const;
    virtual int32_t GetBasePosition() const;
    virtual void SetBasePosition(int32_t value);
    virtual void ChangeBasePosition(CUndoTransaction* transaction, int32_t value);
    // 0 when the flag is set, else GetParam / SetParam; ties use the flag as a property number.
    virtual int32_t GetOptionalParam(int32_t flag) const;
    virtual int32_t SetOptionalParam(int32_t flag, int32_t value);
    virtual bool HasParam() const;
    virtual int32_t GetParam() const;
    virtual void SetParam(int32_t value);
    virtual bool ChangeMainProperty(CUndoTransaction* transaction, int32_t value);
    // Voice 0..3, -1 for all voices.
    virtual int32_t GetVoice() const;
    virtual void SetVoice(int32_t voice);
    // How far the spanner reaches before its start and past its end, for a staff space.
    virtual int32_t GetStartExtension(int32_t staffSpace) const;
    virtual int32_t GetEndExtension(int32_t staffSpace) const;
    virtual bool ChangeVoice(CUndoTransaction* transaction, int32_t voice);
    virtual void SelectIfVoice(const int32_t* voices, int32_t count);
    virtual void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other);
    // Makes a copy in the target staff, its anchors in the measures the map gives for theirs, from
    // the start column on and shifted by the position shift; nothing in the base.
    virtual void PasteCopy(CStaff* target, CUndoTransaction* transaction, class CPasteAssociationsMap* map,
                           int32_t startColumn, int32_t positionShift);
    virtual void OnVoiceChanged();
    // The MIDI group that plays the spanner is made or refreshed; the spanner owns it.
    virtual void SyncMidi();
    CMidiSyncObject* GetMidiGroup() const { return m_midiGroup.get(); }
    void SetMidiGroup(std::unique_ptr<CMidiSyncObject> group);
    // Moves the spanner into the staff of its anchors when they lie in another one: a copy is made
    // there and this spanner is deleted, as it is when its anchors stand on different staves; the
    // answer is that deletion's (not done when the spanner stays).
    virtual TDeletion MoveToAnchorStaff(CUndoTransaction* transaction);
    virtual void MarkMembers(bool flag);
    virtual void SetUncommonName(const std::string& text);
    virtual std::string GetUncommonName() const;
    virtual bool ChangeUncommonName(CUndoTransaction* transaction, const std::string& text);
    bool HasUncommonName() const { return !GetUncommonName().empty(); }
    virtual bool IsUsable() const;
    // Members (stems, events) follow the anchors; nothing in the base.
    virtual void RefreshMembers();
    // The number of chunks the spanner covers.
    virtual int32_t GetMemberCount() const;
    // A member chunk that takes the spanner into its own list joins the members.
    virtual void AcceptMember(CChunk* member);
    // A member chunk that goes away (or leaves the spanner's list on its side) is forgotten.
    virtual void ForgetMember(CChunk* member);
    // Adds or removes a member of a member-list spanner (what the association atoms apply); false
    // when the spanner does not take that chunk.
    virtual bool AssociateMember(CChunk* member, bool add);
    // The vertical events that list the spanner (CVerticalEventChunk::RegisterSpanner); each is told
    // to forget it when the spanner goes.
    void NoteListedBy(CVerticalEventChunk* event);
    void ForgetListedBy(CVerticalEventChunk* event);
    // Whether the first / last member belongs to the vertical event.
    virtual bool StartsAtEvent(const CVerticalEventChunk* event) const;
    virtual bool EndsAtEvent(const CVerticalEventChunk* event) const;

    CLongChunkEnd* GetStartAnchor() const { return m_start; }
    CLongChunkEnd* GetEndAnchor() const { return m_end; }
    CStaff* GetStaff() { return m_staff; }
    const CStaff* GetStaff() const { return m_staff; }
    // Stores the staff without touching any list (the staff's list maintenance calls it).
    void SetStaffLink(CStaff* staff) { m_staff = staff; }
    // Leaves the staff's list and is handed back for the caller to drop or keep. A spanner no staff
    // holds is taken from the load's list that keeps it, or hands itself back all the same.
    [[nodiscard]] std::unique_ptr<CLongChunkData> Remove();
    bool SetHidden(CUndoTransaction* transaction, bool hidden);
    bool ChangeProperty(CUndoTransaction* transaction, int32_t property, int32_t value);
    // The undoable way of adding or removing a member (stem, note) of a member-list spanner.
    bool AssociateChunk(CUndoTransaction* transaction, CChunk* chunk);
    bool DeassociateChunk(CUndoTransaction* transaction, CChunk* chunk);
    void RefreshStaffMidi();

    // Segments.
    const std::vector<CLongChunk*>& GetSegments() const { return m_segments; }
    bool IsFirstSegment(const CLongChunk* segment) const;
    bool IsLastSegment(const CLongChunk* segment) const;
    // A segment's destructor takes itself out of the list.
    void RemoveSegment(CLongChunk* segment);
    int32_t GetTotalLength() const { return m_totalLength; }

    // Reference setters of the old-file converter.
    void SetStaffRefId(uint32_t id);
    void SetAnchorRefIds(uint32_t startId, uint32_t endId);
    void AddMemberRefId(uint32_t id);
    int32_t GetMemberRefCount() const;

    // A new spanner of the tag (and kind) in the start measure's staff with its two anchors, through
    // the transaction's atoms; null when the staff does not take it.
    static CLongChunkData* CreateWithAnchors(CUndoTransaction* transaction, uint32_t tag, int32_t kind,
                                             CMeasure* startMeasure, int32_t startPosition, CMeasure* endMeasure,
                                             int32_t endPosition);

protected:
    // A spanner held by its members rather than anchors follows them to their staff (through the
    // transaction), and is deleted when they stand on different staves: the answer is that deletion's.
    TDeletion FollowMembersToStaff(CUndoTransaction* transaction, CStaff* staff, bool membersAgree);
    // A new segment of the kind, with the id.
    virtual std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) = 0;
    // The measures the segments run between (the anchors' here).
    virtual CMeasure* GetStartMeasure() const;
    virtual CMeasure* GetEndMeasure() const;
    // The common segment rebuilding without members or layout.
    void RebuildSegmentList();
    // The common layout with the x of the start and end; keeps the total length.
    void LayoutSegmentsBetween(int32_t startX, int32_t endX);
    // Removes every segment from its measure and deletes it.
    void DeleteSegments();
    // Takes the segment out of the measure that owns it; it dies.
    static void DropSegment(CLongChunk* segment);
    // Detaches both anchors (the destructor of a kind calls it).
    void ReleaseAnchors();
    // Anchors through undo atoms, then the data; the common end of a kind's Delete.
    TDeletion DeleteAnchorsAndData(CUndoTransaction* transaction);
    // The reader of a record body when the kind reads a value it cannot hold.
    void Fail(CEnfReader& reader, const std::string& what) const;
    // The vertical events of the staff from the start anchor up to, not including, the end anchor
    // (to the staff's end without one); none without a start anchor.
    void CollectEventsBetweenAnchors(std::vector<CVerticalEventChunk*>& events) const;
    CObjectIdCounter* GetIdCounter() const;
    // An internal setting of the program in [low, high], else the fallback.
    static int32_t InternalSetting(int32_t id, int32_t fallback, int32_t low, int32_t high);
    // Where a pasted copy of an anchor goes: the map's counterpart of the anchor's measure at its
    // position, the shifted position rolled into the following measures while it passes the
    // measure's end; null when the measure was not pasted or the roll runs past the staff's end.
    static CMeasure* FindPastedPlace(const CPasteAssociationsMap& map, const CLongChunkEnd* anchor,
                                     int32_t shift, int32_t& position);
    // A copy of this spanner (tag and kind) in the target staff with its anchors at the pasted
    // places of this one's and this one's properties; null, and nothing made, when an end has no
    // pasted place. Both ends in one measure in the wrong order make the end the measure's end.
    CLongChunkData* PasteAnchoredCopy(CStaff* target, CUndoTransaction* transaction,
                                      const CPasteAssociationsMap& map, int32_t shift,
                                      bool inStaffOrder = false);
    // Opens the transaction's step (when there is a transaction).
    static void BeginStep(CUndoTransaction* transaction, int32_t stringId);
    static void CommitStep(CUndoTransaction* transaction);

    CLongChunkEnd* m_start = nullptr;
    CLongChunkEnd* m_end = nullptr;
    CStaff* m_staff = nullptr;
    uint8_t m_hidden = 0;
    // The segments in order; each is owned by its measure.
    std::vector<CLongChunk*> m_segments;
    int32_t m_totalLength = 1;

private:
    std::unique_ptr<CMidiSyncObject> m_midiGroup;
    std::vector<CVerticalEventChunk*> m_listedBy;
};
