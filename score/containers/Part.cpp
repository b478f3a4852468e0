#include "score/containers/Part.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

constexpr uint16_t kVersionTitleOffsets = 523;
constexpr uint16_t kVersionPageFormatLongMargins = 518;
constexpr uint16_t kVersionPageFormatExtra = 578;

void SkipPageFormat(CEnfReader& reader) {
    const uint16_t version = reader.GetVersion();
    reader.ReadU32();  // width
    reader.ReadU32();  // height
    for (int margin = 0; margin < 4; ++margin) {
        if (version >= kVersionPageFormatLongMargins) {
            reader.ReadU32();
        } else {
            reader.ReadU16();
        }
    }
    reader.ReadU8();
    reader.ReadU8();
    reader.ReadStdString(1);
    reader.ReadU8();
    if (version >= kVersionPageFormatLongMargins) {
        reader.ReadU32();
        reader.ReadU32();
    }
    if (version >= kVersionPageFormatExtra) {
        reader.ReadU32();
        reader.ReadU32();
    }
}

// The part does not hold its page templates yet; their block is read past to reach the id lists.
void SkipPageTemplates(CEnfReader& reader) {
    reader.ReadU16();
    reader.ReadU16();
    reader.ReadU16();
    for (int i = 0; i < 4; ++i) {
        SkipPageFormat(reader);
    }
    const uint32_t count = reader.ReadU32();
    for (uint32_t i = 0; i < count && !reader.AtEnd(); ++i) {
        SkipPageFormat(reader);
    }
}

}  // namespace

CPart::CPart(uint32_t id) : CScoreObject(enf::Tag("part"), id) {}

CPart::~CPart() = default;

void CPart::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    if (m_pManager) {
        m_pManager->SetSelected(value);
    }
}

bool CPart::CommitPreselection() {
    CScoreObject::SetSelected(m_pManager && m_pManager->CommitPreselection());
    return IsSelected();
}

void CPart::Read(CEnfReader& reader) {
    EnsureRefLists(2);
    m_name = reader.ReadStdString(1);
    m_showTitle = reader.ReadU8() != 0;
    m_showComposer = reader.ReadU8() != 0;
    if (reader.GetVersion() >= kVersionTitleOffsets) {
        m_titleOffset = static_cast<int32_t>(reader.ReadU32());
        m_composerOffset = static_cast<int32_t>(reader.ReadU32());
    }
    SkipPageTemplates(reader);
    reader.ReadIdList(GetRefList(kStaffRefList));
    reader.ReadIdList(GetRefList(kColumnRefList));
    m_pageImages.Load(reader);
}

void CPart::ResolveLink(CScoreObject* object) {
    if (object == nullptr || !m_pManager) {
        return;
    }
    const bool isStaff = object->GetTag() == enf::Tag("staf");
    const bool isColumn = object->GetTag() == enf::Tag("syst");
    if (!isStaff && !isColumn) {
        return;
    }
    const std::vector<uint32_t>& ids = GetRefList(isStaff ? kStaffRefList : kColumnRefList);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != object->GetId()) {
            continue;
        }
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
    MakeManager(score != nullptr ? score->GetIdCounter() : nullptr);
    m_pManager->InitSized(this, 0, 0);
}

void CPart::AttachToScore(CScore* score) {
    AttachForCopy(score != nullptr ? score->GetIdCounter() : nullptr);
    m_pScore = score;
}

void CPart::AttachForCopy(CObjectIdCounter* idCounter) {
    m_pScore = nullptr;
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

CStaff* CPart::FindStaffById(uint32_t id) const {
    return m_pManager ? m_pManager->FindStaffById(id) : nullptr;
}

void CPart::MakeManager(CObjectIdCounter* idCounter) { m_pManager = std::make_unique<CSystemManager>(idCounter); }
