#include "score/symbols/signatures/TimeSignatureChunk.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_set>

#include "score/ops/OpTimeSignature.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

constexpr int32_t kToolOther = 16497;
constexpr int32_t kToolFirst = 16474;
constexpr int32_t kToolLast = 16481;

struct TSignatureTool {
    int32_t numerator;
    int32_t beatValue;
    int32_t tool;
};
constexpr TSignatureTool kTools[] = {
    {4, 0, 16474}, {2, 0, 16475}, {2, 2, 16476}, {2, 4, 16477},
    {3, 4, 16478}, {4, 4, 16479}, {3, 8, 16480}, {6, 8, 16481},
};

}  // namespace

CTimeSignatureChunk::CTimeSignatureChunk(uint32_t id) : CChunk(kTag, id) {}

CTimeSignatureChunk::~CTimeSignatureChunk() {
    std::vector<CSystem*> users;
    users.swap(m_users);
    for (CSystem* column : users) {
        if (column->GetTimeSignature() == this) column->SetTimeSignaturePointer(nullptr);
    }
}

void CTimeSignatureChunk::SetSignature(int32_t numerator, int32_t beatValue, uint8_t flag) {
    m_numerator = numerator;
    m_beatValue = beatValue;
    m_flag = flag;
}

void CTimeSignatureChunk::GetSignature(int32_t& numerator, int32_t& denominator) const {
    numerator = m_numerator;
    denominator = m_beatValue != 0 ? m_beatValue : m_numerator;
}

int32_t CTimeSignatureChunk::GetMeasureDuration() const {
    if (m_beatValue == 0) return kWholeNote;
    return SaturateToInt32(int64_t(m_numerator) * kWholeNote / m_beatValue);
}

int32_t CTimeSignatureChunk::GetBeatDuration() const {
    const int32_t divisor = m_beatValue != 0 ? m_beatValue : m_numerator;
    // A signature read as 0/0 has no beat of its own: one whole note.
    if (divisor == 0) return kWholeNote;
    return kWholeNote / divisor;
}

CTimeSignatureChunk* CTimeSignatureChunk::InsertTimeSignature(CUndoTransaction* transaction, CSystem* column,
                                                              uint32_t id) {
    if (column == nullptr) return nullptr;
    RecordOrApply<COpTimeSignatureIns>(transaction, column, id);
    return column->GetTimeSignature();
}

bool CTimeSignatureChunk::ChangeUndoable(CUndoTransaction* transaction, int32_t numerator, int32_t beatValue,
                                         uint8_t flag) {
    return RecordOrApply<COpTimeSignatureChg>(transaction, this, numerator, beatValue, flag);
}

bool CTimeSignatureChunk::SetHiddenUndoable(CUndoTransaction* transaction, bool hidden) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeVisibility);
    transaction->Add(std::make_unique<COpHideTimeSignature>(this, hidden));
    return transaction->Commit();
}

void CTimeSignatureChunk::SortUsers() {
    RestoreUserOrder();
    const auto byIndex = [](CSystem* a, CSystem* b) { return a->GetIndex() < b->GetIndex(); };
    if (!std::is_sorted(m_users.begin(), m_users.end(), byIndex)) {
        std::stable_sort(m_users.begin(), m_users.end(), byIndex);
    }
    m_usersSorted = true;
}

void CTimeSignatureChunk::AddUser(CSystem* column, bool resort) {
    if (column == nullptr) return;
    column->SetTimeSignaturePointer(this);
    RestoreUserOrder();
    // A column after the last user of a sorted list joins at the end: it cannot be in the list
    // already, and the list stays sorted.
    if (resort && m_usersSorted &&
        (m_users.empty() || m_users.back()->GetIndex() < column->GetIndex())) {
        m_users.push_back(column);
        return;
    }
    if (std::find(m_users.begin(), m_users.end(), column) == m_users.end()) {
        m_users.push_back(column);
        m_usersSorted = false;
    }
    if (resort) SortUsers();
}

std::unique_ptr<CTimeSignatureChunk> CTimeSignatureChunk::RemoveUser(CSystem* column, bool releaseWhenUnused) {
    if (column != nullptr && column->GetTimeSignature() == this) column->SetTimeSignaturePointer(nullptr);
    // Columns mostly leave from the end (a part closing, columns deleted from the back): that
    // one costs nothing, where an erase from the front would move every other user.
    // A column is a user at most once.
    if (!m_users.empty() && m_users.back() == column) {
        m_users.pop_back();
    } else {
        m_users.erase(std::remove(m_users.begin(), m_users.end(), column), m_users.end());
    }
    // Taking a user out of a sorted list leaves it sorted.
    if (!m_usersSorted) SortUsers();
    if (!releaseWhenUnused || !m_users.empty()) return nullptr;
    return HandBack();
}

void CTimeSignatureChunk::ReverseUsersForTeardown() {
    if (m_usersReversed) return;
    if (!m_usersSorted) SortUsers();
    std::reverse(m_users.begin(), m_users.end());
    m_usersReversed = true;
}

void CTimeSignatureChunk::RestoreUserOrder() {
    if (!m_usersReversed) return;
    std::reverse(m_users.begin(), m_users.end());
    m_usersReversed = false;
}

std::unique_ptr<CTimeSignatureChunk> CTimeSignatureChunk::HandBack() {
    // A signature no manager holds belongs to whoever made it (the load's list while the load runs).
    return m_holder != nullptr ? m_holder->TakeTimeSignature(this) : nullptr;
}

std::unique_ptr<CTimeSignatureChunk> CTimeSignatureChunk::RemoveUsers(const std::vector<CSystem*>& columns,
                                                                      bool releaseWhenUnused) {
    for (CSystem* column : columns) {
        if (column != nullptr && column->GetTimeSignature() == this) column->SetTimeSignaturePointer(nullptr);
    }
    // A run that is the signature's last users (a change taking over the rest of the score) is cut
    // off the end: a change read into a long score must not hash every later column again.
    if (m_usersSorted && !m_usersReversed && columns.size() <= m_users.size() &&
        std::equal(columns.begin(), columns.end(), m_users.end() - std::ptrdiff_t(columns.size()))) {
        m_users.resize(m_users.size() - columns.size());
    } else {
        const std::unordered_set<const CSystem*> leaving(columns.begin(), columns.end());
        std::erase_if(m_users, [&leaving](const CSystem* column) { return leaving.count(column) != 0; });
        if (!m_usersSorted) SortUsers();
    }
    if (!releaseWhenUnused || !m_users.empty()) return nullptr;
    return HandBack();
}

CTimeSignatureChunk* CTimeSignatureChunk::ShareFrom(std::unique_ptr<CTimeSignatureChunk> signature,
                                                    const std::vector<CSystem*>& columns) {
    CSystemManager* manager =
        !columns.empty() && columns.front() != nullptr ? columns.front()->GetSystemManager() : nullptr;
    if (signature == nullptr || manager == nullptr) return nullptr;
    CTimeSignatureChunk* held = manager->AdoptTimeSignature(std::move(signature));
    held->AddUsers(columns);
    return held;
}

void CTimeSignatureChunk::AppendUserAfterLoad(CSystem* column) {
    if (column == nullptr) return;
    // The load's list holds the signature until the manager takes it (LinkTimeSignatureUsers).
    column->SetTimeSignaturePointer(this);
    m_users.push_back(column);
    m_usersSorted = false;
}

void CTimeSignatureChunk::AddUsers(const std::vector<CSystem*>& columns) {
    // Columns in order after the last user join at the end: none can be a user already.
    RestoreUserOrder();
    const CSystem* last = m_users.empty() ? nullptr : m_users.back();
    bool after = m_usersSorted;
    for (const CSystem* column : columns) {
        if (!after) break;
        after = column != nullptr && (last == nullptr || last->GetIndex() < column->GetIndex());
        last = column;
    }
    if (after) {
        for (CSystem* column : columns) column->SetTimeSignaturePointer(this);
        m_users.insert(m_users.end(), columns.begin(), columns.end());
        return;
    }
    for (CSystem* column : columns) {
        if (column == nullptr) continue;
        column->SetTimeSignaturePointer(this);
        m_users.push_back(column);
    }
    // Only users that were there before can repeat one of the new columns.
    std::unordered_set<const CSystem*> seen;
    std::erase_if(m_users, [&seen](const CSystem* column) { return !seen.insert(column).second; });
    SortUsers();
}

void CTimeSignatureChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    m_numerator = static_cast<int32_t>(reader.ReadU32());
    m_beatValue = static_cast<int32_t>(reader.ReadU32());
    m_flag = reader.ReadU8() != 0 ? 1 : 0;
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CTimeSignatureChunk::AfterLoad() { SortUsers(); }

void CTimeSignatureChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_numerator), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_beatValue), 4);
    writer.WriteBigEndian(m_flag != 0 ? 1 : 0, 1);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
}

TDeletion CTimeSignatureChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return COpTimeSignatureDel::Execute(this);
    transaction->Begin(kStepChangeTime);
    // Recorded first, so that undoing the deletion gives the re-created signature this state again.
    ChangeUndoable(transaction, m_numerator, m_beatValue, m_flag);
    SetHiddenUndoable(transaction, false);
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpTimeSignatureDel>(this));
    transaction->Commit();
    return deleted;
}

int32_t CTimeSignatureChunk::CheckedToolOf(int32_t numerator, int32_t beatValue) {
    for (const TSignatureTool& entry : kTools) {
        if (entry.numerator == numerator && entry.beatValue == beatValue) return entry.tool;
    }
    return kToolOther;
}

bool CTimeSignatureChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const bool timeTool = (tool >= kToolFirst && tool <= kToolLast) || tool == kToolOther;
    const uint32_t f = contextFlags;
    if ((force & 1) != 0 || ((f & 0x10) != 0 && timeTool)) return true;
    return ((f & 0x40) != 0 && (tool == 0 || timeTool)) || (f & 0x100) != 0 || (f & 0x100000) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CTimeSignatureChunk::GetCheckedTool() { return CheckedToolOf(m_numerator, m_beatValue); }

void CTimeSignatureChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                               int32_t extra) const {
    drawer.DrawTimeSignature(*this, rect, flags);
}

void CTimeSignatureChunk::PasteCopy(CSystem* target, CUndoTransaction* transaction,
                                    CPasteAssociationsMap* pasteMap) {
    if (target == nullptr || transaction == nullptr) return;
    CTimeSignatureChunk* signature = target->GetTimeSignature();
    if (signature == nullptr || !signature->IsFirstUser(target)) {
        const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
        transaction->Add(std::make_unique<COpTimeSignatureIns>(target, id));
        signature = target->GetTimeSignature();
    }
    if (signature == nullptr) return;
    transaction->Add(std::make_unique<COpTimeSignatureChg>(signature, m_numerator, m_beatValue, m_flag));
}

void CTimeSignatureChunk::BuildHitRect(CHitRectPool* pool, int32_t x, int32_t unit, std::vector<int32_t>& rects) {
    if (pool == nullptr) return;
    // One step below the bottom line to one step above the top line.
    pool->Add(this, x, 0x87FFF00, x + 2 * unit, 0x8800900, x, 0, rects);
}
