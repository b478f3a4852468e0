/*
 * Loads, saves and links one part, and hands work on its staves and columns to the system manager
 * that holds them. Loading depends on call order: Read fills two lists of ids, AttachToScore makes
 * a manager with one slot per id, ResolveLink puts each offered object into the slot of its id,
 * and AfterLoad drops the unfilled slots and links the measures. Saving takes the ids from the
 * manager instead of those lists. The page layout is a separate, optional result that points into
 * the manager's content, so it has to be destroyed first.
 */
#include "score/containers/Part.h"

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PartLayout.h"
#include "score/ops/StepNames.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffBracketTable.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

// A record below this version goes straight from the two flag bytes to the page templates. Reading
// offsets from it would consume eight bytes of the templates.
constexpr uint16_t kVersionTitleOffsets = 523;

}  // namespace

CPart::CPart(uint32_t id) : CScoreObject(kTag, id) {}

CPart::~CPart() {
    // The layout's records point at the chunks: it goes before them.
    m_pPageLayout.reset();
}

void CPart::SetPageLayout(std::unique_ptr<IPartLayout> layout) {
    // Move assignment alone would store the new pointer before destroying the old layout; the
    // reset makes sure the old one is gone first.
    m_pPageLayout.reset();
    m_pPageLayout = std::move(layout);
}

int32_t CPart::GetPageCount() const { return m_pPageLayout ? m_pPageLayout->GetPageCount() : 0; }

CLayoutPage* CPart::GetFirstPage() const { return m_pPageLayout ? m_pPageLayout->GetPage(0) : nullptr; }

CLayoutPage* CPart::GetLastPage() const {
    // A layout without pages is asked for page -1 here, so the null answer relies on GetPage
    // accepting an index out of range.
    return m_pPageLayout ? m_pPageLayout->GetPage(m_pPageLayout->GetPageCount() - 1) : nullptr;
}

int32_t CPart::IndexOfPage(const CLayoutPage* page) const {
    if (page == nullptr) return -1;
    // Without a layout the count is 0, so the body never reaches the null pointer.
    for (int32_t i = 0; i < GetPageCount(); ++i) {
        if (m_pPageLayout->GetPage(i) == page) return i;
    }
    return -1;
}

void CPart::CopyPageList(std::vector<CLayoutPage*>& pages) const {
    if (m_pPageLayout) m_pPageLayout->CopyPageList(pages);
}

void CPart::UpdateLayout() {
    if (m_pScore) m_pScore->UpdatePartLayout(this);
}

void CPart::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    if (m_pManager) {
        m_pManager->SetSelected(value);
    }
}

bool CPart::CommitPreselection() {
    // The base method is called directly because this class's SetSelected would pass the result on
    // to the manager and overwrite the selection it has just committed. A part without a manager
    // ends up unselected.
    CScoreObject::SetSelected(m_pManager && m_pManager->CommitPreselection());
    return IsSelected();
}

// The fields are read in the order WriteRecord writes them, so a change to one needs the same
// change in the other.
void CPart::Read(CEnfReader& reader) {
    EnsureRefLists(2);
    m_name = reader.ReadStdString(1);
    m_showTitle = reader.ReadU8() != 0;
    m_showComposer = reader.ReadU8() != 0;
    if (reader.GetVersion() >= kVersionTitleOffsets) {
        m_titleOffset = static_cast<int32_t>(reader.ReadU32());
        m_composerOffset = static_cast<int32_t>(reader.ReadU32());
    }
    m_pageTemplates.Read(reader);
    // After a failed template block the read position means nothing, so the id counts are not read
    // from it.
    if (reader.HasFailed()) return;
    for (size_t list : {kStaffRefList, kColumnRefList}) {
        const uint16_t count = reader.ReadU16();
        // Each id takes 4 bytes, so a count of 300 needs 1200 bytes left. Testing this before the
        // resize keeps a damaged count from producing a list of made-up ids.
        if (static_cast<int>(count) * 4 > reader.BytesLeft()) {
            reader.MarkFailed("part " + std::to_string(GetId()) + " lists " + std::to_string(count) +
                              (list == kStaffRefList ? " staves" : " columns") + ", more than the data holds");
            return;
        }
        TRefIds& ids = GetRefList(list);
        ids.resize(count);
        for (uint32_t& id : ids) id = reader.ReadU32();
    }
    TRefIds& staves = GetRefList(kStaffRefList);
    // The list is cut only after all its ids were read, since the column list follows them in the
    // data. Of 120 staves the last 20 ids go, and staves with those ids then find no slot in
    // ResolveLink.
    if (staves.size() > size_t(kMaxStaves)) {
        reader.NoteRepair("part " + std::to_string(GetId()) + " lists " + std::to_string(staves.size()) +
                          " staves; the first " + std::to_string(kMaxStaves) + " are kept");
        staves.resize(kMaxStaves);
    }
    m_pageImages.Load(reader);
}

void CPart::Save(CEnfWriter& writer, bool selectedOnly) const {
    // The part record is not told of selectedOnly. When it is read back, ids without a loaded
    // object leave empty slots, which AfterLoad removes.
    WriteRecord(writer);
    if (m_pManager) {
        m_pManager->WriteStaffRecords(writer, selectedOnly);
        m_pManager->WriteColumnRecords(writer, selectedOnly);
    }
}

void CPart::WriteRecord(CEnfWriter& writer) const {
    writer.BeginRecord(GetTag(), GetId());
    writer.WriteStdString(m_name, 1);
    writer.WriteBigEndian(m_showTitle ? 1 : 0, 1);
    writer.WriteBigEndian(m_showComposer ? 1 : 0, 1);
    // The cast keeps the bit pattern of a negative offset: -5 is written as FFFFFFFB and the
    // opposite cast in Read gives -5 again.
    writer.WriteBigEndian(static_cast<uint32_t>(m_titleOffset), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_composerOffset), 4);
    m_pageTemplates.Write(writer);
    if (m_pManager) {
        m_pManager->WriteStaffIds(writer);
        m_pManager->WriteColumnIds(writer);
    } else {
        // Read expects two lists before the page images, so a part without a manager still writes
        // both, empty.
        writer.WriteIdList({});
        writer.WriteIdList({});
    }
    m_pageImages.Save(writer);
    writer.EndRecord();
}

void CPart::PasteColumns(CSystemManager* target, int32_t position, CUndoTransaction* transaction,
                         CPasteAssociationsMap* map, TCopyOptions& options) {
    if (m_pManager) m_pManager->PasteColumns(target, position, transaction, map, options);
}

// The staves' groups get the begin and end marks they lack.
void CPart::ReapplyBracketing(CUndoTransaction* transaction) {
    TStaffBracketTable table;
    table.Capture(this);
    table.Normalize();
    table.Apply(transaction);
    table.Destroy();
}

CStaff* CPart::InsertStaff(CUndoTransaction* transaction, int32_t index, int32_t ossiaPosition,
                           const CStaff* source) {
    if (!m_pManager) return nullptr;
    if (transaction != nullptr) transaction->Begin(kStepCreateStaff);
    TStaffBracketTable table;
    // The bracket groups are captured before the staff exists; InsertNear then adds it to that
    // earlier state.
    table.Capture(this);
    // CreateStaff takes the ossia position before the index, the reverse of this method. Both are
    // plain integers, so swapped arguments would still compile.
    CStaff* staff = m_pManager->CreateStaff(transaction, ossiaPosition, index);
    if (staff != nullptr && source != nullptr) m_pManager->CreateStaffMeasures(transaction, staff->GetId(), source);
    if (staff != nullptr) {
        for (CMeasure* measure : staff->GetMeasures()) {
            if (measure != nullptr) measure->Hide(transaction, false);
        }
        // The new staff joins the bracket groups of its source.
        table.InsertNear(staff->GetIndex(), staff, source);
        table.Apply(transaction);
    }
    table.Destroy();
    // This also runs when no staff was created, so the step begun above is closed on every path.
    if (transaction != nullptr) transaction->Commit();
    return staff;
}

void CPart::ResolveLink(CScoreObject* object) {
    if (object == nullptr || !m_pManager) {
        return;
    }
    const bool isStaff = object->GetTag() == CStaff::kTag;
    const bool isColumn = object->GetTag() == enf::Tag("syst");
    // An object named again, or placed by another part, is not looked for again.
    if ((!isStaff && !isColumn) || object->IsClaimed()) {
        return;
    }
    const TRefIds& ids = GetRefList(isStaff ? kStaffRefList : kColumnRefList);
    // Objects are offered in the order of the ids: the slot after the last one placed comes first.
    size_t& hint = isStaff ? m_staffHint : m_columnHint;
    for (size_t n = 0; n < ids.size(); ++n) {
        // The search wraps round and tries each position once: with 3 ids and a hint of 2 it
        // visits 2, 0, 1. After the last id is placed the hint equals the size, and the modulo
        // brings it back to 0. An empty list never gets here, so there is no division by zero.
        const size_t i = (hint + n) % ids.size();
        if (ids[i] != object->GetId()) {
            continue;
        }
        hint = i + 1;
        // The position is a valid manager slot only while the lists have not grown since
        // AttachForCopy sized the manager from them.
        if (isStaff) {
            m_pManager->PlaceStaffAt(static_cast<int32_t>(i), static_cast<CStaff*>(object));
        } else {
            m_pManager->PlaceSystemAt(static_cast<int32_t>(i), static_cast<CSystem*>(object));
        }
        return;
    }
}

void CPart::AfterLoad() {
    if (m_pManager) {
        // Ids that named no loaded staff or column leave empty slots, which nothing else expects.
        m_pManager->RemoveEmptySlots();
        m_pManager->LinkMeasuresToOwnStaves();
        m_pManager->LinkStaffMeasures();
        m_pManager->LinkSharedBarlines();
        m_pManager->UpdateMeasureNumbers();
        m_pManager->LinkTimeSignatureUsers();
    }
}

void CPart::CollectInto(TObjectList& list) {
    if (m_pManager) {
        m_pManager->CollectInto(list);
    }
    CScoreObject::CollectInto(list);
}

void CPart::InitEmpty(CScore* score) {
    m_pScore = score;
    // Any manager the part already had is replaced along with its content, unlike in
    // AttachForCopy, which keeps it.
    MakeManager(score != nullptr ? score->GetIdCounter() : nullptr);
    m_pManager->InitSized(this, 0, 0);
}

void CPart::AttachToScore(CScore* score) {
    AttachForCopy(score != nullptr ? score->GetIdCounter() : nullptr);
    // Set last, because AttachForCopy clears the score.
    m_pScore = score;
}

void CPart::AttachForCopy(CObjectIdCounter* idCounter) {
    m_pScore = nullptr;
    // An existing manager stays as it is and the given counter is then ignored; only the score
    // link is cleared.
    if (!m_pManager) {
        EnsureRefLists(2);
        MakeManager(idCounter);
        m_pManager->InitSized(this, static_cast<int32_t>(GetRefList(kStaffRefList).size()),
                              static_cast<int32_t>(GetRefList(kColumnRefList).size()));
    }
}

void CPart::AddStaffRef(uint32_t id) {
    EnsureRefLists(2);
    GetRefList(kStaffRefList).push_back(id);
}

void CPart::AddColumnRef(uint32_t id) {
    EnsureRefLists(2);
    GetRefList(kColumnRefList).push_back(id);
}

int32_t CPart::GetParam(int32_t index) const {
    switch (index) {
        case 0:
            return m_showTitle ? 1 : 0;
        case 1:
            return m_showComposer ? 1 : 0;
        case 2:
            return m_titleOffset;
        case 3:
            return m_composerOffset;
        default:
            return 0;
    }
}

// Changes the value directly without recording undo; ChangeParam is the form that takes a
// transaction. The two flags are reduced to true or false, so setting 5 reads back as 1.
void CPart::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case 0:
            m_showTitle = value != 0;
            break;
        case 1:
            m_showComposer = value != 0;
            break;
        case 2:
            m_titleOffset = value;
            break;
        case 3:
            m_composerOffset = value;
            break;
        default:
            break;
    }
}

CSystem* CPart::FindColumnById(uint32_t id) const {
    return m_pManager ? m_pManager->FindSystemById(id) : nullptr;
}

CStaff* CPart::FindStaffById(uint32_t id) { return m_pManager ? m_pManager->FindStaffById(id) : nullptr; }

const CStaff* CPart::FindStaffById(uint32_t id) const {
    // A const unique_ptr still gives a non-const manager, so the const pointer is what selects the
    // manager's const lookup.
    const CSystemManager* manager = m_pManager.get();
    return manager != nullptr ? manager->FindStaffById(id) : nullptr;
}

void CPart::MakeManager(CObjectIdCounter* idCounter) { m_pManager = std::make_unique<CSystemManager>(idCounter); }
