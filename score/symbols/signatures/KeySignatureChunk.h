#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/symbols/base/Chunk.h"
#include "platform/core/EnfVersion.h"

class CMeasure;
class CStaff;
class CUndoTransaction;
class CPasteAssociationsMap;

// A key signature shared by a run of consecutive measures of one staff: the measure where it is written
// and every following measure up to the next key change point to it. The staff holds it (its holder);
// the measures are its users and only name it.
class CKeySignatureChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("kysg");

    static constexpr uint8_t kSharps = 0x80;
    static constexpr uint8_t kFlats = 0x20;
    static constexpr int kAccidentalTableSize = 77;  // 11 octaves x 7 steps

    explicit CKeySignatureChunk(uint32_t id);
    ~CKeySignatureChunk() override;

    uint8_t GetKind() const { return m_kind; }
    uint8_t GetCount() const { return m_count; }
    uint8_t GetFlag() const { return m_flag; }

    // Sets the three fields and tells the MIDI model the key of the first user.
    void SetKey(uint8_t count, uint8_t kind, uint8_t flag);

    static CKeySignatureChunk* InsertKeySignature(CUndoTransaction* transaction, uint32_t id,
                                                  CMeasure* measure);
    bool ChangeUndoable(CUndoTransaction* transaction, uint8_t count, uint8_t kind, uint8_t flag);
    bool SetHiddenUndoable(CUndoTransaction* transaction, bool hidden);

    CKeySignatureChunk* GetNextKey() const { return m_next; }
    CKeySignatureChunk* GetPreviousKey() const { return m_previous; }
    void SetNextKey(CKeySignatureChunk* key) { m_next = key; }
    void SetPreviousKey(CKeySignatureChunk* key) { m_previous = key; }

    // Number of naturals that cancel the previous key.
    int GetCancelCount() const;
    int32_t GetWidth(int32_t unit, bool withNaturals) const;
    // Sets +1 (sharps) or -1 (other kinds) at the first count steps of the order in every octave.
    void FillAccidentalTable(int32_t* table) const;

    // Pitch steps (C = 0 .. B = 6) of the accidentals in writing order.
    static const std::array<int, 7>& SharpOrder();
    static const std::array<int, 7>& FlatOrder();
    // Staff positions (0x8000 = bottom line) of the accidentals for a clef kind, or false when the clef
    // draws no key signature.
    static bool AccidentalPositions(int32_t clefKind, uint8_t kind, std::array<int32_t, 7>& positions);

    // The naturals drawn before the key for a clef kind: their count (none at the start of a line or
    // where the clef draws no key) and, in the positions, where they go.
    int GetNaturalPositions(int32_t clefKind, bool lineStart, std::array<int32_t, 7>& positions) const;

    void AddUser(CMeasure* measure);
    // As AddUser for each, the measures in their staff's order: a run after the last user joins
    // the end of the list at once.
    void AddUsers(const std::vector<CMeasure*>& measures);
    // Gives a new key to the staff of its first user, which holds it from then on. Without a
    // measure in a staff the key goes.
    static CKeySignatureChunk* ShareFrom(std::unique_ptr<CKeySignatureChunk> key, CMeasure* first);
    // The staff that holds the key: the staff of its first user while it has users. Null while
    // none does (being loaded, or made apart from a score).
    CStaff* GetHolder() const { return m_holder; }
    // Stores the link only; CStaff::AdoptKeySignature and TakeKeySignature keep both sides in step.
    void SetHolder(CStaff* staff) { m_holder = staff; }
    // Appends a user without touching the measure or the MIDI side (loading).
    void AppendUserAfterLoad(CMeasure* measure);
    // Takes the measure out of the users. When the last one leaves and releaseWhenUnused is set,
    // the key is handed back by its holder (its id in released when given), and the caller decides
    // whether it dies; otherwise null. A key no staff holds stays with whoever made it (the load's
    // list, while the load runs).
    [[nodiscard]] std::unique_ptr<CKeySignatureChunk> RemoveUser(CMeasure* measure, bool releaseWhenUnused,
                                                                 std::vector<uint32_t>* released);
    // Takes the measures out of the users in one pass; the key stays even when none is left.
    void RemoveUsers(const std::vector<CMeasure*>& measures);
    // Every user leaves; the key comes back to the caller as from RemoveUser. A key without users or
    // without a holder is left as it is (null).
    [[nodiscard]] std::unique_ptr<CKeySignatureChunk> RemoveAllUsers();
    // A held key moves to the staff of its first user when that is another staff (a measure moved
    // between staves, the holding staff left). Users join and leave through here already.
    void FollowFirstUser();
    // Sorts the users and turns them round: a part's teardown does it before its columns go from the
    // first on, so that each measure leaves from the end of the list. They stay so while the first
    // user is in the holding staff; when it is not (a user in another staff outlives the part), they
    // are turned back and the key follows it.
    void ReverseUsersForTeardown();
    const std::vector<CMeasure*>& GetUsers() const { return m_users; }
    bool IsFirstUser(const CMeasure* measure) const { return !m_users.empty() && m_users.front() == measure; }
    CMeasure* GetFirstUser() const { return m_users.empty() ? nullptr : m_users.front(); }

    void Read(CEnfReader& reader) override;
    void AfterLoad() override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // The key's rectangle at x on the line's signature band; nothing when it takes no room. Flag
    // bit 0: the line-start copy (without cancelling naturals); the start clef's kind is kept as
    // the rectangle's value.
    void BuildHitRect(CHitRectPool* pool, int32_t x, int32_t unit, uint32_t flags, int32_t clefKind,
                      std::vector<int32_t>& rects);
    // Drawing belongs to the layout pass.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* map);

    static int32_t CheckedToolOf(uint8_t count, uint8_t kind);

private:
    void SortUsers();
    // Puts the measure in the users, keeping their column order.
    void ListUser(CMeasure* measure);
    // The measure's place among the users, end() when it is none of them.
    std::vector<CMeasure*>::iterator FindUser(const CMeasure* measure);
    // The key out of its holder, once it has no user left.
    std::unique_ptr<CKeySignatureChunk> HandBack();

    std::vector<CMeasure*> m_users;
    CStaff* m_holder = nullptr;
    bool m_usersSorted = true;
    // The users are in the reverse order of their columns (a teardown under way).
    bool m_usersReversed = false;
    uint8_t m_kind = 0;
    uint8_t m_count = 0;
    uint8_t m_flag = 0;
    CKeySignatureChunk* m_next = nullptr;
    CKeySignatureChunk* m_previous = nullptr;
};
