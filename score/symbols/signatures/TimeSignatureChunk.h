#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/symbols/base/Chunk.h"
#include "platform/core/EnfVersion.h"

class CSystem;
class CSystemManager;
class CUndoTransaction;
class CPasteAssociationsMap;

// A time signature shared by a run of measure columns: the column where it is written and every following
// column up to the next change. The part's column manager holds it (its holder); the columns are its
// users and only name it.
class CTimeSignatureChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("tmsg");
    static constexpr int32_t kWholeNote = 0x2A000;

    explicit CTimeSignatureChunk(uint32_t id);
    ~CTimeSignatureChunk() override;

    int32_t GetNumerator() const { return m_numerator; }
    // 0 stands for the symbol forms: 4/0 common time, 2/0 alla breve.
    int32_t GetBeatValue() const { return m_beatValue; }
    uint8_t GetFlag() const { return m_flag; }

    // Sets the three fields and refreshes the MIDI time signature of every user column.
    void SetSignature(int32_t numerator, int32_t beatValue, uint8_t flag);
    // The denominator is the beat value, or the numerator when the beat value is 0.
    void GetSignature(int32_t& numerator, int32_t& denominator) const;
    int32_t GetMeasureDuration() const;
    int32_t GetBeatDuration() const;

    static CTimeSignatureChunk* InsertTimeSignature(CUndoTransaction* transaction, CSystem* column,
                                                    uint32_t id);
    bool ChangeUndoable(CUndoTransaction* transaction, int32_t numerator, int32_t beatValue, uint8_t flag);
    bool SetHiddenUndoable(CUndoTransaction* transaction, bool hidden);

    void AddUser(CSystem* column, bool resort);
    // Takes the column out of the users. When the last one leaves and releaseWhenUnused is set, the
    // signature is handed back by its holder for the caller to drop; otherwise null. A signature no
    // manager holds stays with whoever made it (the load's list, while the load runs).
    [[nodiscard]] std::unique_ptr<CTimeSignatureChunk> RemoveUser(CSystem* column, bool releaseWhenUnused);
    // A run of columns joins or leaves at once, sorted once: as the columns one by one, the last
    // with re-sorting.
    // Appends a user while loading, where no column is offered its signature twice; the users
    // are sorted after the load.
    void AppendUserAfterLoad(CSystem* column);
    void AddUsers(const std::vector<CSystem*>& columns);
    // When no column is left and releaseWhenUnused is set, the signature is handed back as by
    // RemoveUser; otherwise null.
    [[nodiscard]] std::unique_ptr<CTimeSignatureChunk> RemoveUsers(const std::vector<CSystem*>& columns,
                                                                    bool releaseWhenUnused);
    // Gives a new signature to the manager of its first run of columns, which holds it from then
    // on. Without columns in a manager the signature goes.
    static CTimeSignatureChunk* ShareFrom(std::unique_ptr<CTimeSignatureChunk> signature,
                                          const std::vector<CSystem*>& columns);
    // The manager that holds the signature; null while none does (being loaded, or made apart).
    CSystemManager* GetHolder() const { return m_holder; }
    // Stores the link only; CSystemManager::AdoptTimeSignature and TakeTimeSignature keep both
    // sides in step.
    void SetHolder(CSystemManager* manager) { m_holder = manager; }
    const std::vector<CSystem*>& GetUsers() const { return m_users; }
    // Turns the sorted user list round: a part's teardown does it before its columns go from the
    // first on, so that each leaves from the end of the list. The first user is then the last in
    // the list; a user joining or a sort turns the list back first.
    void ReverseUsersForTeardown();
    bool IsFirstUser(const CSystem* column) const { return !m_users.empty() && GetFirstUser() == column; }
    CSystem* GetFirstUser() const {
        return m_users.empty() ? nullptr : m_usersReversed ? m_users.back() : m_users.front();
    }

    void Read(CEnfReader& reader) override;
    void AfterLoad() override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // The signature's rectangle at x, two staff spaces wide, on the line's signature band.
    void BuildHitRect(CHitRectPool* pool, int32_t x, int32_t unit, std::vector<int32_t>& rects);
    // Drawing belongs to the layout pass.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void PasteCopy(CSystem* target, CUndoTransaction* transaction, CPasteAssociationsMap* map);

    static int32_t CheckedToolOf(int32_t numerator, int32_t beatValue);

private:
    void SortUsers();
    // Turns a list reversed for a teardown back to column order.
    void RestoreUserOrder();
    // The signature out of its holder, once it has no user left.
    std::unique_ptr<CTimeSignatureChunk> HandBack();

    std::vector<CSystem*> m_users;
    CSystemManager* m_holder = nullptr;
    // The users are in column order: true after a sort until a user joins out of order.
    bool m_usersSorted = true;
    // The sorted list turned round for a teardown.
    bool m_usersReversed = false;
    uint8_t m_flag = 1;
    int32_t m_numerator = 4;
    int32_t m_beatValue = 0;
};
