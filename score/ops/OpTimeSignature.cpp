/*
 * Inserts, deletes, changes and hides time signatures, which are shared by runs of columns. An
 * atom finds its signature through a column, since the columns are what the address can name.
 * Insertion splits a run at its column and remembers what it took; its inverse, a deletion, first
 * lets the preceding signature absorb the run and then gives the remembered columns back to the
 * signature they came from. For that the insertion must have been applied before its inverse is
 * made.
 */
#include "score/ops/OpTimeSignature.h"

#include <unordered_set>
#include <vector>

#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

namespace {

// Addresses a time signature through the column of its first user.
void SetSignaturePath(CScoreAtomOperation& atom, CTimeSignatureChunk* signature,
                      CScoreAtomOperation::TIdPath& ids, CScoreAtomOperation::TObjectPath& objects) {
    // A signature without users has no column to be addressed by, so the path stays unset.
    if (CSystem* first = signature->GetFirstUser()) atom.SetPathFromSystem(first, ids, objects, true);
}

CTimeSignatureChunk* SignatureOf(CSystem* column) {
    return column != nullptr ? column->GetTimeSignature() : nullptr;
}

}  // namespace

// ---- COpHideTimeSignature

COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden)
    : TSwapAtom(signature->IsHidden() ? 1 : 0, hidden ? 1 : 0, {}) {
    SetSignaturePath(*this, signature, Ids(), Objects());
}

bool COpHideTimeSignature::Apply() {
    if (!ResolveTargets()) return false;
    // The column is asked at the time of applying, so the flag goes to the signature it uses now.
    CTimeSignatureChunk* signature = SignatureOf(GetPathObject<CSystem>(kLevelSystem));
    if (signature == nullptr) return false;
    signature->SetHiddenFlag(m_new != 0);
    return true;
}

// ---- COpTimeSignatureChg

COpTimeSignatureChg::COpTimeSignatureChg(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue,
                                         uint8_t flag)
    : TSwapAtom({signature->GetNumerator(), signature->GetBeatValue(), signature->GetFlag()},
                {numerator, beatValue, flag}, {}) {
    SetSignaturePath(*this, signature, Ids(), Objects());
}

bool COpTimeSignatureChg::Execute(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue,
                                  uint8_t flag) {
    if (signature == nullptr) return false;
    signature->SetSignature(numerator, beatValue, flag);
    return true;
}

bool COpTimeSignatureChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(SignatureOf(GetPathObject<CSystem>(kLevelSystem)), m_new.numerator, m_new.beatValue,
                   m_new.flag);
}

// ---- COpTimeSignatureIns

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* column, uint32_t id) {
    // The chunk entry carries the new signature's id: Apply reads it from there, and CopyAddressTo
    // passes it on to the inverse.
    Ids()[kLevelChunk] = id;
    SetPathFromSystem(column, Ids(), Objects(), true);
}

bool COpTimeSignatureIns::Execute(CSystem* column, uint32_t id) {
    // The signature goes to the column's manager: a column outside one gets none.
    if (column == nullptr || column->GetSystemManager() == nullptr) return false;
    CTimeSignatureChunk* old = column->GetTimeSignature();
    std::vector<CSystem*> run;
    // Collects the neighbours to the right that share the same signature object. If columns 0 to 7
    // share one and the insertion is at 4, the run is 4 to 7 and 0 to 3 keep theirs. With no old
    // signature, the following columns without one are collected in the same way.
    for (CSystem* c = column; c != nullptr && c->GetTimeSignature() == old; c = c->GetNextSystem()) {
        run.push_back(c);
    }
    // Taken over from its first column on, the old signature comes back and goes.
    if (old != nullptr) std::unique_ptr<CTimeSignatureChunk> unused = old->RemoveUsers(run, true);
    // The run holds at least the column itself, so the new signature, whose ownership passes over
    // here, has a user from the start.
    CTimeSignatureChunk::ShareFrom(std::make_unique<CTimeSignatureChunk>(id), run);
    return true;
}

std::unique_ptr<COperation> COpTimeSignatureIns::MakeInverse() const {
    std::unique_ptr<COpTimeSignatureDel> inverse(new COpTimeSignatureDel());
    CopyAddressTo(*inverse);
    // m_replaced is filled by Apply. Taken before that, the copy has id 0 and the deletion
    // restores nothing.
    inverse->m_restore = m_replaced;
    return inverse;
}

bool COpTimeSignatureIns::Apply() {
    if (!ResolveTargets()) return false;
    CSystem* column = GetPathObject<CSystem>(kLevelSystem);
    m_replaced = {};
    std::vector<CSystem*> former;
    // Values and users are copied before Execute, because a signature that loses its last column
    // there is destroyed.
    if (CTimeSignatureChunk* old = SignatureOf(column)) {
        m_replaced = {old->GetId(), old->GetNumerator(), old->GetBeatValue(), old->GetFlag(),
                      uint8_t(old->IsHidden() ? 1 : 0), {}};
        former = old->GetUsers();
    }
    if (!Execute(column, GetId(kLevelChunk))) return false;
    for (CSystem* c : former) {
        const CTimeSignatureChunk* now = c->GetTimeSignature();
        // Former users to the left of the insertion still have the old signature and are left out.
        // With users 0 to 7 and an insertion at 4, the ids of columns 4 to 7 are recorded.
        if (now != nullptr && now->GetId() == GetId(kLevelChunk)) m_replaced.columnIds.push_back(c->GetId());
    }
    return true;
}

// ---- COpTimeSignatureDel

COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* signature) {
    Ids()[kLevelChunk] = signature->GetId();
    SetSignaturePath(*this, signature, Ids(), Objects());
}

TDeletion COpTimeSignatureDel::Execute(CTimeSignatureChunk* signature) {
    // Only a signature a manager holds is the score's to delete; any other is left as it is. One
    // its columns all left goes at once.
    if (signature == nullptr || signature->GetHolder() == nullptr) return false;
    if (signature->GetUsers().empty()) return TDeletion(signature->GetHolder()->TakeTimeSignature(signature));
    CSystem* first = signature->GetFirstUser();
    // The column before the first user decides who inherits the run. At the start of the score
    // there is none, and no signature takes the columns over.
    CSystem* before = first != nullptr ? first->GetPreviousSystem() : nullptr;
    CTimeSignatureChunk* previous = SignatureOf(before);
    if (previous == signature) previous = nullptr;
    std::vector<CSystem*> run;
    for (CSystem* c = first; c != nullptr && c->GetTimeSignature() == signature; c = c->GetNextSystem()) {
        run.push_back(c);
    }
    // Columns of the signature outside the run (not expected) leave it too, so it never outlives them.
    std::unordered_set<const CSystem*> inRun(run.begin(), run.end());
    for (CSystem* c : std::vector<CSystem*>(signature->GetUsers())) {
        // insert reports false for a column already in the run, so none is listed twice.
        if (inRun.insert(c).second) run.push_back(c);
    }
    TDeletion deleted = TDeletion(signature->RemoveUsers(run, true)).Happened();
    // The handover follows the removal, so the columns have left the deleted signature when they
    // join the previous one.
    if (previous != nullptr) previous->AddUsers(run);
    return deleted;
}

std::unique_ptr<COperation> COpTimeSignatureDel::MakeInverse() const {
    std::unique_ptr<COpTimeSignatureIns> inverse(new COpTimeSignatureIns());
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpTimeSignatureDel::Apply() {
    if (!ResolveTargets()) return false;
    CTimeSignatureChunk* signature = SignatureOf(GetPathObject<CSystem>(kLevelSystem));
    // The column may have come under another signature since; the id check keeps that one from
    // being deleted.
    if (signature == nullptr || signature->GetId() != GetId(kLevelChunk)) return false;
    TDeletion deleted = Execute(signature);
    if (!deleted) return false;
    HandOver(std::move(deleted.taken));
    // Comes last because Execute has just given the run to the preceding signature, and the
    // remembered columns have to move on from there.
    RestoreReplaced();
    return true;
}

void COpTimeSignatureDel::RestoreReplaced() {
    CPart* part = GetPathObject<CPart>(kLevelPart);
    // Id 0 marks a deletion that undoes no insertion, or an insertion at a column that had no
    // signature.
    if (m_restore.id == 0 || m_restore.columnIds.empty() || part == nullptr) return;
    std::vector<CSystem*> columns;
    CTimeSignatureChunk* replaced = nullptr;
    for (uint32_t id : m_restore.columnIds) {
        // Columns are remembered by id, not by pointer, and those no longer in the part are
        // skipped.
        if (CSystem* column = part->FindColumnById(id)) columns.push_back(column);
    }
    CSystemManager* manager = part->GetSystemManager();
    // Looks for a column that still uses the replaced signature. After an insertion at 4 in a run
    // of 0 to 7, columns 0 to 3 do, and it simply takes 4 to 7 back; after an insertion at 0 none
    // does, and it has to be made anew.
    for (int32_t i = 0; manager != nullptr && i < manager->GetSystemCount() && replaced == nullptr; ++i) {
        CTimeSignatureChunk* signature = SignatureOf(manager->GetSystem(i));
        if (signature != nullptr && signature->GetId() == m_restore.id) replaced = signature;
    }
    if (columns.empty()) return;
    // Each column leaves the signature it went back to, which never loses its last column here.
    if (replaced == nullptr) {
        auto made = std::make_unique<CTimeSignatureChunk>(m_restore.id);
        // Values and hidden flag are set while this function still owns the signature; the move
        // below gives it away.
        made->SetSignature(m_restore.numerator, m_restore.beatValue, m_restore.flag);
        made->SetHiddenFlag(m_restore.hidden != 0);
        CTimeSignatureChunk::ShareFrom(std::move(made), columns);
    } else {
        replaced->AddUsers(columns);
    }
}
