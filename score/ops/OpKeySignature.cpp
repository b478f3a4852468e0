/*
 * Atoms that hide, change, insert and delete key signatures. A key can be shared by several
 * measures, so an atom addresses it through the first of them. Changing, inserting or deleting a
 * key in use relinks the staff's keys; hiding doesn't. An insertion notes in Apply which measures
 * left the earlier key, its inverse carries that note, and the deletion's Apply uses it to give
 * those measures back.
 */
#include "score/ops/OpKeySignature.h"

#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"

namespace {

// Addresses a key signature through the measure of its first user.
void SetKeyPath(CScoreAtomOperation& atom, CKeySignatureChunk* key, CScoreAtomOperation::TIdPath& ids,
                CScoreAtomOperation::TObjectPath& objects) {
    atom.SetDepth(1);
    atom.SetPathEntry(CScoreAtomOperation::kLevelChunk, key);
    if (CMeasure* first = key->GetFirstUser()) atom.SetPathFromMeasure(first, ids, objects);
}

CKeySignatureChunk* KeyAt(CScoreObject* object) { return dynamic_cast<CKeySignatureChunk*>(object); }

// A key without users passes null here, and a measure may stand outside a staff; neither has
// anything to relink.
void LinkKeysOf(CMeasure* measure) {
    if (measure == nullptr) return;
    if (CStaff* staff = measure->GetStaff()) staff->LinkKeySignaturesFrom(measure);
}

}  // namespace

// ---- COpHideKeySignature

COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* key, bool hidden)
    : TSwapAtom(key->IsHidden() ? 1 : 0, hidden ? 1 : 0, {}) {
    SetKeyPath(*this, key, Ids(), Objects());
}

bool COpHideKeySignature::Apply() {
    if (!ResolveTargets()) return false;
    CKeySignatureChunk* key = KeyAt(GetPathObject<CScoreObject>(kLevelChunk));
    if (key == nullptr) return false;
    key->SetHiddenFlag(m_new != 0);
    return true;
}

// ---- COpKeySignatureChg

COpKeySignatureChg::COpKeySignatureChg(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag)
    : TSwapAtom({key->GetCount(), key->GetKind(), key->GetFlag()}, {count, kind, flag}, {}) {
    SetKeyPath(*this, key, Ids(), Objects());
}

bool COpKeySignatureChg::Execute(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag) {
    if (key == nullptr) return false;
    // The three values are written together and are in place before the staff relinks its keys.
    key->SetKey(count, kind, flag);
    LinkKeysOf(key->GetFirstUser());
    return true;
}

bool COpKeySignatureChg::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(KeyAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new.count, m_new.kind, m_new.flag);
}

// ---- COpKeySignatureIns

COpKeySignatureIns::COpKeySignatureIns(CMeasure* measure, uint32_t id) {
    Ids()[kLevelChunk] = id;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpKeySignatureIns::Execute(CMeasure* measure, uint32_t id) {
    // The key goes to the measure's staff: a measure outside a staff gets none.
    if (measure == nullptr || measure->GetStaff() == nullptr) return false;
    // A key the measure was the last user of comes back and goes.
    if (CKeySignatureChunk* old = measure->GetKeySignature()) {
        std::unique_ptr<CKeySignatureChunk> unused = old->RemoveUser(measure, true, nullptr);
    }
    // The measure has let go of its old key by now; relinking waits until the new one is in place.
    CKeySignatureChunk::ShareFrom(std::make_unique<CKeySignatureChunk>(id), measure);
    LinkKeysOf(measure);
    return true;
}

std::unique_ptr<COperation> COpKeySignatureIns::MakeInverse() const {
    std::unique_ptr<COpKeySignatureDel> inverse(new COpKeySignatureDel());
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    // m_replaced is filled by Apply, so an inverse made before that carries id 0 and
    // RestoreReplaced returns at once.
    inverse->m_restore = m_replaced;
    return inverse;
}

bool COpKeySignatureIns::Apply() {
    if (!ResolveTargets()) return false;
    CMeasure* measure = GetPathObject<CMeasure>(kLevelMeasure);
    // Cleared on each run, so a redo doesn't add to the measures noted before.
    m_replaced = {};
    std::vector<CMeasure*> former;
    if (CKeySignatureChunk* old = measure != nullptr ? measure->GetKeySignature() : nullptr) {
        // Copied before Execute, which can destroy the old key if this measure was its last user.
        m_replaced = {old->GetId(), old->GetCount(), old->GetKind(), old->GetFlag(), uint8_t(old->IsHidden() ? 1 : 0), {}};
        former = old->GetUsers();
    }
    if (!Execute(measure, GetId(kLevelChunk))) return false;
    // Ids are compared because old may be gone. If measures 3, 4 and 5 shared key 7 and measures 4
    // and 5 hold key 12 afterwards, measureIds becomes {4, 5}.
    for (CMeasure* user : former) {
        const CKeySignatureChunk* now = user->GetKeySignature();
        if (now == nullptr || now->GetId() != m_replaced.id) m_replaced.measureIds.push_back(user->GetId());
    }
    return true;
}

// ---- COpKeySignatureDel

COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* key) { SetKeyPath(*this, key, Ids(), Objects()); }

TDeletion COpKeySignatureDel::Execute(CKeySignatureChunk* key) {
    // Only a key a staff holds is the score's to delete; any other is left as it is. One its users
    // all left goes at once.
    if (key == nullptr || key->GetHolder() == nullptr) return false;
    if (key->GetUsers().empty()) return TDeletion(key->GetHolder()->TakeKeySignature(key));
    // Read before RemoveAllUsers, since the key has no first user afterwards.
    CMeasure* first = key->GetFirstUser();
    CStaff* staff = first->GetStaff();
    TDeletion deleted = TDeletion(key->RemoveAllUsers()).Happened();
    if (staff != nullptr) staff->LinkKeySignaturesFrom(first);
    return deleted;
}

std::unique_ptr<COperation> COpKeySignatureDel::MakeInverse() const {
    std::unique_ptr<COpKeySignatureIns> inverse(new COpKeySignatureIns());
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpKeySignatureDel::Apply() {
    if (!ResolveTargets()) return false;
    // A key without users has no measure in its path and is not found.
    CMeasure* first = GetPathObject<CMeasure>(kLevelMeasure);
    if (first == nullptr) return false;
    CStaff* staff = first->GetStaff();
    TDeletion deleted = Execute(KeyAt(GetPathObject<CScoreObject>(kLevelChunk)));
    if (!deleted) return false;
    HandOver(std::move(deleted.taken));
    // Restoring comes last, when the measures no longer use the deleted key.
    RestoreReplaced(staff);
    return true;
}

void COpKeySignatureDel::RestoreReplaced(CStaff* staff) {
    if (m_restore.id == 0 || m_restore.measureIds.empty() || staff == nullptr) return;
    std::vector<CMeasure*> measures;
    for (uint32_t id : m_restore.measureIds) {
        // Measures that are no longer in the staff are passed over.
        if (CMeasure* measure = staff->FindMeasureById(id)) measures.push_back(measure);
    }
    if (measures.empty()) return;
    CKeySignatureChunk* replaced = nullptr;
    // The replaced key may still serve other measures, and then the returned ones join it.
    // Otherwise it is made again under its old id.
    for (CMeasure* measure : staff->GetMeasures()) {
        CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
        if (key != nullptr && key->GetId() == m_restore.id) replaced = key;
    }
    if (replaced == nullptr) {
        auto made = std::make_unique<CKeySignatureChunk>(m_restore.id);
        made->SetKey(m_restore.count, m_restore.kind, m_restore.flag);
        made->SetHiddenFlag(m_restore.hidden != 0);
        // ShareFrom already gives the key to the first measure, so that one is struck off before
        // AddUser takes the rest: from {4, 5} only 5 is left.
        replaced = CKeySignatureChunk::ShareFrom(std::move(made), measures.front());
        if (replaced == nullptr) return;
        measures.erase(measures.begin());
    }
    for (CMeasure* measure : measures) replaced->AddUser(measure);
    // Relinks without a start measure, as the measures given back may lie apart.
    staff->LinkKeySignatures();
}
