/*
 * Lets several measures share one key signature, which is owned by the staff of its first user,
 * the one in the lowest column. Users are kept sorted by column; adding or removing them can
 * change which is first, and ownership then moves to that measure's staff. While loading, users
 * are only appended and sorted afterwards, and for a teardown the list can be reversed for a time,
 * so code that relies on the order checks two flags first. The link to the previous key decides
 * how many naturals are drawn and how wide the signature is. Methods that let the last user go may
 * return the owning pointer, and the caller then decides how long the key lives.
 */
#include "score/symbols/signatures/KeySignatureChunk.h"

#include <algorithm>
#include <unordered_set>

#include "platform/core/Assert.h"
#include "score/ops/OpKeySignature.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

// Steps count from C as 0 to B as 6, so this reads F, C, G, D, A, E, B.
constexpr std::array<int, 7> kSharpOrder = {3, 0, 4, 1, 5, 2, 6};
// The sharp order backwards: B, E, A, D, G, C, F.
constexpr std::array<int, 7> kFlatOrder = {6, 2, 5, 1, 4, 0, 3};

// Steps above the bottom line, by clef family, in writing order.
struct TKeyPositions {
    // Step 0 is the bottom line and 8 the top line; even steps are lines and odd ones spaces. A
    // key with n accidentals uses the first n entries.
    std::array<int32_t, 7> sharps;
    std::array<int32_t, 7> flats;
};
constexpr TKeyPositions kTreblePositions = {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}};
// The seventh flat lies at -1, in the space below the bottom line, so steps may be negative.
constexpr TKeyPositions kBassPositions = {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}};
constexpr TKeyPositions kMezzoSopranoPositions = {{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}};
constexpr TKeyPositions kAltoPositions = {{7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}};
// The first sharp sits low, at step 2, and the second goes up to 6; in the other tables the second
// sharp lies below the first.
constexpr TKeyPositions kTenorPositions = {{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}};

// Octave variants share the table of their base clef: 8 and 9 use that of kind 2, and 6 and 7
// reach the default. Unknown kinds also land there, in line with the clef table's fallback to kind
// 1. Null means the clef shows no accidentals.
const TKeyPositions* PositionsOfClef(int32_t clefKind) {
    switch (clefKind) {
        case 2:
        case 8:
        case 9:
            return &kBassPositions;
        case 3:
            return &kMezzoSopranoPositions;
        case 4:
            return &kAltoPositions;
        case 5:
            return &kTenorPositions;
        case 10:
        case 11:
            return nullptr;
        default:
            return &kTreblePositions;
    }
}

constexpr int32_t kToolNoAccidentals = 16482;
// Seven consecutive tools for one to seven sharps, followed directly by seven for the flats;
// CheckedToolOf counts on this.
constexpr int32_t kToolFirstSharps = 16483;
constexpr int32_t kToolFirstFlats = 16490;
constexpr int32_t kToolLastKey = 16496;

// A measure without a column gets the largest index, so it sorts last. Callers also compare with
// this value to keep such measures away from the shortcuts that need a real column.
int ColumnIndexOf(const CMeasure* measure) {
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    return column != nullptr ? column->GetIndex() : 0x7FFFFFFF;
}

}  // namespace

CKeySignatureChunk::CKeySignatureChunk(uint32_t id) : CChunk(kTag, id) {}

CKeySignatureChunk::~CKeySignatureChunk() {
    // Whoever frees a key has its users let go first (a staff its keys, the load's list the keys
    // nothing took); in builds without checks they let go here rather than keep a freed key.
    QV_ASSERT(m_users.empty());
    // The neighbours are cut loose, not joined to each other, and only where they still point to
    // this key.
    if (m_previous != nullptr && m_previous->m_next == this) m_previous->m_next = nullptr;
    if (m_next != nullptr && m_next->m_previous == this) m_next->m_previous = nullptr;
    std::vector<CMeasure*> users;
    users.swap(m_users);
    for (CMeasure* measure : users) {
        if (measure->GetKeySignature() == this) measure->SetKeySignatureLink(nullptr);
    }
}

const std::array<int, 7>& CKeySignatureChunk::SharpOrder() { return kSharpOrder; }

const std::array<int, 7>& CKeySignatureChunk::FlatOrder() { return kFlatOrder; }

// Fills all seven entries, whatever the key's count, and the caller uses as many as it needs. For
// a clef without accidentals it answers false and leaves the array as it was. Any kind other than
// kSharps reads the flats.
bool CKeySignatureChunk::AccidentalPositions(int32_t clefKind, uint8_t kind,
                                             std::array<int32_t, 7>& positions) {
    const TKeyPositions* table = PositionsOfClef(clefKind);
    if (table == nullptr) return false;
    const std::array<int32_t, 7>& steps = kind == kSharps ? table->sharps : table->flats;
    for (size_t i = 0; i < steps.size(); ++i) positions[i] = 0x8000 + steps[i];
    return true;
}

// Returns how many entries it filled; the rest are left untouched. Going from four sharps to two
// in clef kind 1 skips the two that stay and gives 0x8009 and 0x8006, the third and fourth sharps.
int CKeySignatureChunk::GetNaturalPositions(int32_t clefKind, bool lineStart,
                                            std::array<int32_t, 7>& positions) const {
    if (lineStart || m_previous == nullptr) return 0;
    const int count = std::min(GetCancelCount(), 7);
    std::array<int32_t, 7> previous{};
    if (count < 1 || !AccidentalPositions(clefKind, m_previous->m_kind, previous)) return 0;
    // Against a key of the same kind only the accidentals beyond this key's own are cancelled.
    const int first = m_previous->m_kind == m_kind ? std::min<int>(m_count, 7) : 0;
    // Keeps the read within seven entries even for counts above 7, which Read lets through: with 6
    // here and 9 before, three would be cancelled but only one entry is left.
    const int n = std::min(count, 7 - first);
    for (int i = 0; i < n; ++i) positions[i] = previous[first + i];
    return n;
}

void CKeySignatureChunk::SetKey(uint8_t count, uint8_t kind, uint8_t flag) {
    m_count = count;
    m_kind = kind;
    m_flag = flag;
}

// Answers with whatever key the measure links afterwards, so a result that is not null does not
// prove by itself that a new key was made.
CKeySignatureChunk* CKeySignatureChunk::InsertKeySignature(CUndoTransaction* transaction, uint32_t id,
                                                           CMeasure* measure) {
    if (measure == nullptr) return nullptr;
    RecordOrApply<COpKeySignatureIns>(transaction, measure, id);
    return measure->GetKeySignature();
}

bool CKeySignatureChunk::ChangeUndoable(CUndoTransaction* transaction, uint8_t count, uint8_t kind,
                                        uint8_t flag) {
    return RecordOrApply<COpKeySignatureChg>(transaction, this, count, kind, flag);
}

// Needs a transaction: without one nothing is changed and the answer is false.
bool CKeySignatureChunk::SetHiddenUndoable(CUndoTransaction* transaction, bool hidden) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeVisibility);
    transaction->Add(std::make_unique<COpHideKeySignature>(this, hidden));
    return transaction->Commit();
}

// From four sharps to two it gives 2, from two to four 0, and from three flats to one sharp 3,
// since a change of kind cancels the whole previous key. The result is not limited to 7.
int CKeySignatureChunk::GetCancelCount() const {
    if (m_previous == nullptr) return 0;
    if (m_previous->m_kind == m_kind) return std::max(0, int(m_previous->m_count) - int(m_count));
    return m_previous->m_count;
}

int32_t CKeySignatureChunk::GetWidth(int32_t unit, bool withNaturals) const {
    // Repeating the previous key draws nothing where naturals are shown, so it takes no room. At a
    // line start, where they are left out, the key keeps its width.
    if (withNaturals && m_previous != nullptr && m_previous->m_kind == m_kind &&
        m_previous->m_count == m_count) {
        return 0;
    }
    const int naturals = withNaturals ? GetCancelCount() : 0;
    // One unit for each sign plus half a unit of space: three flats before one sharp with a unit
    // of 8 take 8 * 4 + 4 = 36, or 12 without the naturals.
    return unit * (naturals + m_count) + unit / 2;
}

// The table is indexed by diatonic pitch and needs at least 77 entries, as the highest index is 6
// + 7 * 10 = 76. Only altered steps are written, so the caller must set the others beforehand. Two
// sharps put 1 at 3, 10, 17 and so on, and at 0, 7, 14 and so on.
void CKeySignatureChunk::FillAccidentalTable(int32_t* table) const {
    const std::array<int, 7>& order = m_kind == kSharps ? kSharpOrder : kFlatOrder;
    const int32_t alteration = m_kind == kSharps ? 1 : -1;
    const int count = std::min<int>(m_count, 7);
    for (int i = 0; i < count; ++i) {
        for (int octave = 0; octave < 11; ++octave) table[order[i] + 7 * octave] = alteration;
    }
}

// Stable, so users of the same column keep their order, which ListUser also respects when it
// inserts.
void CKeySignatureChunk::SortUsers() {
    std::stable_sort(m_users.begin(), m_users.end(),
                     [](CMeasure* a, CMeasure* b) { return ColumnIndexOf(a) < ColumnIndexOf(b); });
    m_usersSorted = true;
    m_usersReversed = false;
}

void CKeySignatureChunk::AddUser(CMeasure* measure) {
    if (measure == nullptr) return;
    measure->SetKeySignatureLink(this);
    ListUser(measure);
    QV_ASSERT(measure->GetKeySignature() == this && FindUser(measure) != m_users.end());
    // Only a new first user can change which staff should own the key.
    if (m_users.front() == measure) FollowFirstUser();
}

void CKeySignatureChunk::AddUsers(const std::vector<CMeasure*>& measures) {
    if (measures.empty()) return;
    // Only a run of rising columns after the last user keeps the list sorted by appending.
    bool rising = m_usersSorted && !m_usersReversed;
    // Starting at -1 lets column 0 begin the run in an empty list.
    int last = rising && !m_users.empty() ? ColumnIndexOf(m_users.back()) : -1;
    for (auto it = measures.begin(); rising && it != measures.end(); ++it) {
        const int index = ColumnIndexOf(*it);
        rising = index != 0x7FFFFFFF && index > last;
        last = index;
    }
    if (!rising) {
        // One at a time, each measure finds its sorted place and duplicates are left out. With
        // users up to column 3, adding 4, 5, 6 is appended in one go, while 6, 5 comes here.
        for (CMeasure* measure : measures) AddUser(measure);
        return;
    }
    const bool first = m_users.empty();
    for (CMeasure* measure : measures) measure->SetKeySignatureLink(this);
    m_users.insert(m_users.end(), measures.begin(), measures.end());
    // Appending behind existing users cannot change the first one, so the owner needs a look only
    // when the list was empty.
    if (first) FollowFirstUser();
}

// Takes the key over in any case: if the measure has no staff, the key is freed on return and the
// answer is null.
CKeySignatureChunk* CKeySignatureChunk::ShareFrom(std::unique_ptr<CKeySignatureChunk> key, CMeasure* first) {
    CStaff* staff = first != nullptr ? first->GetStaff() : nullptr;
    if (key == nullptr || staff == nullptr) return nullptr;
    // The staff takes the key before the measure links it, so the measure never points to a key
    // without an owner.
    CKeySignatureChunk* held = staff->AdoptKeySignature(std::move(key));
    held->AddUser(first);
    return held;
}

std::unique_ptr<CKeySignatureChunk> CKeySignatureChunk::HandBack() {
    // A key no staff holds belongs to whoever made it (the load's list while the load runs).
    return m_holder != nullptr ? m_holder->TakeKeySignature(this) : nullptr;
}

// Keeps the rule that the staff of the first user owns the key. Call it after a change to the
// front of the list, but not while the list is reversed, since front() is then the last user. A
// key without users stays with its holder.
void CKeySignatureChunk::FollowFirstUser() {
    if (m_holder == nullptr || m_users.empty()) return;
    if (!m_usersSorted) SortUsers();
    CStaff* staff = m_users.front()->GetStaff();
    if (staff == nullptr || staff == m_holder) return;
    // Ownership passes straight from one staff to the other, so the key stays alive and the
    // measures' pointers to it remain valid.
    staff->AdoptKeySignature(m_holder->TakeKeySignature(this));
}

// The result owns the key, so a caller that drops it frees the very object it called.
std::unique_ptr<CKeySignatureChunk> CKeySignatureChunk::RemoveAllUsers() {
    // A key no staff holds keeps its users: nothing could hand it back.
    if (m_users.empty() || m_holder == nullptr) return nullptr;
    std::vector<CMeasure*> users;
    // The member list is empty before the links are cleared, which also meets the destructor's
    // demand that no users are left.
    users.swap(m_users);
    m_usersSorted = true;
    m_usersReversed = false;
    for (CMeasure* measure : users) {
        if (measure->GetKeySignature() == this) measure->SetKeySignatureLink(nullptr);
    }
    return HandBack();
}

// Puts the first user at the back, where FindUser looks first and erasing moves nothing. Removing
// the measures from left to right then costs one step each instead of shifting the whole list.
void CKeySignatureChunk::ReverseUsersForTeardown() {
    if (m_usersReversed) return;
    // Reversed has to mean falling columns, so the list must be sorted before it is turned round.
    if (!m_usersSorted) SortUsers();
    std::reverse(m_users.begin(), m_users.end());
    m_usersReversed = true;
}

void CKeySignatureChunk::ListUser(CMeasure* measure) {
    // A measure in a column after the last user of a sorted list is not in it yet and joins at
    // the end, keeping the list sorted: a staff chained from left to right costs one step each.
    const int index = ColumnIndexOf(measure);
    if (m_usersSorted && index != 0x7FFFFFFF &&
        (m_users.empty() || ColumnIndexOf(m_users.back()) < index)) {
        m_users.push_back(measure);
        return;
    }
    // An unsorted list offers no shortcut: the duplicate check looks at every user, and the sort
    // then restores the order for later calls.
    if (!m_usersSorted) {
        if (std::find(m_users.begin(), m_users.end(), measure) == m_users.end()) m_users.push_back(measure);
        SortUsers();
        return;
    }
    if (FindUser(measure) != m_users.end()) return;
    // After the users of its column and before those of later columns, as a stable sort puts it.
    const auto at = std::upper_bound(m_users.begin(), m_users.end(), index,
                                     [](int column, CMeasure* m) { return column < ColumnIndexOf(m); });
    m_users.insert(at, measure);
}

// Returns end() when the measure is not a user. The binary search needs rising order and a real
// column; if it finds nothing, the plain search at the end still catches a user whose column no
// longer fits its place.
std::vector<CMeasure*>::iterator CKeySignatureChunk::FindUser(const CMeasure* measure) {
    if (!m_users.empty() && m_users.back() == measure) return m_users.end() - 1;
    const int index = ColumnIndexOf(measure);
    if (m_usersSorted && !m_usersReversed && index != 0x7FFFFFFF) {
        const auto at = std::lower_bound(m_users.begin(), m_users.end(), index,
                                         [](CMeasure* m, int column) { return ColumnIndexOf(m) < column; });
        // Several users may share a column, and they lie side by side, so the walk stops at the
        // first different column.
        for (auto it = at; it != m_users.end() && ColumnIndexOf(*it) == index; ++it) {
            if (*it == measure) return it;
        }
    }
    return std::find(m_users.begin(), m_users.end(), measure);
}

// Only the list changes here: the measures' own links to the key are left for the caller to clear.
void CKeySignatureChunk::RemoveUsers(const std::vector<CMeasure*>& measures) {
    // A stretch of the staff leaves a sorted list as one run: taken out without a lookup each.
    const auto at = measures.empty() ? m_users.end() : FindUser(measures.front());
    // The length is checked first because std::equal would otherwise read past the end of the
    // users.
    if (at != m_users.end() && size_t(m_users.end() - at) >= measures.size() &&
        std::equal(measures.begin(), measures.end(), at)) {
        m_users.erase(at, at + std::ptrdiff_t(measures.size()));
    } else {
        // For scattered measures a set lets one pass over the users do, instead of a search for
        // each.
        const std::unordered_set<const CMeasure*> leaving(measures.begin(), measures.end());
        std::erase_if(m_users, [&](CMeasure* m) { return leaving.count(m) != 0; });
    }
    // If the front of the list went, the new first user may stand on another staff.
    FollowFirstUser();
}

void CKeySignatureChunk::AppendUserAfterLoad(CMeasure* measure) {
    // The measure links its key once (CMeasure::ResolveLink takes the first reference only).
    if (measure == nullptr) return;
    // The load's list holds the key until the staff of its first user takes it, once the objects
    // no container took are gone (CSystemManager::ClaimLoadedKeys).
    m_users.push_back(measure);
    // Marks the order as unknown, so that methods needing it sort first until AfterLoad has run.
    m_usersSorted = false;
}

// Returns the owning pointer only if this was the last user, releaseWhenUnused is set and a staff
// held the key; otherwise null. The id goes into released only in that case.
std::unique_ptr<CKeySignatureChunk> CKeySignatureChunk::RemoveUser(CMeasure* measure, bool releaseWhenUnused,
                                                                   std::vector<uint32_t>* released) {
    const bool linked = measure != nullptr && measure->GetKeySignature() == this;
    // A measure that has moved on to another key keeps its new link and only leaves this list.
    if (linked) measure->SetKeySignatureLink(nullptr);
    // A measure is a user at most once; taking one out of a sorted list leaves it sorted.
    const auto at = FindUser(measure);
    // A measure that names the key is one of its users.
    QV_ASSERT(!linked || at != m_users.end());
    if (at != m_users.end()) m_users.erase(at);
    // In a reversed list the first user is at the back. Once that one belongs to another staff, or
    // none is left, the normal order returns so that ownership can be moved below.
    if (m_usersReversed && (m_users.empty() || m_users.back()->GetStaff() != m_holder)) {
        std::reverse(m_users.begin(), m_users.end());
        m_usersReversed = false;
    }
    if (!m_usersSorted) SortUsers();
    if (!m_users.empty()) {
        // Still reversed means the first user stands on the holding staff, so there is nothing to
        // move, and FollowFirstUser would look at the wrong end.
        if (m_usersReversed) return nullptr;
        FollowFirstUser();
        return nullptr;
    }
    if (!releaseWhenUnused) return nullptr;
    std::unique_ptr<CKeySignatureChunk> back = HandBack();
    // Reading the id is possible here because back keeps this object alive.
    if (back != nullptr && released != nullptr) released->push_back(GetId());
    return back;
}

void CKeySignatureChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    // Kind comes before count in the file, although SetKey takes the count first. The count is not
    // limited here, which is why the methods that index by it cut it to 7.
    m_kind = reader.ReadU8();
    m_count = reader.ReadU8();
    m_flag = reader.ReadU8() != 0 ? 1 : 0;
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

// Brings the users, appended in the order they were linked, into column order; the measures must
// have their columns by then.
void CKeySignatureChunk::AfterLoad() { SortUsers(); }

void CKeySignatureChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(m_kind, 1);
    writer.WriteBigEndian(m_count, 1);
    writer.WriteBigEndian(m_flag != 0 ? 1 : 0, 1);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
}

TDeletion CKeySignatureChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return COpKeySignatureDel::Execute(this);
    transaction->Begin(kStepChangeKey);
    if (transaction->IsRecording()) {
        // Recorded first, so that undoing the deletion gives the re-created key these values again.
        ChangeUndoable(transaction, m_count, m_kind, m_flag);
        // Showing the key before it is deleted records its present visibility, which an undo can
        // then restore.
        SetHiddenUndoable(transaction, false);
    }
    // The last use of the key in this method; what follows only touches the transaction and the
    // result.
    TDeletion deleted = RecordOrDelete<COpKeySignatureDel>(transaction, this);
    transaction->Commit();
    return deleted;
}

// Three flats give 16490 + 3 - 1 = 16492 and seven sharps 16489, just before the first flat tool.
// A count of 0 or above 7 gives the tool for no accidentals.
int32_t CKeySignatureChunk::CheckedToolOf(uint8_t count, uint8_t kind) {
    if (count < 1 || count > 7) return kToolNoAccidentals;
    return (kind == kFlats ? kToolFirstFlats : kToolFirstSharps) + count - 1;
}

// Bit 0 of force, or context bit 0x100 or 0x100000, enables every tool. Otherwise 0x10 and 0x40
// enable the key tools, and tool 0 needs 0x40 or the pair 0x10 and 0x10000.
bool CKeySignatureChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    const bool keyTool = tool >= kToolNoAccidentals && tool <= kToolLastKey;
    const uint32_t f = contextFlags;
    return ((f & 0x10) != 0 && keyTool) || ((f & 0x40) != 0 && (tool == 0 || keyTool)) || (f & 0x100) != 0 ||
           (f & 0x100000) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CKeySignatureChunk::GetCheckedTool() { return CheckedToolOf(m_count, m_kind); }

void CKeySignatureChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                              int32_t extra) const {
    drawer.DrawKeySignature(*this, rect, flags);
}

void CKeySignatureChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                   CPasteAssociationsMap* pasteMap) {
    if (target == nullptr || transaction == nullptr) return;
    CKeySignatureChunk* key = target->GetKeySignature();
    // A key that begins at the target is changed in place. If it began earlier, changing it would
    // also alter the measures before the target, so a new key is inserted there first.
    if (key == nullptr || !key->IsFirstUser(target)) {
        const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
        transaction->Add(std::make_unique<COpKeySignatureIns>(target, id));
        // Read again, because the insertion is what gives the measure its new key; it may still be
        // null if that did not happen.
        key = target->GetKeySignature();
    }
    if (key == nullptr) return;
    transaction->Add(std::make_unique<COpKeySignatureChg>(key, m_count, m_kind, m_flag));
}

void CKeySignatureChunk::BuildHitRect(CHitRectPool* pool, int32_t x, int32_t unit, uint32_t flags, int32_t clefKind,
                                      std::vector<int32_t>& rects) {
    if (pool == nullptr) return;
    // Flag bit 0 leaves out the naturals, so the rectangle is as wide as the accidentals alone.
    const int32_t width = GetWidth(unit, !(flags & 1));
    // A key that repeats the one before it draws nothing and gets no rectangle, so it cannot be
    // hit.
    if (width == 0) return;
    // One step below the bottom line to one step above the top line.
    pool->Add(this, x, 0x87FFF00, x + width, 0x8800900, clefKind, flags, rects);
}
